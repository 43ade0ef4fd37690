// The example doors for door authors (examples/kit), run as a BBS runs them: a door.sys in the
// node, the caller on a socket pair, the sysop's console on a pseudo-terminal, both screens read
// back through the terminal emulator.
#include <gtest/gtest.h>

#include <string>

#include "e2e_harness.h"

namespace testing_support {
namespace {

SessionOptions example(const std::string& name, std::string faketime = "") {
    SessionOptions options;
    options.program = test_program("example_" + name);
    options.faketime = std::move(faketime);
    return options;
}

// The attribute of the first character of text on the screen, or -1.
int attribute_at(const Screen& screen, const std::string& text) {
    const int row = screen.find_row(text);
    if (row == 0) return -1;
    return screen.cell(row, static_cast<int>(screen.row_text(row).find(text)) + 1).attribute();
}

TEST(ExampleDoors, HelloGreetsInColourTakesAKeyAndGivesMinutesBack) {
    Node node;
    node.write_lines("door.sys", door_sys_short("ANN SMITH", 42));
    Session s(node, example("hello"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Press any key"));

    // Both screens: the greeting from row 2, column 10 (a blank, then the text), bright white on
    // blue; the minutes in yellow.
    for (Side side : {Side::Caller, Side::Sysop}) {
        EXPECT_TRUE(s.wait_for_screen(side, [](const Screen& screen) {
            return screen.row_text(2).find(" Hello, Ann Smith!") == 9 &&
                   screen.cell(2, 10).attribute() == 0x1F &&
                   attribute_at(screen, "Hello, Ann Smith!") == 0x1F &&
                   attribute_at(screen, "You have 42 minutes left today.") == 0x0E;
        })) << s.screen_dump(side);
    }
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 24, "Ann Smith")) << s.screen_dump(Side::Sysop);

    ASSERT_TRUE(s.send("k"));
    EXPECT_TRUE(s.wait_for_text(Side::Caller, "You pressed k. Here are 5 more minutes. Goodbye!"));
    EXPECT_EQ(s.wait_exit(), 20);
    const auto lines = node.lines("door.sys");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "47") << "the before-exit routine's minutes are not in the drop file";
}

TEST(ExampleDoors, PageAnsweredBySysopEndsWithThanks) {
    Node node;
    node.write_lines("door.sys", door_sys_short("ANN SMITH", 60));
    Session s(node, example("page"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Why would you like to chat?"));
    ASSERT_TRUE(s.send("a question\r"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Paging Sysop for Chat."));
    ASSERT_TRUE(s.send_keys(keys::alt('c')));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Sysop breaking in for chat..."));
    ASSERT_TRUE(s.send_keys("hello\r"));
    // The door's colours: the sysop's text in bright cyan.
    EXPECT_TRUE(s.wait_for_screen(Side::Caller, [](const Screen& screen) {
        return attribute_at(screen, "hello") == 0x0B;
    })) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send_keys(keys::alt('c')));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Thanks for chatting."));
    ASSERT_TRUE(s.send("x"));
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.caller_bytes().find("No response."), std::string::npos);
}

TEST(ExampleDoors, PageUnansweredTellsTheCallerTheSysopWillSee) {
    Node node;
    node.write_lines("door.sys", door_sys_short("ANN SMITH", 60));
    // Twenty one-second rings, run at a faster clock when libfaketime is there.
    Session s(node, example("page", faketime_library().empty() ? "" : "+0 x20"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Why would you like to chat?"));
    ASSERT_TRUE(s.send("a question\r"));
    ASSERT_TRUE(
        s.wait_for_text(Side::Caller, "The sysop will see that you paged.", std::chrono::seconds(30)));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "[Want-Chat]")) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("x"));
    EXPECT_EQ(s.wait_exit(), 0);
}

}  // namespace
}  // namespace testing_support
