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
    SessionOptions o;
    o.program = zm_binary();
    Session s(node, o);
    EXPECT_EQ(s.wait_exit(), 1) << s.stderr_text() << s.screen_dump(Side::Sysop);
    EXPECT_EQ(node.read(c.name), c.rewritten ? crlf_lines(c.rows) : lf_lines(c.rows));
    EXPECT_FALSE(s.caller_bytes().empty());  // a remote caller: the door talked on the line
}

INSTANTIATE_TEST_SUITE_P(EachLayout, Layouts, ::testing::ValuesIn(layouts()),
                         [](const auto& info) { return std::string(info.param.label); });

// The caller at the menu, with a board list for the door to show.
void set_up_menu(const Node& node) {
    node.write_config({{"Night Owl", "555-0101", "Springfield, IL", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"ONE.ZIP  a file"});
}

TEST(DropFileEndToEnd, DoorSysOf52LinesComesBackAsTheBbsWroteItAfterAShortCall) {
    Node node;
    const auto rows = door_sys_52("45");
    ASSERT_EQ(rows.size(), 52u);
    node.write_lf_lines("DOOR.SYS", rows);
    set_up_menu(node);
    SessionOptions o;
    o.program = zm_binary();
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Begin search"))
        << s.screen_dump(Side::Caller) << s.stderr_text();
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
// gone: the minutes line is the only one that changed.
TEST(DropFileEndToEnd, DoorSysOf52LinesGetsOnlyTheMinutesLeftAfterALongerCall) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
    Node node;
    const auto rows = door_sys_52("30");
    node.write_lf_lines("DOOR.SYS", rows);
    set_up_menu(node);
    SessionOptions o;
    o.program = zm_binary();
    o.faketime = "+0 x60";
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Begin search"))
        << s.screen_dump(Side::Caller) << s.stderr_text();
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
    expected[18] = std::to_string(left);
    EXPECT_EQ(node.read("DOOR.SYS"), crlf_lines(expected));
}

// A real 31-line DOOR.SYS whose line 1 reads COM4 without the colon: the full layout, so the
// caller is Frank Boyd at 19200 with 998 minutes, and the file goes back whole.
TEST(DropFileEndToEnd, DoorSysWithoutTheColonIsReadInFullAndWrittenBackWhole) {
    Node node;
    ASSERT_TRUE(node.copy_in(fixture("dropfiles/roo-DOOR.SYS"), "DOOR.SYS"));
    const auto rows = node.lines("DOOR.SYS");
    ASSERT_EQ(rows.size(), 31u);
    ASSERT_EQ(node.read("DOOR.SYS"), lf_lines(rows));
    set_up_menu(node);
    SessionOptions o;
    o.program = zm_binary();
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Begin search"))
        << s.screen_dump(Side::Caller) << s.stderr_text();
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
    SessionOptions o;
    o.program = zm_binary();
    Session s(node, o);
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
    SessionOptions o;
    o.program = zm_binary();
    Session s(node, o);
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
    SessionOptions o;
    o.program = zm_binary();
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Begin search"))
        << s.screen_dump(Side::Caller) << s.stderr_text();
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
    o.program = zm_binary();
    o.faketime = "+0 x60";
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Begin search"))
        << s.screen_dump(Side::Caller) << s.stderr_text();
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
    o.program = zm_binary();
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

}  // namespace
