// The door in a node directory with each drop-file layout: the errorlevel it ends with, the drop
// file it leaves for the BBS, and the start-up failures shown to the sysop only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_harness.h"

using namespace testing_support;

namespace {

// The drop files below are written with LF line ends, as Linux BBS packages write them, and end
// with lines of the BBS's own after the layout's last. A rewrite gives back every line the call
// did not change exactly as it was, each ended with CR LF; a file that is not rewritten keeps its
// LF ends. So comparing the whole file with the rows ended by CR LF shows both that the rewrite
// ran and that it changed nothing else.
struct LayoutCase {
    const char* label;
    const char* name;
    std::vector<std::string> rows;
    bool rewritten;
};

std::vector<std::string> with_extra_lines(std::vector<std::string> rows) {
    rows.push_back("; LINES OF THE BBS'S OWN");
    rows.push_back("");
    rows.push_back("Mixed Case, kept");
    return rows;
}

std::vector<std::string> chain_rows() {
    return {"12", "HANDLE", "JOE USER", "CALL", "k0", "F",    "k1", "01/02/03", "80",  "24",
            "30", "1",      "0",        "1",    "1",  "2700", "k3", "k4",       "k5",  "38400",
            "1",  "k6",     "PW",       "k2",   "k7", "k8",   "k9", "k10",      "k11", "k12"};
}

std::vector<std::string> sfdoors_rows() {
    return {"7",     "JANE ROE", "PASSWORD", "k0",  "38400", "1",   "25",       "k13",
            "k14",   "TRUE",     "20",       "3",   "4",     "k1",  "k2",       "k3",
            "FALSE", "k4",       "k5",       "k6",  "TRUE",  "k7",  "k8",       "k9",
            "k10",   "k11",      "k12",      "100", "200",   "300", "555-1234", "DALLAS, TX"};
}

std::vector<std::string> callinfo_rows() {
    std::vector<std::string> rows(31, "x");
    rows[0] = "JOHN DOE";
    rows[3] = "50";
    rows[4] = "45";
    rows[5] = "COLOR";
    rows[28] = "COM1";
    rows[30] = "38400";
    return rows;
}

std::vector<LayoutCase> layouts() {
    return {
        {"dorinfo", "DORINFO1.DEF", dorinfo("JOE", "CALLER", 40), false},
        {"chain", "CHAIN.TXT", with_extra_lines(chain_rows()), true},
        {"sfdoors", "sfdoors.dat", with_extra_lines(sfdoors_rows()), true},
        {"doorsys_short", "Door.Sys", with_extra_lines(door_sys_short("JOE CALLER", 33, 38400, true)), true},
        {"callinfo", "CALLINFO.BBS", callinfo_rows(), false},
    };
}

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

// Without zm3.cfg the door ends at once with errorlevel 1, through the kit's shutdown.
TEST_P(Layouts, DoorEndsWithItsErrorlevelAndLeavesTheDropFileTheBbsExpects) {
    const LayoutCase& c = GetParam();
    Node node;
    node.write_lf_lines(c.name, c.rows);
    Session s(node);
    EXPECT_EQ(s.wait_exit(), 1) << s.stderr_text() << s.screen_dump(Side::Sysop);
    EXPECT_EQ(node.read(c.name), c.rewritten ? crlf_lines(c.rows) : lf_lines(c.rows));
    EXPECT_FALSE(s.caller_bytes().empty());  // a remote caller: the door talked on the line
}

INSTANTIATE_TEST_SUITE_P(EachLayout, Layouts, ::testing::ValuesIn(layouts()),
                         [](const auto& info) { return std::string(info.param.label); });

// The text with every line end, LF or CR LF, made CR LF.
std::string with_crlf_ends(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// The caller at the menu, with a board list for the door to show.
void set_up_menu(const Node& node) {
    node.write_config({{"Night Owl", "555-0101", "Springfield, IL", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"ONE.ZIP  a file"});
}

// Waits until the door shows its main screen on the side the call is on (the sysop's console for
// a local log-on); when it does not, gives both screens and what the door wrote to standard error.
::testing::AssertionResult at_main_screen(Session& s, Side side = Side::Caller) {
    if (s.wait_for_text(side, "Begin search")) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no main screen\n"
           << s.screen_dump(Side::Caller) << s.screen_dump(Side::Sysop) << s.stderr_text();
}

TEST(DropFileEndToEnd, DoorSysOf52LinesComesBackAsTheBbsWroteItAfterAShortCall) {
    Node node;
    const auto rows = door_sys_52("45");
    ASSERT_EQ(rows.size(), 52u);
    node.write_lf_lines("DOOR.SYS", rows);
    set_up_menu(node);
    Session s(node);
    ASSERT_TRUE(at_main_screen(s));
    // What the kit shows is still proper-cased.
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 24, "Nope of Springfield, Il"))
        << s.screen_dump(Side::Sysop);
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "Time: 45 mins")) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    // Byte for byte the BBS's file, each LF now CR LF.
    EXPECT_EQ(node.read("DOOR.SYS"), crlf_lines(rows));
}

