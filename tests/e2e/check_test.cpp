// zm --check on a node: zm3.cfg and the drop file read as a run reads them, the boards' lists
// resolved, opened and counted, every problem a run would meet listed; exit code 0 for a node
// that would start cleanly, 1 otherwise; nothing sent, no console drawn, no file written.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "e2e_harness.h"

namespace testing_support {
namespace {

// What check() hands back to a test. The code stays -1 unless the program gives a real exit code,
// so a run that never ends matches neither the 0 nor the 1 that the tests expect.
struct CheckRun {
    int code = -1;
    std::string out;
};

// Runs zm --check on the node (caller on a socket, sysop on a pseudo-terminal) and checks that
// it left both untouched and the node's files as they were.
// console_unset: DOOR_CONSOLE is left unset (else the sysop's pseudo-terminal, or what env says).
CheckRun check(const Node& node, std::vector<std::pair<std::string, std::string>> env = {},
               bool console_unset = false) {
    // The snapshot is taken inside the helper, so a test must finish setting up its node before it
    // calls check(). Whatever the set-up wrote belongs to the state that has to survive the run.
    const auto before = node.snapshot();
    SessionOptions o;
    o.args = {"--check"};
    o.env = std::move(env);
    o.set_door_console = !console_unset;
    Session s(node, o);
    CheckRun run;
    // The wait comes before the reads below, because the output and both screens are final only
    // once the program has ended. An empty result becomes -1 here, which lets the test go on and
    // print the output it did get.
    run.code = s.wait_exit().value_or(-1);
    run.out = s.stdout_text();
    EXPECT_EQ(s.caller_bytes(), "");
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.row_text(Side::Sysop, row), "") << row;
    EXPECT_EQ(node.snapshot(), before);
    EXPECT_FALSE(node.exists("ZMERROR.DAT"));
    return run;
}

// Plain case-sensitive search. The tests rely on this where only a capital letter tells two texts
// apart.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The line of the output that holds the text.
std::string line_with(const std::string& out, const std::string& text) {
    // Only the first match counts, so the text has to be one that turns up first in the wanted
    // line. No match gives an empty string, which then fails any search for a non-empty part.
    const auto at = out.find(text);
    if (at == std::string::npos) return "";
    const auto begin = out.rfind('\n', at);
    const auto end = out.find('\n', at);
    // Cuts out the line without its line end. With "ab\ncd\n" and the text "d", at is 4, begin 2
    // and end 5, so substr(3, 2) gives "cd". On the first line begin is npos and the cut starts at
    // 0; on a last line without a line end the count is huge and substr stops at the end of the
    // string.
    return out.substr(begin == std::string::npos ? 0 : begin + 1,
                      end - (begin == std::string::npos ? 0 : begin + 1));
}

bool ends_with(const std::string& text, const std::string& end) {
    // The size test has to come first: with a text shorter than the ending, the subtraction would
    // wrap round and compare would throw out_of_range.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Check, CleanNodeGivesTheTableAndZero) {
    Node node;
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 45));
    // One list found regardless of case, one on drive C.
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"},
                       {"Board Two", "555-0102", "Town Two", "C:\\FILES\\B2.BBS"}});
    // The configuration says LISTS\B1.BBS while the file is lists/b1.bbs, so the list is found
    // only if the backslash is taken as a separator and both parts are matched without regard to
    // case.
    node.write_lines("lists/b1.bbs", {"A.ZIP one", "B.ZIP two", "C.ZIP three"});
    // Three lines for the count: a short one, one of 200 characters, and one that ends with the
    // file. Counting fixed-size reads would give more than 3, counting line ends only 2.
    node.write("drivec/FILES/B2.BBS",
               std::string("D.ZIP four\r\n").append(200, 'x').append("\r\nlast without line end"));
    // Maps drive C to the node's drivec directory, so C:\FILES\B2.BBS has to resolve to
    // drivec/FILES/B2.BBS, the path expected in the output below.
    const CheckRun run = check(node, {{"DOOR_DRIVE_C", node.path("drivec").string()}});
    EXPECT_EQ(run.code, 0) << run.out;
    for (const std::string& part :
         {std::string("Board One"), std::string("LISTS\\B1.BBS"), node.path("lists/b1.bbs").string(),
          std::string("Board Two"), std::string("C:\\FILES\\B2.BBS"),
          node.path("drivec/FILES/B2.BBS").string(), std::string("DORINFO1.DEF"), std::string("John Doe"),
          std::string("ANSI"), std::string("45"), std::string("No problems")}) {
        EXPECT_TRUE(has(run.out, part)) << part << "\n" << run.out;
    }
    // The lines each list holds: a long line counts once, a last line without a line end too.
    EXPECT_TRUE(ends_with(line_with(run.out, "Board One"), "yes    3")) << run.out;
    // The count must be the last thing on the row, and the run of blanks before it is part of the
    // expected text, so a change to the table's column widths has to be made here too.
    EXPECT_TRUE(ends_with(line_with(run.out, "Board Two"), "yes    3")) << run.out;
}

