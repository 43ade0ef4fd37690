// Paging the sysop and the sysop's chat: what the caller's line shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_line.h"
#include "fake_platform.h"
#include "kit/od_door.h"
#include "kit_fixture.h"
#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/console.h"
#include "platform/serial.h"
#include "remote_call_fixture.h"

namespace {

using testing_support::FakeLineState;

class PageTest : public testing_support::RemoteCallTest {
  protected:
    // Keys that wait in the input buffer, as if typed before the call.
    void typed(const std::string& keys) {
        for (char c : keys) kit::add_to_buffer(c);
    }

    // Returns a copy of everything sent since line_->sent was last cleared. It does not clear it,
    // so a test that makes several runs must do that between them.
    std::string sent() {
        platform::serial::status(0);
        return line_->sent;
    }
};

TEST_F(PageTest, NotAvailableWaitsForAKeyAndRingsNothing) {
    od_control.od_okaytopage = 0;
    od_control.caller_wantchat = 0;
    typed("x");
    od_page();
    EXPECT_EQ(sent(),
              "\x0c\n\rI'm afraid the sysop is not available at this time.\n\r"
              "Press any key to continue...\n\r\n\r");
    EXPECT_EQ(kit::kit.b_head, kit::kit.b_tail) << "the key was taken";
    EXPECT_EQ(od_control.caller_wantchat, 0);
}

TEST_F(PageTest, EmptyReasonEndsThePageAtOnce) {
    const std::string question = "                          Why would you like to chat?\n\r";
    struct Case {
        int ansi;
        std::string clear;
        std::string frame;
    } cases[] = {
        {0, "\x0c", "[" + std::string(77, '-') + "]\n\r "},
        {1, "\x0c\x1b[2J\x1b[H", "\x1b[37m[" + std::string(77, '\xC4') + "]\n\r "},
    };
    for (const auto& c : cases) {
        line_->sent.clear();
        od_control.caller_ansi = static_cast<int8_t>(c.ansi);
        kit::kit.cur_attrib = 0x0C;
        od_control.caller_wantchat = 0;
        typed("\r");
        od_page();
        EXPECT_EQ(sent(), c.clear + question + c.frame + "\n\r") << "ansi " << c.ansi;
        EXPECT_EQ(od_control.caller_wantchat, 0);
        EXPECT_EQ(kit::kit.chatted, 0);
    }
}

constexpr uint16_t kChatKey = 0x2E00;  // Alt-C
// A BIOS key word: the scan code 0x01 in the high byte, the character 27 in the low byte.
constexpr uint16_t kLocalEscape = 0x011B;
constexpr uint16_t kPause = 0x3F00;  // F5, a hot key of the door: takes a kernel pass, nothing else

// The sysop's local key for a character.
uint16_t local(char c) {
    // Each character gets the same scan code, so 'h' is 0x1E68; the tests depend on the low byte
    // alone. Without the cast a negative char such as '\xE9' would fill the high byte with ones.
    return static_cast<uint16_t>(0x1E00 | static_cast<uint8_t>(c));
}

class ChatTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        od_control.key_chat = kChatKey;
        // With no texts around chat, what the caller is sent is just the typing itself.
        od_control.od_before_chat = nullptr;
        od_control.od_after_chat = nullptr;
        od_control.od_num_keys = 1;
        // Registers kPause as the door's one hot key, so that a kernel pass takes it and chat does
        // not see it as typing.
        od_control.od_hot_key[0] = static_cast<int16_t>(kPause);
    }

    // The sysop presses the chat key, types the keys and ends chat with Escape; returns what the
    // caller was sent during the chat. Every output of chat runs kernel passes that take local
    // keys, so the sysop "types" slowly: each key is followed by hot keys, which only take a
    // pass, and Escape comes once everything typed has been shown.
    std::string sysop_chats(const std::vector<uint16_t>& keys) {
        line_->sent.clear();
        platform::console::push_key(kChatKey);
        for (uint16_t k : keys) {
            platform::console::push_key(k);
            for (int i = 0; i < 6; ++i) platform::console::push_key(kPause);
        }
        for (int i = 0; i < 20; ++i) platform::console::push_key(kPause);
        platform::console::push_key(kLocalEscape);
        od_kernal();
        EXPECT_EQ(kit::kit.in_chat, 0);
        EXPECT_EQ(platform::conio::bioskey(1), 0) << "chat ended before everything typed was shown";
        return sent();
    }
    std::string sysop_chats(const std::string& text) {
        std::vector<uint16_t> keys;
        for (char c : text) keys.push_back(local(c));
        return sysop_chats(keys);
    }
};

