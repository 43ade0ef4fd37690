// The kit's output operations: the bytes on the caller's line for ANSI, AVATAR, both and plain
// callers, and the attribute cache.
#include <gtest/gtest.h>

#include <string>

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

// The values index the name table in terminal_name, so a new or moved one needs the same change
// there.
enum Terminal { Plain, Ansi, Avatar, Both };

const char* terminal_name(Terminal t) {
    static const char* names[] = {"plain", "ANSI", "AVATAR", "ANSI+AVATAR"};
    return names[t];
}

class OutputTest : public testing_support::RemoteCallTest {
  protected:
    // The cached attribute stays as it was, so a test that depends on it sets kit.cur_attrib
    // itself.
    void use(Terminal t) {
        od_control.caller_ansi = (t == Ansi || t == Both) ? 1 : 0;
        od_control.od_avatar = (t == Avatar || t == Both) ? 1 : 0;
    }

    // What reached the caller since the last call (the driver's buffer flushed first).
    std::string sent() {
        platform::serial::status(0);
        std::string s = line_->sent;
        line_->sent.clear();
        return s;
    }
};

// Takes ints so that values above 127 can be listed as they are; in a brace list of char, 0x8F
// would be a narrowing error where char is signed.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

const std::string kEscape(1, '\x1b');

// Zero and negative counts send nothing. The expected text is given its length, 3 + 7 = 10,
// because a plain literal would end at the NUL.
TEST_F(OutputTest, DispSendsEveryByteIncludingNul) {
    od_disp("a\0b", 3, 0);
    od_disp("xyz", 0, 1);
    od_disp("xyz", -4, 1);
    od_disp_str("hello\n\r");
    EXPECT_EQ(sent(), std::string("a\0bhello\n\r", 10));
}

// A baud of 0 marks a local session. The registers are zeroed first so that a value left in ah or
// ax betrays a driver call, and user_attribute 2 asks for clearing, so od_clr_scr is not skipped
// for another reason.
TEST_F(OutputTest, LocalModeMakesNoDriverCall) {
    od_control.baud = 0;
    use(Both);
    kit::kit.regs = {};
    od_disp_str("abc");
    od_disp("abc", 3, 0);
    od_set_attrib(31);
    od_set_cursor(5, 10);
    od_repeat('-', 10);
    od_control.user_attribute = 2;
    od_clr_scr();
    od_clr_line();
    EXPECT_EQ(kit::kit.regs.ah, 0);
    EXPECT_EQ(kit::kit.regs.ax, 0);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(line_->writes, 0);
}

TEST_F(OutputTest, PrintfFormatsAndStaysWithin254Characters) {
    // 2.25 is exact in binary and lies halfway between 2.2 and 2.3; printf rounds such a tie to
    // the even digit, and the width of 5 adds two spaces.
    od_printf("%s-%d|%5.1f", "ab", 42, 2.25);
    EXPECT_EQ(sent(), "ab-42|  2.2");
    // The full text would be 5 + 300 = 305 characters. Cut to 254 it keeps "start" and 249 of the
    // 297 padding spaces, and "end" is lost.
    od_printf("%s%300s", "start", "end");
    EXPECT_EQ(sent(), "start" + std::string(249, ' '));
    // A text alone, as the search sends its matches: cut the same way, nothing taken as a format.
    od_printf("%s", (std::string(260, 'x') + "%d").c_str());
    EXPECT_EQ(sent(), std::string(254, 'x'));
    od_printf("%s", "50% off\n");
    EXPECT_EQ(sent(), "50% off\n");
}

// Cursor and colour sequences carry their numbers in decimal, whatever their size or sign.
TEST_F(OutputTest, CursorSequenceNumbers) {
    use(Ansi);
    // Nothing is clamped to the screen. The last row gives the longest sequence, 2 + 10 + 1 + 11 +
    // 1 = 25 bytes; its column is written as a difference because 2147483648 does not fit an int.
    const struct {
        int row, col;
    } cases[] = {{1, 1}, {23, 80}, {0, 100}, {-7, 12345}, {2147483647, -2147483647 - 1}};
    for (const auto& c : cases) {
        od_set_cursor(c.row, c.col);
        EXPECT_EQ(sent(), kEscape + "[" + std::to_string(c.row) + ";" + std::to_string(c.col) + "H");
    }
}

