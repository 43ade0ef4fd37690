// The door in a node directory with each drop-file layout: the errorlevel it ends with, the drop
// file it leaves for the BBS, and the start-up failures shown to the sysop only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_harness.h"

using namespace testing_support;

namespace {

std::string crlf(const std::vector<std::string>& rows) {
    std::string text;
    for (const auto& row : rows) text += row + "\r\n";
    return text;
}

struct LayoutCase {
    const char* label;
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::string> expected;  // empty: the file is left as it was
};

std::vector<std::string> chain_rows(const char* seconds, const char* speed) {
    return {"12", "HANDLE", "JOE USER", "CALL", "k0", "F",     "k1", "01/02/03", "80",  "24",
            "30", "1",      "0",        "1",    "1",  seconds, "k3", "k4",       "k5",  speed,
            "1",  "k6",     "PW",       "k2",   "k7", "k8",    "k9", "k10",      "k11", "k12"};
}

std::vector<std::string> sfdoors_rows(const char* name, const char* minutes) {
    return {"7",  name, "PASSWORD", "k0",  "38400", "1",     minutes, "k13", "k14",      "TRUE",      "20",
            "3",  "4",  "k1",       "k2",  "k3",    "FALSE", "k4",    "k5",  "k6",       "TRUE",      "k7",
            "k8", "k9", "k10",      "k11", "k12",   "100",   "200",   "300", "555-1234", "Dallas, Tx"};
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
    auto chain_expected = chain_rows("    2700.00", "38400");
    chain_expected[1] = "Handle";
    chain_expected[2] = "Joe User";
    chain_expected[3] = "Call";
    chain_expected[22] = "Pw";
    auto sf_expected = sfdoors_rows("Jane Roe", "25");
    sf_expected[2] = "Password";
    return {
        {"dorinfo", "DORINFO1.DEF", dorinfo("JOE", "CALLER", 40), {}},
        {"chain", "CHAIN.TXT", chain_rows("2700", "38400"), chain_expected},
        {"sfdoors", "sfdoors.dat", sfdoors_rows("JANE ROE", "25"), sf_expected},
        {"doorsys_short",
         "Door.Sys",
         door_sys_short("JOE CALLER", 33),
         {"Joe Caller", "1", "38400", "33", "G"}},
        {"callinfo", "CALLINFO.BBS", callinfo_rows(), {}},
    };
}

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

// Without zm3.cfg the door ends at once with errorlevel 1, through the kit's shutdown.
TEST_P(Layouts, DoorEndsWithItsErrorlevelAndLeavesTheDropFileTheBbsExpects) {
    const LayoutCase& c = GetParam();
    Node node;
    node.write_lines(c.name, c.rows);
    SessionOptions o;
    o.program = zm_binary();
    Session s(node, o);
    EXPECT_EQ(s.wait_exit(), 1) << s.stderr_text() << s.screen_dump(Side::Sysop);
    EXPECT_EQ(node.read(c.name), crlf(c.expected.empty() ? c.rows : c.expected));
    EXPECT_FALSE(s.caller_bytes().empty());  // a remote caller: the door talked on the line
}

INSTANTIATE_TEST_SUITE_P(EachLayout, Layouts, ::testing::ValuesIn(layouts()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DropFileEndToEnd, FullDoorSysOf52LinesComesBackWith29) {
    Node node;
    ASSERT_TRUE(node.copy_in(fixture("dropfiles/cycon-DOOR.SYS"), "DOOR.SYS"));
    SessionOptions o;
    o.program = zm_binary();
    Session s(node, o);
    EXPECT_EQ(s.wait_exit(), 1) << s.stderr_text();
    const auto rows = node.lines("DOOR.SYS");
    ASSERT_EQ(rows.size(), 29u);
    EXPECT_EQ(rows[0], "COM0:");
    EXPECT_EQ(rows[9], "Corporal Clegg");
    EXPECT_EQ(rows[18], "32756");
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
    EXPECT_EQ(node.read("door.sys"), crlf(door_sys_short("JOE CALLER", 33)));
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
        node.write_lines("door.sys", door_sys_short("JOE CALLER", 20));
        SessionOptions o;
        o.program = test_program("exit_door");
        o.args = {c.errorlevel};
        Session s(node, o);
        EXPECT_EQ(s.wait_exit(), c.code) << c.errorlevel << s.stderr_text();
        EXPECT_EQ(node.read("door.sys"), crlf({"Joe Caller", "1", "38400", "20", "G"})) << c.errorlevel;
    }
}

// 99999 is how many BBSes write "unlimited": the caller gets the most minutes the kit can count,
// not a negative number that would end the call as out of time.
TEST(DropFileEndToEnd, UnlimitedMinutesKeepTheCallerOn) {
    Node node;
    node.write_lines("door.sys", {"JOHN DOE", "1", "38400", "99999", "G"});
    node.write_config({{"Night Owl", "555-0101", "Springfield, IL", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"ONE.ZIP  a file"});
    SessionOptions o;
    o.program = zm_binary();
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Begin search"))
        << s.screen_dump(Side::Caller) << s.stderr_text();
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "32767 mins")) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    EXPECT_EQ(node.lines("door.sys"), (std::vector<std::string>{"John Doe", "1", "38400", "32767", "G"}));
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
        EXPECT_EQ(node.read(c.file), crlf({"JOE CALLER", "1", "38400"}));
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