TEST(Check, BoardListProblemsAreListedAndGiveOne) {
    Node node;
    node.write_lines("door.sys", door_sys_short("JANE ROE", 30));
    node.write_lines("LISTS/B1.BBS", {"A.ZIP one"});
    // 6 characters of "LISTS\", 60 of 'D' and 6 of "\B.BBS" make the 72. The first 59, which the
    // expected message quotes, are "LISTS\" and 53 of the D's.
    const std::string long_path = std::string("LISTS\\").append(60, 'D').append("\\B.BBS");  // 72 characters
    // Boards 1 and 4 are good and share one list, so problems have to be told apart by board
    // number. The loop below fills up to 76 boards, two past the 74 that are kept, which gives
    // both the "2 more boards" and the upper end of "boards 5 to 74".
    std::vector<Board> boards = {{"Good", "1", "A", "LISTS\\B1.BBS"},
                                 {"Gone", "2", "B", "LISTS\\NONE.BBS"},
                                 {"Far", "3", "C", long_path},
                                 {"Fine", "4", "D", "LISTS\\B1.BBS"},
                                 {"DONE! below", "5", "E", "LISTS\\B1.BBS"}};
    while (boards.size() < 76) boards.push_back({"More", "6", "F", "LISTS\\B1.BBS"});
    node.write_config(boards);
    const CheckRun run = check(node);
    EXPECT_EQ(run.code, 1) << run.out;
    for (const std::string& part : {
             std::string(
                 "board 2 \"Gone\": its list \"LISTS\\NONE.BBS\" does not open (No such file or directory)"),
             std::string("board 3 \"Far\": its list path has 72 characters; a run uses the first 59: \"") +
                 long_path.substr(0, 59) + "\"",
             std::string("board 5 \"DONE! below\" holds DONE!: the chooser lists boards 1 to 4 only, hiding "
                         "boards 5 to 74"),
             std::string("zm3.cfg holds 2 more boards after the 74th"),
             std::string("door.sys, short layout"),
             std::string("Jane Roe"),
         }) {
        EXPECT_TRUE(has(run.out, part)) << part << "\n" << run.out;
    }
    // The closing line of a good run must not appear beside a list of problems.
    EXPECT_FALSE(has(run.out, "No problems"));
}

// DOOR_DROP_FILE names the file among the others of a directory; the check shows the setting,
// the file read, and which line gave the caller's speed.
TEST(Check, NamedDropFileAndWhereTheSpeedCameFrom) {
    struct Case {
        const char* port;
        const char* line2;
        const char* line5;
        const char* speed;
    } cases[] = {
        {"COM1:", "19200", "38400", "38400 baud (line 5)"},
        {"COM1:", "19200", "N", "19200 baud (line 2; line 5 holds no speed)"},
        {"COM2", "N", "N", "38400 baud (lines 5 and 2 hold no speed: taken as 38400)"},
        {"COM0:", "19200", "N", "0, a local log-on (line 1, COM0:)"},
    };
    for (const auto& c : cases) {
        Node node;
        // A second, valid drop file for another caller. It is there to be passed over: the last
        // check of the loop fails if the output mentions it at all.
        node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 45));
        auto rows = door_sys_52("30");
        rows[0] = c.port;
        rows[1] = c.line2;
        rows[4] = c.line5;
        node.write_lf_lines("DOOR.SYS", rows);
        node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
        node.write_lines("LISTS/B1.BBS", {"A.ZIP one"});
        const CheckRun run = check(node, {{"DOOR_DROP_FILE", node.path("DOOR.SYS").string()}});
        EXPECT_EQ(run.code, 0) << run.out;
        // The parts that end in "\n" pin the end of their line. Without it, a speed followed by a
        // further remark would pass as well.
        for (const std::string& part :
             {"  named by      DOOR_DROP_FILE=" + node.path("DOOR.SYS").string() + "\n",
              "  file          " + node.path("DOOR.SYS").string() + "\n",
              std::string("door.sys, full layout"), std::string("Nope"),
              "  speed         " + std::string(c.speed) + "\n"}) {
            EXPECT_TRUE(has(run.out, part)) << part << "\n" << run.out;
        }
        EXPECT_FALSE(has(run.out, "DORINFO1.DEF")) << run.out;
    }
}

