// The kernel pass end to end: keys typed ahead, the sysop's keys that end the call, the caller's
// hang-up, and the inactivity and time limits under a faster clock, on both screens, in a test
// door and in the door at its menu.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e_harness.h"

namespace testing_support {
namespace {

const char kWarning[] = "Inactivity timeout in 5 seconds...";
const char kSleeping[] = "User sleeping at keyboard, inactivity timeout...";
const char kTimeUp[] = "Sorry, you have used up your time for today...";

SessionOptions echo_door(std::string faketime = "") {
    SessionOptions options;
    options.program = test_program("kit_echo");
    // A sanitizer build's runtime would refuse to start after the preloaded libfaketime.
    if (!faketime.empty()) options.env.push_back({"ASAN_OPTIONS", "verify_asan_link_order=0"});
    options.faketime = std::move(faketime);
    options.env.push_back({"KIT_ECHO_HOLD_LINE", "1"});
    return options;
}

// A node whose short door.sys gives the caller the minutes.
void write_drop_file(const Node& node, int minutes) {
    node.write_lines("door.sys", door_sys_short("ANN SMITH", minutes));
}

TEST(KernelE2e, KeysTypedAheadArriveInOrder) {
    Node node;
    write_drop_file(node, 60);
    Session s(node, echo_door());
    ASSERT_TRUE(s.send("abcdefgh"));  // before the door is ready
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "ready"));
    ASSERT_TRUE(s.send("ijk"));
    EXPECT_TRUE(s.wait_for_bytes("[a][b][c][d][e][f][g][h][i][j][k]")) << s.caller_bytes();
    EXPECT_TRUE(s.wait_for_text(Side::Sysop, "[a][b][c][d][e][f][g][h][i][j][k]"));
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(KernelE2e, SysopKeysEndTheCallWithTheirErrorlevelAndHangUp) {
    struct Case {
        char letter;
        int errorlevel;
        bool hangs_up;
    };
    for (const Case& c : {Case{'h', 2, true}, Case{'l', 2, true}, Case{'d', 5, false}}) {
        SCOPED_TRACE(c.letter);
        Node node;
        write_drop_file(node, 60);
        Session s(node, echo_door());
        ASSERT_TRUE(s.wait_for_text(Side::Sysop, "ready"));
        ASSERT_TRUE(s.send_keys(keys::alt(c.letter)));
        EXPECT_EQ(s.wait_exit(), c.errorlevel);
        // A second process still holds the door's end of the line, so the line is closed for the
        // caller only when the door hung up.
        EXPECT_EQ(s.send("x"), !c.hangs_up);
    }
}

TEST(KernelE2e, SysopSeesTheStatusLineTheHelpLineAndTheKeyboardSwitch) {
    Node node;
    write_drop_file(node, 60);
    Session s(node, echo_door());
    ASSERT_TRUE(s.wait_for_text(Side::Sysop, "ready"));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 24, "Ann Smith of"));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "Security:"));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "60 mins"));

    ASSERT_TRUE(s.send_keys(keys::kF9));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 24, "Alt: [C]hat [H]angup [L]ockout"));
    // A kit program that does not name itself: its file name.
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "  kit_echo  Sysop keys: F1 leaves this help."));
    ASSERT_TRUE(s.send_keys(keys::kF1));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "Security:"));

    // With the caller's keyboard off, what the caller types is dropped; the sysop's keys are not.
    ASSERT_TRUE(s.send_keys(keys::alt('k')));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 24, "[Keyboard]"));
    ASSERT_TRUE(s.send("c"));
    ASSERT_TRUE(s.send_keys("s"));
    EXPECT_TRUE(s.wait_for_bytes("[s]"));
    ASSERT_TRUE(s.send_keys(keys::alt('k')));
    ASSERT_TRUE(s.wait_for_screen(Side::Sysop, [](const Screen& screen) {
        return screen.row_text(24).find("[Keyboard]") == std::string::npos;
    }));
    ASSERT_TRUE(s.send("t"));
    EXPECT_TRUE(s.wait_for_bytes("[s][t]")) << s.caller_bytes();
    EXPECT_EQ(s.caller_bytes().find("[c]"), std::string::npos);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(KernelE2e, CallersHangUpEndsWithErrorlevelOneAndTheDropFileWrittenBack) {
    Node node;
    write_drop_file(node, 60);
    Session s(node, echo_door());
    ASSERT_TRUE(s.wait_for_text(Side::Sysop, "ready"));
    ASSERT_TRUE(s.send_keys(keys::kUp));  // the sysop gives a minute more
    ASSERT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "61 mins"));
    s.hang_up();
    EXPECT_EQ(s.wait_exit(), 1);
    const auto lines = node.lines("door.sys");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "61");
}

