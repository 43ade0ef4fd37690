// Paging and chat end to end: the caller on the line, the sysop on the console's terminal, both
// screens read back, and the page's rings and the minutes under a faster clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e_harness.h"

namespace testing_support {
namespace {

constexpr int kSysopColour = 0x0C;   // od_chat_color1 after start-up
constexpr int kCallerColour = 0x0F;  // od_chat_color2
const char kBreakIn[] = "Sysop breaking in for chat...";
const char kEnded[] = "Chat mode ended...";

SessionOptions page_door(const std::string& rings, std::string faketime = "") {
    SessionOptions options;
    options.program = test_program("pagedoor");
    options.args = {rings};
    options.faketime = std::move(faketime);
    return options;
}

void write_drop_file(const Node& node, int minutes = 60) {
    node.write_lines("door.sys", door_sys_short("ANN SMITH", minutes));
}

// The attribute of the first character of text where the screen shows it, or -1.
int attribute_of(const Screen& screen, const std::string& text) {
    const int row = screen.find_row(text);
    if (row == 0) return -1;
    const size_t at = screen.row_text(row).find(text);  // the door's rows here are plain ASCII
    return screen.cell(row, static_cast<int>(at) + 1).attribute();
}

// Waits until both screens show text in the attribute.
bool both_show(Session& s, const std::string& text, int attribute) {
    return s.wait_for_screens([&](const Screen& caller, const Screen& sysop) {
        return attribute_of(caller, text) == attribute && attribute_of(sysop, text) == attribute;
    });
}

// Starts the page door with no rings and brings it to its key wait, ready for the sysop.
void start_idle_door(Session& s) {
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Why would you like to chat?"));
    ASSERT_TRUE(s.send("x\r"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Page returned."));
}

int minutes_shown(Session& s) {
    const std::string row = s.row_text(Side::Sysop, 25);
    size_t end = row.find(" mins");
    if (end == std::string::npos) return -1;
    size_t start = end;
    while (start > 0 && row[start - 1] >= '0' && row[start - 1] <= '9') --start;
    return start < end ? std::stoi(row.substr(start, end - start)) : -1;
}

TEST(ChatE2e, BothSidesTypeInTheirColoursOnBothScreens) {
    Node node;
    write_drop_file(node);
    Session s(node, page_door("0"));
    start_idle_door(s);

    ASSERT_TRUE(s.send_keys(keys::alt('c')));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, kBreakIn));
    ASSERT_TRUE(s.send("hello sysop"));
    EXPECT_TRUE(both_show(s, "hello sysop", kCallerColour)) << s.screen_dump(Side::Caller);
    // Each side waits for the other's line to be shown before typing: keys of both sides taken
    // in one kernel pass are shown in the colour of the side that typed last.
    ASSERT_TRUE(s.send("\r"));
    ASSERT_TRUE(s.wait_for_bytes("hello sysop\n\r"));
    ASSERT_TRUE(s.send_keys("hi caller\r"));
    EXPECT_TRUE(both_show(s, "hi caller", kSysopColour)) << s.screen_dump(Side::Sysop);

    // Escape from the caller is ignored; chat goes on.
    ASSERT_TRUE(s.wait_for_bytes("hi caller\n\r"));
    ASSERT_TRUE(s.send("\x1b"));
    ASSERT_TRUE(s.send("still here"));
    EXPECT_TRUE(both_show(s, "still here", kCallerColour)) << s.screen_dump(Side::Caller);
    EXPECT_FALSE(s.wait_for_text(Side::Caller, kEnded, std::chrono::milliseconds(200)));

    // Escape from the sysop ends it.
    ASSERT_TRUE(s.send_keys(keys::kEscape));
    EXPECT_TRUE(both_show(s, kEnded, kSysopColour)) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(ChatE2e, WordWrapMovesTheLastWordToTheNextLine) {
    Node node;
    write_drop_file(node);
    Session s(node, page_door("0"));
    start_idle_door(s);
    ASSERT_TRUE(s.send_keys(keys::alt('c')));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, kBreakIn));

    // The 76th character ends a 5-character word. The caller types in short bursts: the input
    // buffer holds 63 characters.
    const std::string first(70, 'a');
    const std::string typed = first + " wrap1 next";
    for (size_t at = 0; at < typed.size(); at += 10) {
        ASSERT_TRUE(s.send(typed.substr(at, 10)));
        ASSERT_TRUE(s.wait_for_bytes(typed.substr(0, std::min(at + 10, first.size()))));
    }
    for (Side side : {Side::Caller, Side::Sysop}) {
        EXPECT_TRUE(s.wait_for_screen(side, [&](const Screen& screen) {
            const int row = screen.find_row(first);
            return row != 0 && screen.row_text(row) == first && screen.row_text(row + 1) == "wrap1 next";
        })) << s.screen_dump(side);
    }
    ASSERT_TRUE(s.send_keys(keys::kEscape));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, kEnded));
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(ChatE2e, MinutesLeftStayWhileTheSysopChats) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
    Node node;
    write_drop_file(node, 60);
    Session s(node, page_door("0", "+0 x100"));
    start_idle_door(s);
    ASSERT_TRUE(s.send_keys(keys::alt('c')));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, kBreakIn));
    ASSERT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "mins"));
    const int at_start = minutes_shown(s);
    ASSERT_GT(at_start, 50);
    // Nobody types: more than three minutes of chat pass before the inactivity warning, and the
    // time-out then ends the call.
    EXPECT_TRUE(
        s.wait_for_text(Side::Caller, "Inactivity timeout in 5 seconds...", std::chrono::seconds(20)));
    EXPECT_EQ(s.wait_exit(std::chrono::seconds(20)), 4);
    const auto lines = node.lines("door.sys");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_GE(std::stoi(lines[3]), at_start - 1) << "chat time was charged";
}

TEST(PageE2e, AnsweredPageReturnsWithoutNoResponse) {
    Node node;
    write_drop_file(node);
    Session s(node, page_door("15"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Why would you like to chat?"));
    EXPECT_TRUE(s.wait_for_text(Side::Caller, "[\u2500\u2500\u2500\u2500\u2500"));
    ASSERT_TRUE(s.send("need help\r"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Paging Sysop for Chat."));
    ASSERT_TRUE(s.send_keys(keys::alt('c')));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, kBreakIn));
    ASSERT_TRUE(s.send_keys(keys::kEscape));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Page returned."));
    EXPECT_EQ(s.caller_bytes().find(" No response."), std::string::npos);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(PageE2e, UnansweredPageRingsItsLengthAndLeavesWantChat) {
    Node node;
    write_drop_file(node);
    Session s(node, page_door("3", faketime_library().empty() ? "" : "+0 x10"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Why would you like to chat?"));
    ASSERT_TRUE(s.send("need help\r"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Page returned.", std::chrono::seconds(20)));
    const std::string bytes = s.caller_bytes();
    const size_t paging = bytes.find("Paging Sysop for Chat.");
    ASSERT_NE(paging, std::string::npos);
    const std::string after = bytes.substr(paging);
    size_t rings = 0;
    for (size_t at = after.find("\a."); at != std::string::npos; at = after.find("\a.", at + 2)) ++rings;
    EXPECT_EQ(rings, 3u);
    EXPECT_NE(after.find(".\a.\a. No response.\n\r\n\r"), std::string::npos);
    EXPECT_TRUE(s.wait_for_screen(Side::Sysop, [](const Screen& screen) {
        return screen.row_text(25).find("[Want-Chat]") != std::string::npos;
    })) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0);
}

}  // namespace
}  // namespace testing_support