// An attribute holds the foreground in bits 0 to 2, bold in bit 3, the background in bits 4 to 6
// and blink in bit 7; a cache of 255 means the terminal's state is unknown. From 7 to 31 only bold
// and a blue background differ, so "1;44" is sent. Bold or blink is switched off by a reset, after
// which both colours are sent again: 0x8F to 0x0F gives "0;1;37;40". AVATAR carries the whole
// attribute in one code and is preferred when ANSI is on too.
TEST_F(OutputTest, SetAttribSendsOnlyWhatChanged) {
    struct Case {
        Terminal terminal;
        int cache;
        int attribute;
        std::string expected;
    } cases[] = {
        {Ansi, 7, 31, kEscape + "[1;44m"},
        {Ansi, 31, 31, ""},
        {Ansi, 31, 30, kEscape + "[33m"},
        {Ansi, 255, 7, kEscape + "[0;37;40m"},
        {Ansi, 0x0F, 0x07, kEscape + "[0;37;40m"},
        {Ansi, 0x07, 0x87, kEscape + "[5m"},
        {Ansi, 0x87, 0x07, kEscape + "[0;37;40m"},
        {Ansi, 0x8F, 0x0F, kEscape + "[0;1;37;40m"},
        {Ansi, 0x8F, 0x1E, kEscape + "[0;1;33;44m"},
        {Ansi, 255, 0x8F, kEscape + "[1;5;37;40m"},
        {Avatar, 7, 31, bytes({22, 1, 31})},
        {Avatar, 31, 31, ""},
        {Avatar, 255, 0x8F, bytes({22, 1, 0x8F})},
        {Both, 7, 31, bytes({22, 1, 31})},
        {Both, 31, 31, ""},
        {Plain, 7, 31, ""},
    };
    for (const auto& c : cases) {
        use(c.terminal);
        kit::kit.cur_attrib = static_cast<uint8_t>(c.cache);
        od_set_attrib(c.attribute);
        EXPECT_EQ(sent(), c.expected)
            << terminal_name(c.terminal) << " cache " << c.cache << " -> " << c.attribute;
        // A plain caller receives no colour, so the cache must keep its old value.
        const int cached = c.terminal == Plain ? c.cache : c.attribute;
        EXPECT_EQ(kit::kit.cur_attrib, cached) << terminal_name(c.terminal);
    }
}