// The 76th character in a line forces the wrap. A word of up to 69 characters is erased with
// backspaces and blanks and sent again on the next line; one of 70 or more stays and is broken
// there. In the first case 70 x, a blank and "hello" make 76, so "hello" moves down and leaves the
// column at 5; the 71st blank after it is then the 76th character and wraps again. A blank in that
// place has no word to move, so just the line end is sent.
TEST_F(ChatTest, WordWrapAtTheSeventySixthCharacter) {
    const std::string x70(70, 'x');
    struct Case {
        const char* name;
        std::string typed;
        std::string shown;
    } cases[] = {
        {"5-character word moved, column 5 after it", x70 + " hello" + std::string(71, ' '),
         x70 + " hello" + "\b\b\b\b\b     \n\rhello" + std::string(70, ' ') + " \n\r"},
        {"blank as 76th character", std::string(14 * 5, ' ') + "abcde" + " " + std::string(75, 'q') + "!",
         std::string(70, ' ') + "abcde \n\r" + std::string(75, 'q') + "!\n\r"},
        {"69-character word moved", "abcdef " + std::string(69, 'w'),
         "abcdef " + std::string(69, 'w') + std::string(69, '\b') + std::string(69, ' ') + "\n\r" +
             std::string(69, 'w')},
        {"70-character word broken, column 0 after it", std::string(76, 'x') + std::string(76, 'y'),
         std::string(76, 'x') + "\n\r" + std::string(76, 'y') + "\n\r"},
        {"longer word broken", "abcde " + std::string(75, 'z'),
         "abcde " + std::string(70, 'z') + "\n\r" + std::string(5, 'z')},
    };
    // Each chat counts columns from 0, whatever the last one left: the 69-character case ends in
    // column 69, yet the next still fits 76 x on its first line.
    for (const auto& c : cases) EXPECT_EQ(sysop_chats(c.typed), c.shown) << c.name;
}

// Erasing sends "\b \b", even in column 0. Tab (0x0F09), line feed and bytes from 0x80 up send
// nothing, and neither does cursor left (0x4B00), whose low byte is 0.
TEST_F(ChatTest, BackspaceReturnAndIgnoredKeys) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        std::string shown;
    } cases[] = {
        {"backspace in column 0", {local('\b'), local('a')}, "\b \ba"},
        {"backspace shortens the word and the line",
         {local('a'), local('b'), local('\b'), local('c')},
         "ab\b \bc"},
        {"DEL erases as backspace", {local('a'), local('\x7f'), local('b')}, "a\b \bb"},
        {"carriage return", {local('a'), local('\r'), local('b')}, "a\n\rb"},
        {"tab, line feed, high bytes and cursor keys ignored",
         {0x0F09, local('\n'), local('\x80'), local('\xE9'), 0x4B00, local('k')},
         "k"},
    };
    for (const auto& c : cases) EXPECT_EQ(sysop_chats(c.keys), c.shown) << c.name;
    // The column count: after "ab", backspace and return, 75 characters fit before the wrap.
    EXPECT_EQ(sysop_chats("ab\b\r" + std::string(75, 'm') + " "),
              "ab\b \b\n\r" + std::string(75, 'm') + " \n\r");
}

TEST_F(ChatTest, TextsRoutinesAndFlagsAroundChat) {
    static std::string order;
    order.clear();
    od_control.od_before_chat = "<in>";
    od_control.od_after_chat = "<out>";
    od_control.od_cbefore_chat = [] { order += "before;"; };
    od_control.od_cafter_chat = [] { order += "after;"; };
    od_control.caller_wantchat = 1;
    kit::kit.chatted = 0;
    EXPECT_EQ(sysop_chats("hi"), "<in>hi<out>");
    EXPECT_EQ(order, "before;after;");
    EXPECT_EQ(kit::kit.chatted, 1);
    EXPECT_EQ(od_control.caller_wantchat, 0);
    // The chat key again ends chat too, and is not echoed.
    line_->sent.clear();
    platform::console::push_key(kChatKey);
    platform::console::push_key(local('z'));
    for (int i = 0; i < 20; ++i) platform::console::push_key(kPause);
    platform::console::push_key(kChatKey);
    od_kernal();
    EXPECT_EQ(kit::kit.in_chat, 0);
    EXPECT_EQ(sent(), "<in>z<out>");
}

TEST_F(ChatTest, ChatTimeIsNotCharged) {
    od_control.od_disable = 0;
    od_control.caller_timelimit = 10;
    od_control.od_inactivity = 0;  // the long chat is one jump of the clock, with no key in it
    kit::kit.last_minute = platform::clock::ticks();
    od_control.od_cbefore_chat = [] { platform::clock::advance(5 * 1092); };  // a long chat
    sysop_chats("long talk");
    EXPECT_EQ(od_control.caller_timelimit, 10);
}

}  // namespace