// One way to spoil a node that is otherwise good. A case may change files through set_up, settings
// through env, or both; the rest of the node stays as good_node made it, so the exit code of 1
// comes from that one change.
struct ProblemCase {
    const char* name;
    // Runs after good_node, so it can remove or overwrite what that wrote. It is empty where the
    // settings alone make the problem.
    std::function<void(const Node&)> set_up;
    std::vector<std::pair<std::string, std::string>> env;
    const char* problem;  // in the list of problems
};

// The common starting point of the parameterised tests: a remote caller, one board, and that
// board's list in place. A problem added here would make each case give 1 for the wrong reason.
void good_node(const Node& node) {
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60));
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"A.ZIP one"});
}

// Holds nothing of its own; it ties the suite's name to the type of its parameter.
class CheckProblem : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(CheckProblem, IsListedAndGivesOne) {
    const ProblemCase& c = GetParam();
    Node node;
    good_node(node);
    // Cases that pass nullptr hold an empty std::function, and calling one throws
    // bad_function_call.
    if (c.set_up) c.set_up(node);
    const CheckRun run = check(node, c.env);
    EXPECT_EQ(run.code, 1) << run.out;
    // The capital P and the line end matter: this matches the heading of the list and not the "No
    // problems" of a good run.
    EXPECT_TRUE(has(run.out, "Problems\n")) << run.out;
    EXPECT_TRUE(has(run.out, c.problem)) << c.problem << "\n" << run.out;
}