// Under a clock a minute a second, the caller stays until the status line shows two minutes
// gone: the time left, in minutes on line 19 and in seconds on line 18, is all that changed.
TEST(DropFileEndToEnd, DoorSysOf52LinesGetsOnlyTheTimeLeftAfterALongerCall) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
    Node node;
    const auto rows = door_sys_52("30");
    node.write_lf_lines("DOOR.SYS", rows);
    set_up_menu(node);
    SessionOptions o;
    o.faketime = "+0 x60";
    Session s(node, o);
    ASSERT_TRUE(at_main_screen(s));
    bool shown = false;
    for (int i = 0; i < 40 && !shown; ++i) {
        ASSERT_TRUE(s.send(i % 2 ? "<" : ">"));  // moving the highlight: no inactivity
        shown = s.wait_for_row_text(Side::Sysop, 25, "Time: 28 mins", 250ms);
    }
    ASSERT_TRUE(shown) << s.screen_dump(Side::Sysop);
    s.hang_up();
    EXPECT_EQ(s.wait_exit(), 1) << s.stderr_text();
    auto written = node.lines("DOOR.SYS");
    ASSERT_EQ(written.size(), 52u);
    const int left = std::stoi(written[18]);
    EXPECT_LE(left, 28);
    EXPECT_GE(left, 25);
    auto expected = rows;
    expected[17] = std::to_string(left * 60);
    expected[18] = std::to_string(left);
    EXPECT_EQ(node.read("DOOR.SYS"), crlf_lines(expected));
}

// Every line that states the time left states the same time: after a time-out and after the
// sysop's more-time key, line 18 (seconds) follows line 19 (minutes), though the BBS's own
// line 18 said otherwise (60 seconds beside 1 minute; 1200 beside 30).
struct TimeCase {
    const char* label;
    const char* minutes;
    const char* seconds;  // the BBS's line 18
    bool time_out;        // else the sysop presses cursor up once and the caller quits
    int errorlevel;
    const char* minutes_back;
    const char* seconds_back;
};