namespace {

// All that a page sends before its first ring, for a caller without ANSI who gives "help" as the
// reason; tests that compare with it must type exactly that.
const std::string kPlainPageStart = "\x0c                          Why would you like to chat?\n\r[" +
                                    std::string(77, '-') + "]\n\r help\n\r\n\rPaging Sysop for Chat.";

TEST_F(PageTest, UnansweredPageRingsAboutOnceASecondThenGivesUp) {
    typed("help\r");
    const uint32_t start = platform::clock::ticks();
    od_page();
    std::string rings;
    for (int i = 0; i < 15; ++i) rings += "\a.";
    EXPECT_EQ(sent(), kPlainPageStart + rings + " No response.\n\r\n\r");
    EXPECT_GE(platform::clock::ticks() - start, 15u * 19u) << "each ring waits more than 18 ticks";
    EXPECT_EQ(od_control.caller_wantchat, 1);
    EXPECT_EQ(kit::kit.chatted, 0);
}

TEST_F(ChatTest, PageAnsweredByTheChatKeyReturnsWithoutNoResponse) {
    od_control.od_page_len = 60;
    typed("help\r");
    // The sysop presses the chat key while the page rings, says hello and ends chat.
    for (int i = 0; i < 60; ++i) platform::console::push_key(kPause);
    platform::console::push_key(kChatKey);
    for (char c : std::string("hello")) {
        platform::console::push_key(local(c));
        for (int i = 0; i < 6; ++i) platform::console::push_key(kPause);
    }
    platform::console::push_key(kLocalEscape);
    od_page();
    const std::string shown = sent();
    ASSERT_EQ(shown.substr(0, kPlainPageStart.size()), kPlainPageStart);
    const std::string rest = shown.substr(kPlainPageStart.size());
    const size_t rings = rest.find("hello") / 2;
    EXPECT_GE(rings, 1u);
    EXPECT_LT(rings, 60u);
    std::string expected_rings;
    for (size_t i = 0; i < rings; ++i) expected_rings += "\a.";
    EXPECT_EQ(rest, expected_rings + "hello");
    EXPECT_EQ(od_control.caller_wantchat, 0);
    EXPECT_EQ(kit::kit.chatted, 1);
}

TEST_F(ChatTest, EachSideTypesInItsColourAndTheCallersEscapeIsIgnored) {
    od_control.caller_ansi = 1;
    kit::kit.cur_attrib = 7;
    line_->typed.assign({'h', 'i', 27, '\t', 0xE9, '!'});
    // The sysop starts typing once the caller's keys have been shown.
    std::vector<uint16_t> keys(10, kPause);
    keys.push_back(local('S'));
    keys.push_back(local('T'));
    const std::string shown = sysop_chats(keys);
    EXPECT_EQ(shown,
              "\x1b[1;31m"  // chat's texts in colour 1
              "\x1b[37m"    // the caller's colour 2
              "hi!"
              "\x1b[31m"  // the sysop's colour 1, once for both keys
              "ST");
    EXPECT_EQ(kit::kit.cur_attrib, 0x0C);
}

TEST_F(ChatTest, KernelOutputDuringChatKeepsAnInterruptedColourWhole) {
    // The sysop breaks in while the door is changing colour; after chat the caller's terminal
    // must still end in the door's colour.
    od_control.caller_ansi = 1;
    kit::kit.cur_attrib = 7;
    platform::console::push_key(kChatKey);
    platform::console::push_key(local('x'));
    for (int i = 0; i < 10; ++i) platform::console::push_key(kPause);
    platform::console::push_key(kLocalEscape);
    od_set_attrib(0x1E);
    const std::string shown = sent();
    EXPECT_EQ(kit::kit.cur_attrib, 0x1E);
    // What the terminal shows after the last colour sequence sent.
    const size_t last = shown.rfind("\x1b[");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(shown.substr(last), "\x1b[0;1;33;44m") << "whole attribute sent again after chat";
}

}  // namespace

namespace {

TEST_F(ChatTest, KernelOutputDuringChatLeavesBothCursorsWhereTheDoorPutThem) {
    for (int avatar : {1, 0}) {
        od_control.od_avatar = static_cast<int8_t>(avatar);
        od_control.caller_ansi = static_cast<int8_t>(!avatar);
        platform::console::push_key(kChatKey);
        platform::console::push_key(local('x'));
        for (int i = 0; i < 10; ++i) platform::console::push_key(kPause);
        platform::console::push_key(kLocalEscape);
        od_set_cursor(5, 10);
        EXPECT_EQ(platform::conio::wherex(), 10) << "avatar " << avatar;
        EXPECT_EQ(platform::conio::wherey(), 5) << "avatar " << avatar;
        const std::string shown = sent();
        const std::string move = avatar ? std::string("\x16\x08\x05\x0a") : std::string("\x1b[5;10H");
        EXPECT_EQ(shown.substr(shown.size() - move.size()), move) << "the move goes out after chat";
        line_->sent.clear();
    }
}

}  // namespace