// Each case's readable name goes through case_name to become part of the test's name. GoogleTest
// takes only letters, digits and underscores there and refuses duplicates, so a new case needs a
// name that stays distinct after the conversion.
INSTANTIATE_TEST_SUITE_P(
    Node, CheckProblem,
    ::testing::Values(
        ProblemCase{"no drop file",
                    [](const Node& n) { std::filesystem::remove(n.path("DORINFO1.DEF")); },
                    {},
                    "Door caller information file missing"},
        ProblemCase{"short drop file",
                    [](const Node& n) {
                        // Two lines only, so the file exists and is found but ends before the
                        // layout is complete. That sets this case apart from the missing file
                        // above.
                        n.write_lines("DORINFO1.DEF", {"BBS", "SYSOP"});
                    },
                    {},
                    "Invalid door caller information file"},
        ProblemCase{"no zm3.cfg",
                    [](const Node& n) { std::filesystem::remove(n.path("zm3.cfg")); },
                    {},
                    "zm3.cfg cannot be opened (No such file or directory)"},
        ProblemCase{
            "last path without a line end",
            [](const Node& n) { n.write("zm3.cfg", "Board One\r\n1\r\nA\r\nLISTS\\B1.BBS"); },
            {},
            "zm3.cfg ends without a line end, so its list path loses its last character: \"LISTS\\B1.BB\""},
        ProblemCase{"no board",
                    [](const Node& n) { n.write("zm3.cfg", "; only a comment\r\n"); },
                    {},
                    "zm3.cfg names no board"},
        ProblemCase{
            "done marker first",
            [](const Node& n) {
                // With the marker on board 1 nothing is left to list, which needs a wording of its
                // own: "lists no board" in place of a range such as the "boards 1 to 4 only" of
                // the test above.
                n.write_config({{"DONE!", "1", "A", "LISTS\\B1.BBS"}, {"Two", "2", "B", "LISTS\\B1.BBS"}});
            },
            {},
            "board 1 \"DONE!\" holds DONE!: the chooser lists no board, hiding boards 1 to 2"},
        ProblemCase{"local logon without a keyboard",
                    [](const Node& n) { n.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60, 0)); },
                    {{"DOOR_CONSOLE", "none"}},
                    "DOOR_CONSOLE \"none\": a local log-on (speed 0) needs a console the sysop can type on"},
        ProblemCase{"list is a directory",
                    [](const Node& n) {
                        // The file has to go first, since its name is needed again as a directory:
                        // writing B1.BBS/x below it puts a directory where the list should be.
                        std::filesystem::remove(n.path("LISTS/B1.BBS"));
                        n.write("LISTS/B1.BBS/x", "");
                    },
                    {},
                    "does not open (Is a directory)"},
        ProblemCase{
            "unknown line", nullptr, {{"DOOR_LINE", "carrier-pigeon"}}, "DOOR_LINE \"carrier-pigeon\""},
        ProblemCase{"unknown console",
                    nullptr,
                    {{"DOOR_CONSOLE", "screen"}},
                    "DOOR_CONSOLE \"screen\": expected tty"},
        ProblemCase{"console device missing",
                    nullptr,
                    {{"DOOR_CONSOLE", "/dev/no-such-terminal"}},
                    "DOOR_CONSOLE \"/dev/no-such-terminal\": cannot open: No such file or directory"},
        ProblemCase{"drive missing",
                    nullptr,
                    {{"DOOR_DRIVE_C", "/no/such/drive"}},
                    "DOOR_DRIVE_C \"/no/such/drive\": not an existing directory"},
        ProblemCase{
            "named drop file missing",
            nullptr,
            {{"DOOR_DROP_FILE", "gone/door.sys"}},
            "DOOR_DROP_FILE \"gone/door.sys\" does not open (No such file or directory): a run ends with "
            "\"Critical Error [Brevannic]: Door caller information file missing.\""},
        ProblemCase{"named drop file of no layout",
                    nullptr,
                    {{"DOOR_DROP_FILE", "zm3.cfg"}},
                    "DOOR_DROP_FILE \"zm3.cfg\" names no drop-file layout (door.sys, door32.sys, chain.txt"},
        ProblemCase{"more than 64 KB after the layout",
                    [](const Node& n) {
                        // Removes the other drop file, so that door.sys is the one the run picks
                        // up.
                        std::filesystem::remove(n.path("DORINFO1.DEF"));
                        // The loop stops once the tail is past 70 * 1024 = 71680 bytes, well over
                        // the limit of 64 KB = 65536, so the length of the layout itself does not
                        // matter.
                        std::string tail;
                        while (tail.size() <= 70 * 1024) tail += "; a note of the BBS's own\n";
                        n.write("door.sys", lf_lines(door_sys_short("JANE ROE", 30)) + tail);
                    },
                    {},
                    "door.sys holds more than 64 KB after its layout's last line: a run leaves it as it is"},
        ProblemCase{"drop directory too long",
                    nullptr,
                    {{"DOOR_DROP_DIR", std::string("/").append(70, 'n')}},
                    "DOOR_DROP_DIR is longer than 59 characters"}),
    [](const auto& info) { return case_name(info.param.name); });

// A setting's value far longer than a problem's line: the line keeps the setting's name and the
// reason, and gives way in the middle of the value.
TEST(Check, AVeryLongSettingKeepsItsNameAndTheReason) {
    Node node;
    good_node(node);
    // 14 + 3000 = 3014 characters. The readable start lets the problem's line be found, and the
    // run of x's shows where the value was cut.
    const std::string value = "carrier-pigeon" + std::string(3000, 'x');
    const CheckRun run = check(node, {{"DOOR_LINE", value}});
    EXPECT_EQ(run.code, 1) << run.out;
    const std::string problem = line_with(run.out, "  - DOOR_LINE \"carrier-pigeon");
    // Stops here when the line is missing: an empty string would pass the size comparison at the
    // end of this test.
    ASSERT_FALSE(problem.empty()) << run.out;
    EXPECT_TRUE(has(problem, "xxx ... xxx")) << problem;
    // The reason comes after the value, so cutting the line at its end would lose it. This holds
    // only if the cut is made inside the value.
    EXPECT_TRUE(
        ends_with(problem, "\": unknown line (use stdio, fd:N, tcp:HOST:PORT, unix:PATH or a device path)"))
        << problem;
    EXPECT_LT(problem.size(), value.size());
}