class TimeLines : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeLines, LineOfSecondsAgreesWithTheMinutes) {
    const TimeCase& c = GetParam();
    if (c.time_out && faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
    Node node;
    auto rows = door_sys_52(c.minutes);
    rows[17] = c.seconds;
    node.write_lf_lines("DOOR.SYS", rows);
    set_up_menu(node);
    SessionOptions o;
    if (c.time_out) o.faketime = "+0 x60";
    Session s(node, o);
    ASSERT_TRUE(at_main_screen(s));
    if (!c.time_out) {
        ASSERT_TRUE(s.send_keys(keys::kUp));
        ASSERT_TRUE(s.wait_for_row_text(Side::Sysop, 25, std::string("Time: ") + c.minutes_back + " mins"))
            << s.screen_dump(Side::Sysop);
        ASSERT_TRUE(s.send("Q"));
    }
    EXPECT_EQ(s.wait_exit(20s), c.errorlevel) << s.stderr_text() << s.screen_dump(Side::Caller);
    auto expected = rows;
    expected[17] = c.seconds_back;
    expected[18] = c.minutes_back;
    EXPECT_EQ(node.read("DOOR.SYS"), crlf_lines(expected));
}

INSTANTIATE_TEST_SUITE_P(DoorSys52, TimeLines,
                         ::testing::Values(TimeCase{"time_out", "1", "60", true, 3, "0", "0"},
                                           TimeCase{"sysop_up_key", "30", "1200", false, 0, "31", "1860"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A real 31-line DOOR.SYS whose line 1 reads COM4 without the colon: the full layout, so the
// caller is Frank Boyd at 19200 with 998 minutes, and the file goes back whole.
TEST(DropFileEndToEnd, DoorSysWithoutTheColonIsReadInFullAndWrittenBackWhole) {
    Node node;
    ASSERT_TRUE(node.copy_in(fixture("dropfiles/roo-DOOR.SYS"), "DOOR.SYS"));
    const auto rows = node.lines("DOOR.SYS");
    ASSERT_EQ(rows.size(), 31u);
    ASSERT_EQ(node.read("DOOR.SYS"), lf_lines(rows));
    set_up_menu(node);
    Session s(node);
    ASSERT_TRUE(at_main_screen(s));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 24, "Frank Boyd of Lsiefj at 19200 baud"))
        << s.screen_dump(Side::Sysop);
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "Time: 998 mins")) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    EXPECT_EQ(node.read("DOOR.SYS"), crlf_lines(rows));  // "COM4" still without its colon
}

// A local log-on from a real 52-line DOOR.SYS (COM0:, CR LF ends): nothing changes.
TEST(DropFileEndToEnd, RealDoorSysOf52LinesComesBackWhole) {
    Node node;
    ASSERT_TRUE(node.copy_in(fixture("dropfiles/cycon-DOOR.SYS"), "DOOR.SYS"));
    const std::string before = node.read("DOOR.SYS");
    Session s(node);
    EXPECT_EQ(s.wait_exit(), 1) << s.stderr_text();
    EXPECT_EQ(node.read("DOOR.SYS"), before);
    EXPECT_EQ(s.caller_bytes(), "");  // COM0: is a local log-on
}

TEST(DropFileEndToEnd, ExitInfoRecordIsRewrittenInPlaceAndTheTextFileStays) {
    Node node;
    node.write_lines("door.sys", door_sys_short("JOE CALLER", 33));
    std::string record(476 + 1017 + 5, '\x11');
    record[435] = 45;  // minutes left
    record[436] = 0;
    record[241] = 0;     // empty user name
    record[360] = 0x0E;  // ANSI
    node.write("EXITINFO.BBS", record);
    Session s(node);
    EXPECT_EQ(s.wait_exit(), 1) << s.stderr_text();
    EXPECT_EQ(node.read("door.sys"), crlf_lines(door_sys_short("JOE CALLER", 33)));
    const std::string after = node.read("EXITINFO.BBS");
    ASSERT_EQ(after.size(), record.size());
    EXPECT_EQ(after[435], 45);
    EXPECT_EQ(after.substr(476 + 1017), record.substr(476 + 1017));
}

TEST(DropFileEndToEnd, Door32DescriptorIsTheCallersLine) {
    Node node;
    node.write("door32.sys", "2\n3\n0\nTest BBS\n1\nJOE CALLER\njoe\n20\n50\n1\n1\n");
    SessionOptions o;
    o.program = test_program("kit_echo");
    o.set_door_line = false;  // the line comes from the drop file: descriptor 3 is the socket
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "ready")) << s.stderr_text() << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    EXPECT_EQ(node.read("door32.sys"), "2\n3\n0\nTest BBS\n1\nJOE CALLER\njoe\n20\n50\n1\n1\n");
}

