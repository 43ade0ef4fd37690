// Standard error that is the caller's line: a BBS that gives the door one pseudo-terminal for
// standard input, output and error, or its socket as all three. The door's local-only lines
// ("MS-DOS Error: ...") never reach the caller's screen; the sysop's console shows them, and
// ZMERROR.DAT gets its line.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "e2e_harness.h"

namespace testing_support {
namespace {

struct StderrCase {
    const char* name;
    Line line;
};

std::string stderr_case_name(const ::testing::TestParamInfo<StderrCase>& info) {
    return case_name(info.param.name);
}

class StderrIsTheCallersLine : public ::testing::TestWithParam<StderrCase> {};

TEST_P(StderrIsTheCallersLine, AListThatDoesNotOpenShowsTheCallerNoDiagnostic) {
    Node node;
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60));
    node.write_config({{"Board 1", "555-0101", "Town 1", "LISTS\\MISSING.BBS"},
                       {"Board 2", "555-0102", "Town 2", "LISTS\\B2.BBS"}});
    node.write_lines("LISTS/B2.BBS", {"TOOL.ZIP      1024  01-02-94  found on board two"});
    SessionOptions o;
    o.line = GetParam().line;
    o.stderr_on_line = true;
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "START")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send("s"));
    ASSERT_TRUE(s.wait_for_row_text(Side::Caller, 4, "ENTER SEARCH STRING:")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send("tool\r"));
    // The sysop's console shows the system's reason while the door shows its own message.
    EXPECT_TRUE(s.wait_for_text(Side::Sysop, "MS-DOS Error: No such file or directory"))
        << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.wait_for_row_text(Side::Caller, 11, "TOOL.ZIP")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "SEARCH COMPLETED")) << s.screen_dump(Side::Caller);
    EXPECT_NE(s.caller_bytes().find("\aERROR: I could not open LISTS\\MISSING.BBS"), std::string::npos);
    EXPECT_EQ(s.caller_bytes().find("MS-DOS Error"), std::string::npos) << s.screen_dump(Side::Caller);
    EXPECT_EQ(node.lines("ZMERROR.DAT").size(), 1u);
    ASSERT_TRUE(s.send(" q"));
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.caller_bytes().find("MS-DOS Error"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lines, StderrIsTheCallersLine,
                         ::testing::Values(StderrCase{"stdio on one pseudo-terminal", Line::StdioPty},
                                           StderrCase{"stdio on one socket", Line::Stdio},
                                           StderrCase{"inherited socket", Line::Socket},
                                           StderrCase{"terminal device", Line::Pty}),
                         stderr_case_name);

// A node whose zm3.cfg is missing ends at once: the caller sees the door's message, not the
// system's reason after it.
TEST(StderrIsTheCallersTerminal, MissingConfigurationShowsTheCallerNoDiagnostic) {
    Node node;
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60));
    SessionOptions o;
    o.line = Line::StdioPty;
    o.stderr_on_line = true;
    Session s(node, o);
    EXPECT_TRUE(s.wait_for_text(Side::Sysop, "MS-DOS Error: No such file or directory"))
        << s.screen_dump(Side::Sysop);
    EXPECT_EQ(s.wait_exit(), 1);
    EXPECT_NE(s.caller_bytes().find("ERROR: I could not open output configuration file"), std::string::npos)
        << s.caller_bytes();
    EXPECT_EQ(s.caller_bytes().find("MS-DOS Error"), std::string::npos) << s.screen_dump(Side::Caller);
    EXPECT_EQ(node.lines("ZMERROR.DAT").size(), 1u);
}

}  // namespace
}  // namespace testing_support