// Names and paths come from the caller's drop file and the sysop's zm3.cfg: what could act on the
// sysop's terminal (an escape sequence, a bell, a C1 control, a byte that is no UTF-8) is shown
// escaped, and a name in UTF-8 as it is. (The caller's name is in the kit's case rule.)
TEST(Check, NamesAreShownWithTheirControlCharactersEscaped) {
    Node node;
    // The literal is split after \x9b because a hex escape takes in as many hex digits as follow;
    // unsplit, the 3 and the 1 would become part of it.
    node.write_lines("door.sys", door_sys_short("\x1b[2J\x1b]0;OWNED\x07JANE\x9b"
                                                "31m",
                                                30));
    // No list is written for this board, so its name is shown twice, in the table and in a
    // problem, and both places have to escape it.
    node.write_config({{"\x1b[5mBLINK\x1b[0m B\xc3\xb6rse", "1", "A", "LISTS\\B\x1b[1m.BBS"}});
    const CheckRun run = check(node);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
    // A search for the single byte works here because the one UTF-8 letter in the names is C3 B6
    // and holds no 9B.
    EXPECT_EQ(run.out.find('\x9b'), std::string::npos) << run.out;
    // The caller's letters are in lower case while the B of \x9B is a capital, so the case rule
    // has to be applied before the escaping. The other way round, the escape itself would be
    // changed.
    for (const std::string& part :
         {std::string("caller        \\e[2j\\e]0;owned\\x07jane\\x9B31m"),
          std::string("\\e[5mBLINK\\e[0m B\xc3\xb6rse"), std::string("LISTS\\B\\e[1m.BBS"),
          std::string("board 1 \"\\e[5mBLINK\\e[0m B\xc3\xb6rse\": its list")}) {
        EXPECT_TRUE(has(run.out, part)) << part << "\n" << run.out;
    }
}

// One console that cannot be served, used twice by the test: for the check and then for a real
// run, which must both give the same reason.
struct ConsoleCase {
    // More than a label: the test compares it with "another node serves there" to decide whether
    // to open a socket, so renaming that case means changing the comparison too.
    const char* name;
    // Makes the node one whose console a run cannot serve; returns the setting's environment.
    std::function<std::vector<std::pair<std::string, std::string>>(const Node&)> set_up;
    bool console_unset;  // DOOR_CONSOLE unset: the node's own zm-console.sock
    bool local_logon;    // a run refuses to start (91) instead of going on headless
    const char* reason;  // why, in the check's problem and in the run's line alike
};

// GoogleTest uses this to print the parameter; without it, it would fall back to dumping the bytes
// of the struct.
std::ostream& operator<<(std::ostream& os, const ConsoleCase& c) {
    return os << c.name;
}

// A socket that some other node serves.
class ServedSocket {
  public:
    // SOCK_CLOEXEC keeps the descriptor out of the programs the test starts, so the socket is
    // served by the test process alone.
    explicit ServedSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // Binding creates the socket's file and listening lets a connection succeed; nothing ever
        // accepts, as a connection waiting in the queue is enough. ADD_FAILURE is used because the
        // ASSERT macros return from the function, which a constructor does not allow.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0)
            ADD_FAILURE() << "cannot serve " << path;
    }
    // Closes the descriptor but leaves the socket's file in the node's directory.
    ~ServedSocket() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    ServedSocket(const ServedSocket&) = delete;
    ServedSocket& operator=(const ServedSocket&) = delete;

  private:
    int fd_;
};

class CheckConsole : public ::testing::TestWithParam<ConsoleCase> {};