TEST(DropFileEndToEnd, ErrorlevelIsTheLow8Bits) {
    struct Case {
        const char* errorlevel;
        int code;
    } cases[] = {{"0", 0}, {"3", 3}, {"256", 0}, {"-1", 255}, {"261", 5}};
    for (const auto& c : cases) {
        Node node;
        node.write_lf_lines("door.sys", door_sys_short("JOE CALLER", 20));
        SessionOptions o;
        o.program = test_program("exit_door");
        o.args = {c.errorlevel};
        Session s(node, o);
        EXPECT_EQ(s.wait_exit(), c.code) << c.errorlevel << s.stderr_text();
        EXPECT_EQ(node.read("door.sys"), crlf_lines(door_sys_short("JOE CALLER", 20))) << c.errorlevel;
    }
}

// 99999 is how many BBSes write "unlimited": the caller gets the most minutes the kit can count,
// not a negative number that would end the call as out of time. A short call gives the BBS its
// 99999 back.
TEST(DropFileEndToEnd, UnlimitedMinutesKeepTheCallerOn) {
    Node node;
    const std::vector<std::string> rows = {"JOHN DOE", "1", "38400", "99999", "G"};
    node.write_lf_lines("door.sys", rows);
    set_up_menu(node);
    Session s(node);
    ASSERT_TRUE(at_main_screen(s));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "Time: 32767 mins")) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    EXPECT_EQ(node.read("door.sys"), crlf_lines(rows));
}

// After minutes have gone, the BBS's 99999 comes back less the minutes the call took, so a BBS
// that works out the time used from it gets it right.
TEST(DropFileEndToEnd, UnlimitedMinutesComeBackLessTheMinutesUsed) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
    Node node;
    node.write_lf_lines("door.sys", {"JOHN DOE", "1", "38400", "99999", "G"});
    set_up_menu(node);
    SessionOptions o;
    o.faketime = "+0 x60";
    Session s(node, o);
    ASSERT_TRUE(at_main_screen(s));
    bool shown = false;
    for (int i = 0; i < 40 && !shown; ++i) {
        ASSERT_TRUE(s.send(i % 2 ? "<" : ">"));
        shown = s.wait_for_row_text(Side::Sysop, 25, "Time: 32765 mins", 250ms);
    }
    ASSERT_TRUE(shown) << s.screen_dump(Side::Sysop);
    s.hang_up();
    EXPECT_EQ(s.wait_exit(), 1) << s.stderr_text();
    const auto written = node.lines("door.sys");
    ASSERT_EQ(written.size(), 5u);
    const int left = std::stoi(written[3]);
    EXPECT_LE(left, 99997);
    EXPECT_GE(left, 99994);
    EXPECT_EQ(node.read("door.sys"), crlf_lines({"JOHN DOE", "1", "38400", std::to_string(left), "G"}));
}

struct FailureCase {
    const char* label;
    Line line;
    const char* file;  // nullptr: no drop file
    const char* text;
};

class StartupFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartupFailure, ShowsOnTheSysopsConsoleOnly) {
    const FailureCase& c = GetParam();
    Node node;
    if (c.file) node.write_lines(c.file, {"JOE CALLER", "1", "38400"});
    SessionOptions o;
    o.line = c.line;
    Session s(node, o);
    // The sysop's terminal draws it and keeps it in its scroll-back when the door ends; standard
    // error, the other local-only channel, holds it whole.
    EXPECT_TRUE(s.wait_for_stderr(std::string(c.text) + "\n\n")) << s.stderr_text();
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.caller_bytes(), "");
    EXPECT_EQ(s.stdout_text().find("Critical Error"), std::string::npos);
    if (c.file) {
        EXPECT_EQ(node.read(c.file), crlf_lines({"JOE CALLER", "1", "38400"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StartupFailure,
    ::testing::Values(FailureCase{"missing_socket", Line::Socket, nullptr,
                                  "Critical Error [Brevannic]: Door caller information file missing."},
                      FailureCase{"missing_stdio", Line::Stdio, nullptr,
                                  "Critical Error [Brevannic]: Door caller information file missing."},
                      FailureCase{"invalid_stdio", Line::Stdio, "door.sys",
                                  "Critical Error [Brevannic]: Invalid door caller information file"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- the file the BBS names: DOOR_DROP_FILE ---------------------------------------------------

// For every chain WWIV leaves six drop files in one temporary directory. The one DOOR_DROP_FILE
// names is read (the status line shows its caller) and rewritten (the sysop's more-time key
// changes its minutes); the other five, EXITINFO-style binaries among them, stay byte for byte.
struct NamedCase {
    const char* named;
    const char* caller;   // row 24 of the sysop's status line
    int minutes;          // row 25, before the more-time key
    size_t minutes_line;  // from 0
    std::string (*minutes_text)(int);
};

class NamedDropFile : public ::testing::TestWithParam<NamedCase> {};

void write_wwiv_temp_dir(const Node& node) {
    ASSERT_TRUE(node.copy_in(fixture("dropfiles/esterian-CHAIN.TXT"), "CHAIN.TXT"));
    ASSERT_TRUE(node.copy_in(fixture("dropfiles/jezebel-DORINFO1.DEF"), "DORINFO1.DEF"));
    ASSERT_TRUE(node.copy_in(fixture("dropfiles/esterian-DOOR32.SYS"), "DOOR32.SYS"));
    node.write_lf_lines("DOOR.SYS", door_sys_52("45"));
    node.write_lf_lines("CALLINFO.BBS", callinfo_rows());
    std::string pcboard(128, '\0');
    for (size_t i = 0; i < pcboard.size(); ++i) pcboard[i] = static_cast<char>(i * 7);
    node.write("PCBOARD.SYS", pcboard);
}

TEST_P(NamedDropFile, OnlyTheNamedFileIsReadAndRewritten) {
    const NamedCase& c = GetParam();
    Node node;
    write_wwiv_temp_dir(node);
    set_up_menu(node);
    const auto before = node.snapshot();
    SessionOptions o;
    o.env = {{"DOOR_DROP_FILE", node.path(c.named).string()}};
    Session s(node, o);
    ASSERT_TRUE(at_main_screen(s));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 24, c.caller)) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "Time: " + std::to_string(c.minutes) + " mins"))
        << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send_keys(keys::kUp));
    ASSERT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "Time: " + std::to_string(c.minutes + 1) + " mins"))
        << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();

    const auto after = node.snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
        if (name == c.named) continue;
        EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
    }
    auto rows = node.lines(c.named);
    ASSERT_GT(rows.size(), c.minutes_line);
    EXPECT_EQ(rows[c.minutes_line], c.minutes_text(c.minutes + 1));
    rows[c.minutes_line] = c.minutes_text(c.minutes);
    if (std::string(c.named) == "DOOR.SYS") rows[17] = std::to_string(c.minutes * 60);
    EXPECT_EQ(crlf_lines(rows), with_crlf_ends(before.at(c.named)));  // nothing else changed
}

INSTANTIATE_TEST_SUITE_P(
    WwivTempDir, NamedDropFile,
    ::testing::Values(NamedCase{"CHAIN.TXT", "Sysop of  at 65535 baud", 60, 15,
                                [](int m) {
                                    return m == 60 ? std::string("3600")
                                                   : "    " + std::to_string(m * 60) + ".00";
                                }},
                      NamedCase{"DOOR.SYS", "Nope of Springfield, Il at 38400 baud", 45, 18,
                                [](int m) { return std::to_string(m); }}),
    [](const auto& info) {
        return std::string(info.param.named).substr(0, std::string(info.param.named).find('.'));
    });

// ---- door.sys line 5 --------------------------------------------------------------------------