// Applies the ANSI colour parameters the kit sends to a terminal's attribute.
uint8_t apply_ansi(uint8_t attribute, const std::string& s) {
    static const int colour_of[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI colour -> PC colour
    size_t i = 0;
    while (i < s.size()) {
        EXPECT_EQ(s.substr(i, 2), kEscape + "[");
        i += 2;
        // Each pass reads one number, applies it and steps over the ';' or 'm' after it.
        // Parameters act from left to right, so a 0 wipes what came before: 0x8F with "0;1;33;44"
        // becomes 0x07, 0x0F, 0x0E and at last 0x1E.
        for (;;) {
            int value = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') value = value * 10 + (s[i++] - '0');
            if (value == 0) attribute = 0x07;
            if (value == 1) attribute |= 0x08;
            if (value == 5) attribute |= 0x80;
            if (value >= 30 && value <= 37) attribute = (attribute & ~0x07) | colour_of[value - 30];
            if (value >= 40 && value <= 47) attribute = (attribute & ~0x70) | (colour_of[value - 40] << 4);
            // Tested before s[i] is read below. ADD_FAILURE is used because the ASSERT macros
            // cannot stand in a function that returns a value.
            if (i >= s.size()) {
                ADD_FAILURE() << "unterminated sequence";
                return attribute;
            }
            if (s[i++] == 'm') break;
        }
    }
    return attribute;
}

TEST_F(OutputTest, AnsiTerminalEndsInExactlyTheRequestedAttribute) {
    use(Ansi);
    // Covers all 65536 changes, with the terminal starting in the cached attribute; what counts
    // here is the effect of the sequence, not its bytes.
    for (int from = 0; from < 256; ++from) {
        for (int to = 0; to < 256; ++to) {
            kit::kit.cur_attrib = static_cast<uint8_t>(from);
            od_set_attrib(to);
            ASSERT_EQ(apply_ansi(static_cast<uint8_t>(from), sent()), to) << "from " << from << " to " << to;
        }
    }
    // With nothing cached the terminal may be in any state.
    for (int terminal : {0x00, 0x8F, 0xF0, 0x3A}) {
        for (int to = 0; to < 256; ++to) {
            // Set again for every attribute, since the call stores the new one; otherwise only the
            // first step would start from an unknown state.
            kit::kit.cur_attrib = 255;
            od_set_attrib(to);
            ASSERT_EQ(apply_ansi(static_cast<uint8_t>(terminal), sent()), to) << "to " << to;
        }
    }
}

// Unlike a colour, a cursor move goes to a caller with both in both forms, AVATAR first. The row
// precedes the column in each.
TEST_F(OutputTest, SetCursorInEachTerminalForm) {
    const std::string avatar = bytes({22, 8, 5, 10});
    const std::string ansi = kEscape + "[5;10H";
    struct Case {
        Terminal terminal;
        std::string expected;
    } cases[] = {
        {Ansi, ansi},
        {Avatar, avatar},
        {Both, avatar + ansi},
        {Plain, ""},
    };
    for (const auto& c : cases) {
        use(c.terminal);
        od_set_cursor(5, 10);
        EXPECT_EQ(sent(), c.expected) << terminal_name(c.terminal);
    }
    use(Ansi);
    od_set_cursor(23, 80);
    EXPECT_EQ(sent(), kEscape + "[23;80H");
}

// The bit of value 2 in user_attribute is the wish for clearing, so 6 and 2 clear while 4 and 0
// send nothing. The colour is sent again only to AVATAR callers, and only from a known cache: with
// 255 there is nothing to restore.
TEST_F(OutputTest, ClrScrOnlyForCallersWhoWantIt) {
    struct Case {
        Terminal terminal;
        int user_attribute;
        int cache;
        std::string expected;
    } cases[] = {
        // A VT-style terminal only moves the cursor on a form feed: ANSI clears and homes after it.
        {Ansi, 6, 31, "\x0c" + kEscape + "[2J" + kEscape + "[H"},
        {Plain, 2, 255, "\x0c"},
        {Avatar, 2, 31, bytes({12, 22, 1, 31})},  // the form feed resets an AVATAR terminal's colour
        {Avatar, 2, 255, "\x0c"},
        {Both, 2, 31, "\x0c" + kEscape + "[2J" + kEscape + "[H" + bytes({22, 1, 31})},
        {Ansi, 4, 31, ""},
        {Avatar, 0, 31, ""},
    };
    for (const auto& c : cases) {
        use(c.terminal);
        od_control.user_attribute = static_cast<int8_t>(c.user_attribute);
        kit::kit.cur_attrib = static_cast<uint8_t>(c.cache);
        od_clr_scr();
        EXPECT_EQ(sent(), c.expected) << terminal_name(c.terminal) << " user_attribute " << c.user_attribute;
        EXPECT_EQ(kit::kit.cur_attrib, c.cache);
    }
}

TEST_F(OutputTest, ClrLineFromColumnOne) {
    struct Case {
        Terminal terminal;
        std::string expected;
    } cases[] = {
        {Ansi, kEscape + "[K"},
        {Avatar, bytes({22, 7})},
        {Both, bytes({22, 7})},
        {Plain, std::string(79, ' ') + std::string(79, '\b')},
    };
    for (const auto& c : cases) {
        use(c.terminal);
        od_clr_line();
        EXPECT_EQ(sent(), c.expected) << terminal_name(c.terminal);
    }
}

// An AVATAR count of 0 still sends the three-byte code, while zero copies send nothing. 255 is the
// largest count an unsigned char holds.
TEST_F(OutputTest, RepeatUsesTheAvatarCodeOrCopies) {
    struct Case {
        Terminal terminal;
        unsigned char times;
        std::string expected;
    } cases[] = {
        {Avatar, 10, bytes({25, '-', 10})},  {Both, 10, bytes({25, '-', 10})},
        {Ansi, 10, std::string(10, '-')},    {Plain, 10, std::string(10, '-')},
        {Avatar, 0, bytes({25, '-', 0})},    {Ansi, 0, ""},
        {Plain, 255, std::string(255, '-')},
    };
    for (const auto& c : cases) {
        use(c.terminal);
        od_repeat('-', c.times);
        EXPECT_EQ(sent(), c.expected) << terminal_name(c.terminal) << " x" << int(c.times);
    }
}

TEST_F(OutputTest, DispStartsTheKitOnFirstUse) {
    // Zero marks the kit as not started, and od_disp has to change that itself, so output may come
    // before any other kit call.
    kit::kit.inited = 0;
    od_control.od_disable = DIS_DROPFILE | DIS_TIMELIMIT;
    od_disp("x", 1, 0);
    EXPECT_EQ(kit::kit.inited, 1);
}

}  // namespace