TEST(KernelE2e, TheBbsEndingTheDoorCountsAsCarrierLoss) {
    Node node;
    write_drop_file(node, 60);
    Session s(node, echo_door());
    ASSERT_TRUE(s.wait_for_text(Side::Sysop, "ready"));
    ASSERT_TRUE(s.send_keys(keys::kDown));  // a minute less
    ASSERT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "59 mins"));
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(), 1);
    const auto lines = node.lines("door.sys");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "59");
}

// Both screens keep what was shown: the caller's terminal, and the sysop's screen left in view
// by the door when it ends.
void expect_on_both_screens(Session& s, const std::string& text) {
    for (Side side : {Side::Caller, Side::Sysop}) {
        EXPECT_TRUE(s.wait_for_text(side, text, std::chrono::seconds(1))) << text << "\n"
                                                                          << s.screen_dump(side);
    }
}

TEST(KernelE2e, InactivityWarnsThenEndsTheCall) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
    Node node;
    write_drop_file(node, 60);
    Session s(node, echo_door("+0 x40"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "ready"));
    EXPECT_TRUE(s.wait_for_text(Side::Sysop, kWarning, std::chrono::seconds(30)));
    EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 4);
    expect_on_both_screens(s, kWarning);
    expect_on_both_screens(s, kSleeping);
    EXPECT_FALSE(s.send("x"));  // hung up
}

TEST(KernelE2e, MinuteWarningsThenTimeUp) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
    Node node;
    write_drop_file(node, 3);
    Session s(node, echo_door("+0 x60"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "ready"));
    EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 3);
    for (int left : {2, 1, 0})
        expect_on_both_screens(s, "Warning, only " + std::to_string(left) + " minute(s) remaining today...");
    expect_on_both_screens(s, kTimeUp);
    EXPECT_TRUE(s.send("x"));  // no hang-up
    const auto lines = node.lines("door.sys");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "0");
}

// The search door names itself: its own notice on the help line's second row.
TEST(KernelE2e, SearchDoorsHelpLineShowsItsNotice) {
    Node node;
    write_drop_file(node, 60);
    node.write_config({{"Night Owl", "555-0101", "Springfield, IL", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"ONE.ZIP  a file"});
    SessionOptions options;
    Session s(node, options);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Begin search")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send_keys(keys::kF9));
    EXPECT_TRUE(s.wait_for_row_text(
        Side::Sysop, 25, "  ZELKO - MARVA 3.01  File-list search door. Sysop keys: F1 leaves this help."))
        << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("q"));
    EXPECT_EQ(s.wait_exit(), 0);
}

// A caller idling at the door's menu: while nothing is typed the status line's time field counts
// the minutes down, and the 200-second inactivity limit ends the call when the minutes say it
// should: the warning comes with 57 minutes left, after the third minute and before the fourth.
TEST(KernelE2e, CallerIdlingAtTheMenuIsTimedOutWhileTheStatusLineCountsTheMinutes) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
    Node node;
    write_drop_file(node, 60);
    node.write_config({{"Night Owl", "555-0101", "Springfield, IL", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"ONE.ZIP  a file"});
    SessionOptions options;
    options.faketime = "+0 x40";
    options.env.push_back({"ASAN_OPTIONS", "verify_asan_link_order=0"});
    Session s(node, options);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Begin search"))
        << s.screen_dump(Side::Caller) << s.stderr_text();
    for (int left : {60, 59, 58, 57}) {
        const std::string field = "Time: " + std::to_string(left) + " mins";
        EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, field, std::chrono::seconds(20)))
            << field << "\n"
            << s.screen_dump(Side::Sysop);
    }
    EXPECT_TRUE(s.wait_for_screen(
        Side::Sysop,
        [](const Screen& screen) {
            return screen.contains(kWarning) &&
                   screen.row_text(25).find("Time: 57 mins") != std::string::npos;
        },
        std::chrono::seconds(20)))
        << s.screen_dump(Side::Sysop);
    EXPECT_EQ(s.wait_exit(std::chrono::seconds(20)), 4);
    EXPECT_TRUE(s.wait_for_bytes(kSleeping)) << s.caller_bytes();
    EXPECT_FALSE(s.send("x"));  // hung up
    const auto lines = node.lines("door.sys");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "57");
}

}  // namespace
}  // namespace testing_support