// Where a run cannot serve its console, the check says so, with the run's own reason and its
// answer: headless, or (a local log-on with the socket asked for) refused.
TEST_P(CheckConsole, SaysWhatARunWouldMeet) {
    const ConsoleCase& c = GetParam();
    Node node;
    good_node(node);
    // Writes the drop file again with speed 0, which makes the caller local; good_node leaves a
    // remote one.
    if (c.local_logon) node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60, 0));
    // Declared at the level of the test so that the socket is still served during both the check
    // and the real run after it.
    std::unique_ptr<ServedSocket> other;
    if (std::string(c.name) == "another node serves there") {
        other = std::make_unique<ServedSocket>(node.path("zm-console.sock").string());
    }
    // Called once and kept: the check and the run get the same settings, on a node prepared a
    // single time.
    const auto env = c.set_up(node);
    const CheckRun run = check(node, env, c.console_unset);
    EXPECT_EQ(run.code, 1) << run.out;
    // The line starts with "listen:" even where DOOR_CONSOLE is unset, since the node's own socket
    // is then reported in the same form.
    const std::string problem = line_with(run.out, "  - DOOR_CONSOLE \"listen:");
    EXPECT_TRUE(has(problem, c.reason)) << c.reason << "\n" << run.out;
    EXPECT_TRUE(has(problem, c.local_logon
                                 ? "; a local log-on (speed 0) needs a console the sysop can type on"
                                 : "; a run goes on headless"))
        << run.out;

    // A run meets the same.
    SessionOptions o;
    o.env = env;
    o.set_door_console = !c.console_unset;
    // Started only after the check has returned, because check() compares the node's files before
    // and after and a running door could change them.
    Session door(node, o);
    EXPECT_TRUE(door.wait_for_stderr(c.reason)) << door.stderr_text();
    // In start-up's one format, whether the run is refused or goes on headless.
    EXPECT_TRUE(has(line_with(door.stderr_text(), "zm: DOOR_CONSOLE \"listen:"), c.reason))
        << door.stderr_text();
    if (c.local_logon) {
        // Refused at start-up, so the program ends by itself and no hang-up is needed.
        EXPECT_EQ(door.wait_exit(), 91) << door.stderr_text();
    } else {
        // Waits for this message before hanging up, which shows that the door went on without its
        // console. The exit code of 1 is then the answer to the lost caller.
        EXPECT_TRUE(door.wait_for_stderr("running headless")) << door.stderr_text();
        door.hang_up();
        EXPECT_EQ(door.wait_exit(), 1) << door.stderr_text();
    }
}

// Asks for the node's own socket by name. It serves as a set_up by itself, and the cases that
// first spoil the directory or the path call it for their settings.
std::vector<std::pair<std::string, std::string>> listen_in_node(const Node& n) {
    return {{"DOOR_CONSOLE", "listen:" + n.path("zm-console.sock").string()}};
}

INSTANTIATE_TEST_SUITE_P(
    Node, CheckConsole,
    ::testing::Values(ConsoleCase{"drop directory others may write",
                                  [](const Node& n) {
                                      ::chmod(n.dir().c_str(), 01777);
                                      // No DOOR_CONSOLE among these settings: this case tests the
                                      // socket used by default, so its console_unset is true. The
                                      // directory is writable by others even with the sticky bit
                                      // set, and that bit does not make it acceptable.
                                      return std::vector<std::pair<std::string, std::string>>{
                                          {"DOOR_LINE", "stdio"}, {"DOOR_DROP_DIR", n.dir().string()}};
                                  },
                                  true, false, "can be written by other users"},
                      ConsoleCase{"a file in the socket's place",
                                  [](const Node& n) {
                                      // An ordinary file under the socket's name. It must be
                                      // reported and left as it is, which the snapshot in check()
                                      // confirms.
                                      n.write("zm-console.sock", "not a socket");
                                      return listen_in_node(n);
                                  },
                                  false, false, "zm-console.sock exists and is not a socket of this user"},
                      ConsoleCase{"socket path too long",
                                  [](const Node& n) {
                                      // The 120 characters of the file name alone exceed the 108
                                      // bytes that a Unix socket address has for its path on
                                      // Linux, wherever the node's directory lies.
                                      return std::vector<std::pair<std::string, std::string>>{
                                          {"DOOR_CONSOLE",
                                           "listen:" + n.path(std::string(120, 's')).string()}};
                                  },
                                  false, false, "the socket path is empty or too long"},
                      ConsoleCase{"another node serves there", listen_in_node, false, false,
                                  "another node serves its console on"},
                      ConsoleCase{"local log-on in a directory others may write",
                                  [](const Node& n) {
                                      ::chmod(n.dir().c_str(), 0777);
                                      // The same fault as in the first case, but with the socket
                                      // asked for by name and a local caller, so the run is
                                      // refused with 91 and does not go on headless.
                                      return listen_in_node(n);
                                  },
                                  false, true, "can be written by other users"}),
    [](const auto& info) { return case_name(info.param.name); });

}  // namespace
}  // namespace testing_support