namespace {

// The kernel pass that od_disp runs first shows the time warning; what the interrupted call
// built must still reach the caller whole, after the warning.
TEST_F(OutputTest, OutputOfTheKernelPassDoesNotChangeWhatIsBeingSent) {
    const std::string warning = "Warning, only 2 minute(s) remaining today...\n\r\n\r";
    struct Case {
        const char* name;
        void (*call)();
        std::string expected;
    } cases[] = {
        {"cursor", [] { od_set_cursor(5, 10); }, kEscape + "[5;10H"},
        {"attribute", [] { od_set_attrib(31); }, kEscape + "[1;44m"},
        {"printf", [] { od_printf("line %d of %s", 7, "eleven"); }, "line 7 of eleven"},
        {"repeat", [] { od_repeat('=', 12); }, std::string(12, '=')},
        {"clear line", [] { od_clr_line(); }, kEscape + "[K"},
    };
    for (const auto& c : cases) {
        use(Ansi);
        // These settings make a minute fall due during each call: the limit drops from 3 to 2 and
        // the warning names the new value. They are set again for every row because the pass moves
        // them on.
        od_control.od_disable = 0;
        od_control.caller_timelimit = 3;
        kit::kit.cur_attrib = 7;
        kit::kit.last_minute = 0;
        platform::clock::set(2000);
        c.call();
        EXPECT_EQ(sent(), warning + c.expected) << c.name;
        EXPECT_EQ(od_control.caller_timelimit, 2);
    }
}

}  // namespace