// Older packages write the Y/N "locked" flag on line 5 of DOOR.SYS, where the full layout has the
// speed. With a real port on line 1 the call stays remote: the caller sees the main screen, the
// status line shows line 2's speed (38400 where line 2 gives none), and line 5 goes back as read.
struct Line5Case {
    const char* label;
    std::vector<std::string> (*rows)();
    const char* speed;  // on row 24, "at ... baud"
};

class DoorSysLine5 : public ::testing::TestWithParam<Line5Case> {};

std::vector<std::string> fixture_lines(const char* name) {
    Node scratch;
    EXPECT_TRUE(scratch.copy_in(fixture(std::string("dropfiles/") + name), "f"));
    return scratch.lines("f");
}

TEST_P(DoorSysLine5, RemoteCallerSeesTheMainScreen) {
    const Line5Case& c = GetParam();
    Node node;
    const auto rows = c.rows();
    ASSERT_GE(rows.size(), 31u);
    node.write_lines("DOOR.SYS", rows);
    set_up_menu(node);
    Session s(node);
    ASSERT_TRUE(at_main_screen(s));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 24, std::string("at ") + c.speed + " baud"))
        << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    EXPECT_EQ(node.read("DOOR.SYS"), crlf_lines(rows));
}

INSTANTIATE_TEST_SUITE_P(Flags, DoorSysLine5,
                         ::testing::Values(Line5Case{"flag_beside_19200",
                                                     [] {
                                                         auto rows = door_sys_52("30");
                                                         rows[1] = "19200";
                                                         rows[4] = "N";
                                                         return rows;
                                                     },
                                                     "19200"},
                                           // The project's fixture names COM0: (a local log-on); on a real
                                           // port its line 2 of 0 gives no speed either.
                                           Line5Case{"edandd_on_com2",
                                                     [] {
                                                         auto rows = fixture_lines("edandd-DOOR.SYS");
                                                         rows[0] = "COM2:";
                                                         return rows;
                                                     },
                                                     "38400"}),
                         [](const auto& info) { return std::string(info.param.label); });

// COM0: on line 1 is a local log-on whatever line 5 holds: the door runs on the sysop's console.
TEST(DropFileEndToEnd, EdanddDoorSysOnComZeroIsALocalLogOn) {
    Node node;
    ASSERT_TRUE(node.copy_in(fixture("dropfiles/edandd-DOOR.SYS"), "DOOR.SYS"));
    const std::string before = node.read("DOOR.SYS");
    set_up_menu(node);
    Session s(node);
    ASSERT_TRUE(at_main_screen(s, Side::Sysop));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 24, "John Stephenson of Kingston, Ont at 0 baud"))
        << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send_keys("Q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    EXPECT_EQ(s.caller_bytes(), "");
    EXPECT_EQ(node.read("DOOR.SYS"), before);
}

// ---- values the sysop set ---------------------------------------------------------------------

// A security of -3 reads as 0; the sysop's lock-out sets 0 and the BBS must get 0 back, not its
// own -3 (which would leave the caller able to log on again).
TEST(DropFileEndToEnd, LockOutIsWrittenWhereTheSecurityReadAsZero) {
    for (const char* security : {"-3", "none"}) {
        Node node;
        auto rows = door_sys_52("30");
        rows[14] = security;
        node.write_lf_lines("DOOR.SYS", rows);
        set_up_menu(node);
        Session s(node);
        ASSERT_TRUE(at_main_screen(s));
        ASSERT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "Security: 0")) << s.screen_dump(Side::Sysop);
        ASSERT_TRUE(s.send_keys(keys::alt('l')));
        EXPECT_EQ(s.wait_exit(), 2) << s.stderr_text();
        rows[14] = "0";
        EXPECT_EQ(node.read("DOOR.SYS"), crlf_lines(rows)) << security;
    }
}

// ---- numbers that fit their field ---------------------------------------------------------------

