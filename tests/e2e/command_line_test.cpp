// What zm and zm-attach answer on the command line: --version and --help on standard output with
// exit code 0, starting nothing and writing nothing; any other argument leaves the door as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "case_name.h"
#include "e2e_harness.h"

namespace testing_support {
namespace {

void set_up_node(const Node& node) {
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60));
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"ZM.ZIP  1024  01-02-94  a door"});
}

bool sysop_screen_blank(const Session& s) {
    for (int row = 1; row <= 25; ++row) {
        if (!s.row_text(Side::Sysop, row).empty()) return false;
    }
    return true;
}

struct AnswerCase {
    const char* name;
    const char* program;  // "zm" or "zm-attach"
    std::vector<std::string> args;
    std::vector<std::string> texts;  // each must be in what is printed
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, OnStandardOutputStartingNothingAndWritingNothing) {
    const AnswerCase& c = GetParam();
    Node node;
    set_up_node(node);
    const auto before = node.snapshot();
    SessionOptions o;
    o.program = std::string(c.program) == "zm" ? zm_binary() : std::string(ZM_BIN_DIR) + "/" + c.program;
    o.args = c.args;
    Session s(node, o);
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    for (const auto& text : c.texts) EXPECT_NE(s.stdout_text().find(text), std::string::npos) << text;
    EXPECT_EQ(s.stderr_text(), "");
    EXPECT_EQ(s.caller_bytes(), "");  // nothing sent on the caller's line
    EXPECT_TRUE(sysop_screen_blank(s)) << s.screen_dump(Side::Sysop);
    EXPECT_EQ(node.snapshot(), before);  // no drop file rewritten, no ZMERROR.DAT
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Answers,
    ::testing::Values(
        AnswerCase{"zm version", "zm", {"--version"}, {"Zelko - Marva 3.01\n"}},
        AnswerCase{"zm help",
                   "zm",
                   {"--help"},
                   {"usage: zm", "zm3.cfg", "DORINFO1.DEF", "ZMERROR.DAT", "DOOR_LINE", "DOOR_CONSOLE",
                    "DOOR_DROP_DIR", "DOOR_DRIVE_x", "Errorlevels", "90 91 92", "man zm"}},
        AnswerCase{"zm attach help", "zm-attach", {"--help"}, {"usage: zm-attach PATH", "Ctrl-]"}},
        AnswerCase{"zm attach version", "zm-attach", {"--version"}, {"3.01\n"}}),
    [](const auto& info) { return case_name(info.param.name); });

TEST(CommandLine, VersionIsOneLine) {
    Node node;
    SessionOptions o;
    o.args = {"--version"};
    Session s(node, o);
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.stdout_text(), "Zelko - Marva 3.01\n");
}

// Command lines BBS packages build (a node number, a drop-file path, an unknown option) start
// the door as if there were none.
TEST(CommandLine, OtherArgumentsAreIgnored) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"1"}, {"-N", "2", "/bbs/node2/DOOR.SYS"}, {"--helpme"}, {"1", "--help"}}) {
        Node node;
        set_up_node(node);
        SessionOptions o;
        o.args = args;
        Session s(node, o);
        EXPECT_TRUE(s.wait_for_text(Side::Caller, "START")) << args[0] << s.screen_dump(Side::Caller);
        s.hang_up();
        EXPECT_EQ(s.wait_exit(), 1) << args[0];
    }
}

TEST(CommandLine, AttachWithoutASocketShowsItsUsageOnStandardError) {
    Node node;
    SessionOptions o;
    o.program = std::string(ZM_BIN_DIR) + "/zm-attach";
    Session s(node, o);
    EXPECT_EQ(s.wait_exit(), 2);
    EXPECT_EQ(s.stdout_text(), "");
    EXPECT_NE(s.stderr_text().find("usage: zm-attach PATH"), std::string::npos);
}

}  // namespace
}  // namespace testing_support