namespace {

// The local console's text of row `row`, columns from..to.
std::string local_text(int row, int from, int to) {
    std::string s;
    for (int col = from; col <= to; ++col)
        s.push_back(static_cast<char>(platform::console::cell(col, row) & 0xFF));
    return s;
}

int local_attribute() {
    platform::conio::text_info info;
    platform::conio::gettextinfo(&info);
    return info.attribute;
}

TEST_F(OutputTest, LocalEchoOnlyWhenAsked) {
    // The screen must look the same for a local and a remote session, and "xyz", sent with echo 0,
    // never shows on it. The local round adds nothing to the line, so "abcxyz" is found there
    // once.
    for (uint16_t baud : {0, 38400}) {
        platform::console::reset_for_tests();
        od_control.baud = baud;
        od_disp_str("abc");
        od_disp("xyz", 3, 0);
        EXPECT_EQ(local_text(1, 1, 4), "abc ") << "baud " << baud;
        EXPECT_EQ(platform::conio::wherex(), 4);
    }
    EXPECT_EQ(sent(), "abcxyz");
}

TEST_F(OutputTest, LocalAttributeFollowsTheCallersTerminal) {
    struct Case {
        Terminal terminal;
        int cache;
        int attribute;
        int local;  // the local attribute afterwards, set to 7 before the call
    } cases[] = {
        {Ansi, 7, 31, 31},   {Ansi, 31, 31, 31},   // set again although nothing is sent
        {Avatar, 7, 31, 31}, {Avatar, 31, 31, 7},  // an unchanged attribute is left alone
        {Both, 7, 31, 31},   {Plain, 7, 31, 7},
    };
    for (const auto& c : cases) {
        use(c.terminal);
        kit::kit.cur_attrib = static_cast<uint8_t>(c.cache);
        platform::conio::textattr(7);
        od_set_attrib(c.attribute);
        EXPECT_EQ(local_attribute(), c.local) << terminal_name(c.terminal) << " cache " << c.cache;
    }
}

TEST_F(OutputTest, LocalCursorMovesUnlessThePlainCallerCannot) {
    for (Terminal t : {Ansi, Avatar, Both, Plain}) {
        use(t);
        // Starting at the corner makes a missing move visible. gotoxy takes the column first and
        // od_set_cursor the row, so (5, 10) must end at x 10 and y 5.
        platform::conio::gotoxy(1, 1);
        od_set_cursor(5, 10);
        const bool moves = t != Plain;
        EXPECT_EQ(platform::conio::wherex(), moves ? 10 : 1) << terminal_name(t);
        EXPECT_EQ(platform::conio::wherey(), moves ? 5 : 1) << terminal_name(t);
    }
}

// The plain form writes 80 minus the column in spaces, then as many backspaces: 5 from column 75,
// none from 80. Locally 74 characters stay at column 75 and all 79 at column 80. The ANSI and
// AVATAR codes are the same from every column.
TEST_F(OutputTest, ClrLineBlanksLocallyUpToColumn79AndKeepsTheCursor) {
    struct Case {
        Terminal terminal;
        int column;
        std::string expected;
    } cases[] = {
        {Ansi, 1, kEscape + "[K"},
        {Plain, 1, std::string(79, ' ') + std::string(79, '\b')},
        {Ansi, 75, kEscape + "[K"},
        {Plain, 75, std::string(5, ' ') + std::string(5, '\b')},
        {Ansi, 80, kEscape + "[K"},
        {Avatar, 80, bytes({22, 7})},
        {Plain, 80, ""},
    };
    for (const auto& c : cases) {
        use(c.terminal);
        platform::conio::gotoxy(1, 3);
        platform::conio::cputs(std::string(79, 'x').c_str());
        platform::conio::putch('X');  // column 80; the full-screen window scrolls only from its last row
        platform::conio::gotoxy(c.column, 3);
        od_clr_line();
        EXPECT_EQ(sent(), c.expected) << terminal_name(c.terminal) << " column " << c.column;
        const size_t kept = static_cast<size_t>(c.column - 1);  // columns before the cursor
        EXPECT_EQ(local_text(3, 1, 79), std::string(kept, 'x') + std::string(79 - kept, ' '))
            << terminal_name(c.terminal) << " column " << c.column;
        EXPECT_EQ(local_text(3, 80, 80), "X") << "column 80 is never written";
        EXPECT_EQ(platform::conio::wherex(), c.column);
        EXPECT_EQ(platform::conio::wherey(), 3);
    }
}

TEST_F(OutputTest, ClrScrClearsTheLocalWindowOnlyWhenTheCallerWantsIt) {
    for (int user_attribute : {6, 4}) {
        use(Ansi);
        od_control.user_attribute = static_cast<int8_t>(user_attribute);
        platform::console::reset_for_tests();
        // "keep" fills columns 20 to 23 and leaves the cursor at 24, the column expected when
        // nothing is cleared.
        platform::conio::gotoxy(20, 5);
        platform::conio::cputs("keep");
        od_clr_scr();
        const bool cleared = user_attribute & 2;
        EXPECT_EQ(local_text(5, 20, 23), cleared ? "    " : "keep") << user_attribute;
        EXPECT_EQ(platform::conio::wherex(), cleared ? 1 : 24);
    }
}

TEST_F(OutputTest, RepeatShowsTheCopiesLocallyForEveryCaller) {
    for (Terminal t : {Ansi, Avatar, Plain}) {
        use(t);
        platform::console::reset_for_tests();
        od_repeat('-', 10);
        // The eleventh column must be blank, which proves exactly ten copies, and for AVATAR that
        // the code bytes did not reach the screen.
        EXPECT_EQ(local_text(1, 1, 11), std::string(10, '-') + " ") << terminal_name(t);
    }
}

}  // namespace

namespace {

// An operation that sends nothing runs no kernel pass: a waiting local key stays in the keyboard.
TEST_F(OutputTest, NothingSentRunsNoKernelPass) {
    struct Case {
        const char* name;
        Terminal terminal;
        void (*call)();
        bool passes;
    } cases[] = {
        {"plain colour", Plain, [] { od_set_attrib(31); }, false},
        {"plain cursor", Plain, [] { od_set_cursor(5, 10); }, false},
        {"unchanged ANSI colour", Ansi, [] { od_set_attrib(7); }, false},
        {"unchanged AVATAR colour", Avatar, [] { od_set_attrib(7); }, false},
        {"changed ANSI colour", Ansi, [] { od_set_attrib(31); }, true},
    };
    for (const auto& c : cases) {
        use(c.terminal);
        kit::kit.cur_attrib = 7;
        platform::console::reset_for_tests();
        platform::console::push_key(0x1E61);  // 'a'
        c.call();
        // bioskey(1) looks without taking: 0 means that no key waits, so a kernel pass has
        // collected it.
        EXPECT_EQ(platform::conio::bioskey(1) == 0, c.passes) << c.name;
        // A pass moves the key into the kit's input buffer; equal head and tail empty it for the
        // next case.
        kit::kit.b_head = kit::kit.b_tail = 0;
    }
}

}  // namespace
