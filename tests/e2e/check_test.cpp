// zm --check on a node: zm3.cfg and the drop file read as a run reads them, the boards' lists
// resolved, opened and counted, every problem a run would meet listed; exit code 0 for a node
// that would start cleanly, 1 otherwise; nothing sent, no console drawn, no file written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "case_name.h"
#include "e2e_harness.h"

namespace testing_support {
namespace {

// What one run of check() leaves for a test to judge. The code stays at -1 when the program gives
// no exit code, which matches neither the 0 nor the 1 that the tests expect, so such a run fails
// the test.
struct CheckRun {
    int code = -1;
    std::string out;
};

// Runs zm --check on the node (caller on a socket, sysop on a pseudo-terminal) and checks that
// it left both untouched and the node's files as they were.
CheckRun check(const Node& node, std::vector<std::pair<std::string, std::string>> env = {}) {
    // Taken before the Session starts the program, so that a file written at any point of the run,
    // its start included, shows as a difference in the comparison below.
    const auto before = node.snapshot();
    SessionOptions o;
    o.program = zm_binary();
    o.args = {"--check"};
    o.env = std::move(env);
    Session s(node, o);
    CheckRun run;
    // The output is read only after the exit has been waited for; read earlier, it could still
    // lack its last lines.
    run.code = s.wait_exit().value_or(-1);
    run.out = s.stdout_text();
    // These checks are EXPECTs, so a failure here is reported and the run is still returned, and
    // the calling test goes on to its own checks.
    EXPECT_EQ(s.caller_bytes(), "");
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.row_text(Side::Sysop, row), "") << row;
    EXPECT_EQ(node.snapshot(), before);
    // The snapshots would agree if the log had been there from the start; this asks that there is
    // none at all.
    EXPECT_FALSE(node.exists("ZMERROR.DAT"));
    return run;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The line of the output that holds the text.
std::string line_with(const std::string& out, const std::string& text) {
    // Only the first occurrence counts, so the text must not turn up earlier in the output than
    // the line wanted. For "a\nBoard One yes\n" and "Board", at is 2, begin is 1 and end is 15,
    // which gives the 13 characters from index 2. On the first line begin is npos and the line
    // starts at 0; without a closing line feed the length is larger than what is left, and substr
    // stops at the end of the text.
    const auto at = out.find(text);
    if (at == std::string::npos) return "";
    const auto begin = out.rfind('\n', at);
    const auto end = out.find('\n', at);
    return out.substr(begin == std::string::npos ? 0 : begin + 1,
                      end - (begin == std::string::npos ? 0 : begin + 1));
}

// The sizes are compared first because the subtraction is unsigned: for a text shorter than the
// ending it would wrap round and compare would throw. An empty line from line_with therefore just
// gives false here.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Check, CleanNodeGivesTheTableAndZero) {
    Node node;
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 45));
    // One list found regardless of case, one on drive C.
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"},
                       {"Board Two", "555-0102", "Town Two", "C:\\FILES\\B2.BBS"}});
    node.write_lines("lists/b1.bbs", {"A.ZIP one", "B.ZIP two", "C.ZIP three"});
    // Three lines for the count: a short one, one of 200 characters and one that the end of the
    // file closes.
    node.write("drivec/FILES/B2.BBS",
               std::string("D.ZIP four\r\n").append(200, 'x').append("\r\nlast without line end"));
    // DOOR_DRIVE_C makes the node's drivec directory stand for drive C, so C:\FILES\B2.BBS has to
    // resolve to drivec/FILES/B2.BBS.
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
    // The match is tied to the end of the line, so a count such as 31 does not pass for 3.
    EXPECT_TRUE(ends_with(line_with(run.out, "Board Two"), "yes    3")) << run.out;
}

// Puts several problems in one node, which shows that the check goes on after the first one and
// lists them all.
TEST(Check, BoardListProblemsAreListedAndGiveOne) {
    Node node;
    node.write_lines("door.sys", door_sys_short("JANE ROE", 30));
    node.write_lines("LISTS/B1.BBS", {"A.ZIP one"});
    const std::string long_path = std::string("LISTS\\").append(60, 'D').append("\\B.BBS");  // 72 characters
    // Boards 1 and 4 are sound and share one list. Board 5 has a list that opens, so its name is
    // its only problem.
    std::vector<Board> boards = {{"Good", "1", "A", "LISTS\\B1.BBS"},
                                 {"Gone", "2", "B", "LISTS\\NONE.BBS"},
                                 {"Far", "3", "C", long_path},
                                 {"Fine", "4", "D", "LISTS\\B1.BBS"},
                                 {"DONE! below", "5", "E", "LISTS\\B1.BBS"}};
    while (boards.size() < 76) boards.push_back({"More", "6", "F", "LISTS\\B1.BBS"});
    // The loop has filled the list up to 76 boards. A run takes 74, hence "2 more boards" below,
    // and the boards hidden by DONE! are counted from 5 to 74, not to 76.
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
    EXPECT_FALSE(has(run.out, "No problems"));
}

// One fault added to a node that is otherwise in order, through its files (set_up), its
// environment (env) or both.
struct ProblemCase {
    // Becomes the test's name by way of case_name; gtest needs the names within a suite to differ.
    const char* name;
    // May be null, for a case whose fault lies in the environment alone.
    std::function<void(const Node&)> set_up;
    std::vector<std::pair<std::string, std::string>> env;
    const char* problem;  // in the list of problems
};

// The common start of the problem cases: a drop file, one board and its list, so that the exit
// code 1 comes from what the case changes.
void good_node(const Node& node) {
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60));
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"A.ZIP one"});
}

class CheckProblem : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(CheckProblem, IsListedAndGivesOne) {
    const ProblemCase& c = GetParam();
    Node node;
    good_node(node);
    // Calling an empty std::function throws, hence the test. The change is made before check()
    // takes its snapshot, so it does not count as something the program wrote.
    if (c.set_up) c.set_up(node);
    const CheckRun run = check(node, c.env);
    EXPECT_EQ(run.code, 1) << run.out;
    // The heading with its capital P; the "No problems" of a clean node does not match it.
    EXPECT_TRUE(has(run.out, "Problems\n")) << run.out;
    EXPECT_TRUE(has(run.out, c.problem)) << c.problem << "\n" << run.out;
}

// Each case names a piece of the message that only its own fault should bring. Lengths are chosen
// to pass the limit clearly: the drop directory has 1 + 70 = 71 characters against 59.
INSTANTIATE_TEST_SUITE_P(
    Node, CheckProblem,
    ::testing::Values(
        ProblemCase{"no drop file",
                    [](const Node& n) { std::filesystem::remove(n.path("DORINFO1.DEF")); },
                    {},
                    "Door caller information file missing"},
        ProblemCase{"short drop file",
                    [](const Node& n) {
                        // Two lines only, so the file is there but ends before the caller's
                        // details.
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
                // With the marker on the first board nothing is left to choose, so the message
                // says "no board" where a later marker gives a range such as "boards 1 to 4 only".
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
                        // good_node wrote a regular file under this name; it has to go before a
                        // directory can take its place.
                        std::filesystem::remove(n.path("LISTS/B1.BBS"));
                        // Writing a file below B1.BBS is what turns that name into a directory.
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
        ProblemCase{"drop directory too long",
                    nullptr,
                    {{"DOOR_DROP_DIR", std::string("/").append(70, 'n')}},
                    "DOOR_DROP_DIR is longer than 59 characters"}),
    [](const auto& info) { return case_name(info.param.name); });

}  // namespace
}  // namespace testing_support