// A CHAIN.TXT screen width of 132 is 132 to a door on the kit (not held at 127), comes back as the
// BBS wrote it, and a width the door sets is written as that number.
TEST(DropFileEndToEnd, ChainTxtScreenWidthOf132) {
    struct Case {
        const char* width;
        std::vector<std::string> args;
        const char* shown;
        const char* back;
    } cases[] = {{"132", {}, "screen width 132", "132"},
                 {"80", {"132"}, "screen width 80", "132"},
                 {"255", {}, "screen width 255", "255"}};
    for (const auto& c : cases) {
        Node node;
        auto rows = chain_rows();
        rows[8] = c.width;
        node.write_lines("CHAIN.TXT", rows);
        SessionOptions o;
        o.program = test_program("caller_data");
        o.args = c.args;
        Session s(node, o);
        EXPECT_TRUE(s.wait_for_text(Side::Caller, c.shown)) << s.screen_dump(Side::Caller) << s.stderr_text();
        EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
        rows[8] = c.back;
        EXPECT_EQ(node.read("CHAIN.TXT"), crlf_lines(rows)) << c.width;
    }
}

// ---- bytes that must come back ------------------------------------------------------------------

// Every byte the call did not change comes back as it was, or the file is left alone with a report:
// a NUL inside a line, a UTF-8 byte-order mark before a full DOOR.SYS (read in full: ANSI, the
// minutes of line 19), more than 64 KB after the layout's last line, and EXITINFO.BBS texts whose
// length byte is above their room.
struct BytesCase {
    const char* label;
    const char* file;
    std::string bytes;
    std::string back;     // what the BBS finds after a short call
    const char* minutes;  // on the status line
    const char* report;   // on standard error, or nullptr
};

class BytesComeBack : public ::testing::TestWithParam<BytesCase> {};

TEST_P(BytesComeBack, AfterAShortCall) {
    const BytesCase& c = GetParam();
    Node node;
    node.write(c.file, c.bytes);
    if (std::string(c.file) == "EXITINFO.BBS")
        node.write_lf_lines("door.sys", door_sys_short("JOE CALLER", 33));
    set_up_menu(node);
    Session s(node);
    ASSERT_TRUE(at_main_screen(s));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, std::string("Time: ") + c.minutes + " mins"))
        << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    EXPECT_TRUE(node.read(c.file) == c.back) << c.label;
    if (c.report) {
        EXPECT_NE(s.stderr_text().find(c.report), std::string::npos) << s.stderr_text();
    }
}

std::vector<BytesCase> bytes_cases() {
    const std::string bom = "\xEF\xBB\xBF";
    auto with_nuls = door_sys_52("30");
    with_nuls[5] = std::string("Y\0x", 3);
    with_nuls[13] = std::string("SECRET\0\0", 8);
    with_nuls[22] = std::string(1, '\0');
    std::string long_tail;
    while (long_tail.size() <= 70 * 1024) long_tail += "; a note of the BBS's own\n";
    std::string record(476 + 1017, '\x11');
    record[435] = 40;  // minutes
    record[436] = 0;
    record[360] = 0x0E;  // ANSI
    for (const int text : {6, 170, 277, 303, 319, 332, 345, 351, 400, 409, 420, 426, 453, 459}) {
        record[text] = static_cast<char>(0xC8);  // a length of 200
    }
    for (const int text : {476 + 453, 476 + 489, 476 + 709}) record[text] = static_cast<char>(0xFF);
    return {
        {"nul_in_lines", "DOOR.SYS", lf_lines(with_nuls), crlf_lines(with_nuls), "30", nullptr},
        {"byte_order_mark", "DOOR.SYS", bom + lf_lines(door_sys_52("30")),
         bom + crlf_lines(door_sys_52("30")), "30", nullptr},
        {"more_than_64k_after", "DOOR.SYS", lf_lines(door_sys_52("30")) + long_tail,
         lf_lines(door_sys_52("30")) + long_tail, "30",
         "door.sys: could not be written back: File too large"},
        {"exitinfo_lengths", "EXITINFO.BBS", record, record, "40", nullptr},
    };
}

INSTANTIATE_TEST_SUITE_P(DropFiles, BytesComeBack, ::testing::ValuesIn(bytes_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
