// The local status line: its cells after each drawing and state change, read back from the
// console, and the door's window, attribute and cursor left as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_platform.h"
#include "kit/od_door.h"
#include "kit_fixture.h"
#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/console.h"

namespace {

using testing_support::KitTest;

// Keys as the PC BIOS reports them: the scan code in the high byte and zero in the low byte, since
// these keys have no character.
constexpr uint16_t kF9 = 0x4300, kF1 = 0x3B00, kAltK = 0x2500, kAltN = 0x3100, kDown = 0x5000;
// Compared with a whole row by row_text, so the trailing blanks are part of the expected text.
const char kHelp[] = "  Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off [D]rop to BBS            ";

// Columns and rows count from 1. A cell holds its character in the low byte and its attribute in
// the high byte, so the mask leaves the character alone.
std::string text_at(int column, int row, int length) {
    std::string s;
    for (int x = column; x < column + length; ++x)
        s += static_cast<char>(platform::console::cell(x, row) & 0xFF);
    return s;
}

// Trailing blanks are kept, so an expected string has to be padded to all 80 columns.
std::string row_text(int row) {
    return text_at(1, row, 80);
}

// The attribute byte has the foreground in its low four bits, the background in bits 4 to 6 and
// blink in bit 7: 0x70 is black on light grey, 0xF0 the same but blinking.
int attribute_at(int column, int row) {
    return platform::console::cell(column, row) >> 8;
}

// True when every cell from column to column + length - 1 has the attribute.
bool attributes_are(int column, int row, int length, int attribute) {
    for (int x = column; x < column + length; ++x)
        if (attribute_at(x, row) != attribute) return false;
    return true;
}

// SetUp gives each test a known caller and a door screen, then takes a snapshot in door. A test
// draws or runs kernel passes, and expect_door_state_kept compares the console with that snapshot.
class StatusLineTest : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        test_core::start_kit_as_inited();  // kHelp and the sysop's keys as od_init gives them
        auto& c = od_control;
        std::strcpy(c.user_name, "Ann Smith");
        std::strcpy(c.user_location, "Oslo, Norway");
        c.baud = 0;
        c.user_security = 100;
        c.caller_timelimit = 100;
        // The door's state as start-up leaves it, with a mark in row 1 to show nothing scrolls.
        platform::conio::window(1, 1, 80, 23);
        // Differs from the status line's 0x70 and 0xF0, so a drawing that left its own attribute
        // behind would be noticed.
        platform::conio::textattr(0x1E);
        platform::conio::gotoxy(1, 1);
        platform::conio::cputs("top");
        // The cursor is moved away from the end of "top" before the snapshot; the snapshot must
        // stay last, because a later move would make every comparison fail.
        platform::conio::gotoxy(12, 9);
        platform::conio::gettextinfo(&door);
    }

    // The door's window, attribute, cursor and row 1 are as they were.
    void expect_door_state_kept() {
        platform::conio::text_info now;
        platform::conio::gettextinfo(&now);
        EXPECT_EQ(now.winleft, door.winleft);
        EXPECT_EQ(now.wintop, door.wintop);
        EXPECT_EQ(now.winright, door.winright);
        EXPECT_EQ(now.winbottom, door.winbottom);
        EXPECT_EQ(now.attribute, door.attribute);
        EXPECT_EQ(now.curx, door.curx);
        EXPECT_EQ(now.cury, door.cury);
        EXPECT_EQ(text_at(1, 1, 3), "top");
    }

    // The key is queued first, so the single kernel pass that follows finds it waiting. The tests
    // expect -1 from each pass.
    int key_pass(uint16_t key) {
        platform::console::push_key(key);
        return exit_code_of([] { od_kernal(); });
    }

    platform::conio::text_info door{};
};

TEST_F(StatusLineTest, CreateDrawsEveryField) {
    auto& c = od_control;
    c.baud = 38400;
    c.caller_ansi = 1;
    c.od_avatar = 1;
    c.ra_sysop_next = 1;
    c.caller_wantchat = 1;
    // This flag works the other way round from the rest: [Keyboard] is shown when it is 0.
    c.od_user_keyboard_on = 0;
    kit::status_create();

    // The name text is 39 characters long, so 57 - 39 = 18 blanks follow it and [Keyboard] starts
    // at column 58.
    const std::string name = "Ann Smith of Oslo, Norway at 38400 baud";
    EXPECT_EQ(row_text(24), name + std::string(57 - name.size(), ' ') + "[Keyboard]  [Line: 1]  ");
    EXPECT_EQ(row_text(25),
              "Security: 100    Time: 100 mins   [SN] [ANSI] [AVT]     [Want-Chat]  [F9]=Help  ");
    // The three spans cover the row without a gap, 57 + 10 + 13 = 80, and only [Keyboard] blinks.
    EXPECT_TRUE(attributes_are(1, 24, 57, 0x70));
    EXPECT_TRUE(attributes_are(58, 24, 10, 0xF0));
    EXPECT_TRUE(attributes_are(68, 24, 13, 0x70));
    EXPECT_TRUE(attributes_are(1, 25, 56, 0x70));
    EXPECT_TRUE(attributes_are(57, 25, 11, 0xF0));
    EXPECT_TRUE(attributes_are(68, 25, 13, 0x70));  // the bottom-right cell included
    expect_door_state_kept();
}

TEST_F(StatusLineTest, CreateLeavesOutFlagsThatAreOffAndShowsLocalSpeedAsZero) {
    kit::status_create();
    EXPECT_EQ(text_at(1, 24, 30), "Ann Smith of Oslo, Norway at 0");
    EXPECT_EQ(text_at(58, 24, 10), std::string(10, ' '));
    // 31 characters of text, 38 blanks where the flags would stand and 11 for the help hint make
    // 80.
    EXPECT_EQ(row_text(25), "Security: 100    Time: 100 mins" + std::string(38, ' ') + "[F9]=Help  ");
    EXPECT_TRUE(attributes_are(1, 24, 80, 0x70));
    EXPECT_TRUE(attributes_are(1, 25, 80, 0x70));
    expect_door_state_kept();
}

// The door's text filled row 1 to its last column: the next character still starts row 2.
TEST_F(StatusLineTest, DrawingKeepsTheDoorsPendingWrap) {
    platform::conio::gotoxy(1, 1);
    platform::conio::cputs(std::string(80, '=').c_str());
    kit::status_create();
    platform::conio::putch('X');
    // The equal signs have overwritten "top", so this test reads the cells itself instead of
    // calling expect_door_state_kept. If the pending wrap were lost, X would land in row 1 and
    // this check would fail.
    EXPECT_EQ(text_at(1, 1, 80), std::string(80, '='));
    EXPECT_EQ(text_at(1, 2, 1), "X");
}

TEST_F(StatusLineTest, CreateDrawsNothingWhileTheLineIsOff) {
    od_control.od_status_on = 0;
    kit::status_create();
    // Nothing in this test writes to row 20, so it serves as the pattern of an untouched row.
    EXPECT_EQ(attribute_at(1, 24), attribute_at(1, 20));
    EXPECT_EQ(row_text(25), row_text(20));
    expect_door_state_kept();
}

TEST_F(StatusLineTest, UpdateRewritesTheChangingFields) {
    kit::status_create();
    auto& c = od_control;
    c.caller_timelimit = 99;  // no stray digit from 100
    c.caller_ansi = 1;
    c.caller_wantchat = 1;
    c.od_user_keyboard_on = 0;
    platform::clock::set(500);
    kit::status_update();
    EXPECT_EQ(kit::kit.last_statup, 500u);
    // Forty cells from column 18: 13 for the time, 9 blanks, [ANSI] at columns 40 to 45, 11
    // blanks, then the first bracket of [Want-Chat] at column 57.
    EXPECT_EQ(text_at(18, 25, 40),
              "Time: 99 mins" + std::string(9, ' ') + "[ANSI]" + std::string(11, ' ') + "[");
    EXPECT_EQ(text_at(57, 25, 11), "[Want-Chat]");
    EXPECT_TRUE(attributes_are(57, 25, 11, 0xF0));
    EXPECT_EQ(text_at(58, 24, 10), "[Keyboard]");
    EXPECT_TRUE(attributes_are(58, 24, 10, 0xF0));
    expect_door_state_kept();

    // The second update reverses what the first one showed, so each of these cells must be blanked
    // as well as written.
    c.caller_ansi = 0;
    c.caller_wantchat = 0;
    c.od_user_keyboard_on = 1;
    c.ra_sysop_next = 1;
    c.od_avatar = 1;
    kit::status_update();
    // The eight blanks include columns 40 to 45, where [ANSI] stood before.
    EXPECT_EQ(text_at(35, 25, 18), "[SN]        [AVT] ");
    EXPECT_EQ(text_at(57, 25, 11), std::string(11, ' '));
    EXPECT_EQ(text_at(58, 24, 10), std::string(10, ' '));
    // The blanked cells must lose their blink too, not just their text.
    EXPECT_TRUE(attributes_are(1, 24, 80, 0x70));
    EXPECT_TRUE(attributes_are(1, 25, 80, 0x70));
    expect_door_state_kept();
}

TEST_F(StatusLineTest, UpdateWhileOffOnlyRestartsItsTimer) {
    kit::status_create();
    const std::string before = row_text(25);
    od_control.od_status_on = 0;
    // A redraw would show 5 minutes, so the unchanged row proves that nothing was drawn, although
    // the timer moved to 321.
    od_control.caller_timelimit = 5;
    platform::clock::set(321);
    kit::status_update();
    EXPECT_EQ(kit::kit.last_statup, 321u);
    EXPECT_EQ(row_text(25), before);
}

TEST_F(StatusLineTest, HelpLineReplacesBothRowsAndKeepsTheLastCell) {
    od_control.od_help_text2 =
        "  ZELKO - MARVA 3.01  File-list search door. Sysop keys: F1 leaves this help.  ";
    kit::status_create();
    kit::show_help_line();
    EXPECT_EQ(row_text(24), kHelp);
    // The text is read only up to column 79, since the notice never reaches column 80; the
    // attribute still covers all 80 cells.
    const std::string notice = text_at(1, 25, 79);
    EXPECT_EQ(notice.substr(0, 20), "  ZELKO - MARVA 3.01");
    EXPECT_TRUE(attributes_are(1, 24, 80, 0x70));
    EXPECT_TRUE(attributes_are(1, 25, 80, 0x70));
    EXPECT_EQ(text_at(80, 25, 1), " ");
    expect_door_state_kept();
}

// Row 25 of the help line is the door's: its own text, else its name and version, else the
// program's file name; always 79 columns.
TEST_F(StatusLineTest, HelpLineNoticeIsTheDoors) {
    const std::string program = program_invocation_short_name;
    // Longer than the row on purpose: 21 of the 100 characters must be cut off.
    const std::string long_notice(100, 'x');
    const struct {
        const char* name;
        const char* version;
        const char* notice;
        std::string want;
    } cases[] = {
        {"wall", "1.2", nullptr, "  wall 1.2  Sysop keys: F1 leaves this help."},
        {"wall", nullptr, nullptr, "  wall  Sysop keys: F1 leaves this help."},
        {nullptr, nullptr, nullptr, "  " + program + "  Sysop keys: F1 leaves this help."},
        {"wall", "1.2", "  The Wall, by Pat.", "  The Wall, by Pat."},
        {"wall", "1.2", long_notice.c_str(), std::string(79, 'x')},
    };
    for (const auto& c : cases) {
        od_control.od_prog_name = c.name;
        od_control.od_prog_version = c.version;
        od_control.od_help_text2 = c.notice;
        kit::show_help_line();
        std::string want = c.want;
        // The rows are not cleared between cases, so the padding also proves that a short notice
        // wipes out the longer one drawn before it.
        want.resize(79, ' ');
        EXPECT_EQ(text_at(1, 25, 79), want) << (c.name ? c.name : "(no name)");
        EXPECT_EQ(text_at(80, 25, 1), " ");
    }
}

TEST_F(StatusLineTest, KeyboardOffShowsAtOnceThroughTheKernel) {
    // Marks the status line as already shown; otherwise the first pass would draw it in full and
    // hide whether the key itself updated the cell.
    kit::kit.last_status = 1;
    kit::status_create();
    EXPECT_EQ(key_pass(kAltK), -1);
    EXPECT_EQ(text_at(58, 24, 10), "[Keyboard]");
    EXPECT_TRUE(attributes_are(58, 24, 10, 0xF0));
    EXPECT_EQ(key_pass(kAltK), -1);
    EXPECT_EQ(text_at(58, 24, 10), std::string(10, ' '));
    EXPECT_TRUE(attributes_are(58, 24, 10, 0x70));
    EXPECT_EQ(key_pass(kAltN), -1);
    EXPECT_EQ(text_at(35, 25, 4), "[SN]");
    EXPECT_EQ(key_pass(kDown), -1);
    // The Down key took one minute from 100. The eighth cell must be blank, or the last letter of
    // "100 mins" would remain.
    EXPECT_EQ(text_at(24, 25, 8), "99 mins ");
    expect_door_state_kept();
}

TEST_F(StatusLineTest, RefreshComesAfterMoreThanAHundredTicks) {
    platform::clock::set(1000);
    // Both timers start at the clock's present value, so only the refresh interval is measured.
    kit::kit.last_statup = kit::kit.last_minute = 1000;
    kit::kit.last_status = 1;
    kit::status_create();
    od_control.caller_timelimit = 42;
    // 1100 - 1000 is exactly 100 ticks, which is not yet enough; at 1101 the difference is 101 and
    // the new time appears.
    platform::clock::set(1100);
    od_kernal();
    EXPECT_EQ(text_at(24, 25, 8), "100 mins");
    platform::clock::set(1101);
    od_kernal();
    EXPECT_EQ(text_at(24, 25, 8), "42 mins ");
}

TEST_F(StatusLineTest, TheThreeStates) {
    od_kernal();  // the first pass draws the line once more
    EXPECT_EQ(kit::kit.last_status, 1);
    EXPECT_EQ(text_at(1, 25, 9), "Security:");

    // Help: the help line stands and is not refreshed.
    od_control.od_help_text2 =
        "  ZELKO - MARVA 3.01  File-list search door. Sysop keys: F1 leaves this help.  ";
    EXPECT_EQ(key_pass(kF9), -1);
    EXPECT_EQ(row_text(24), kHelp);
    od_control.caller_timelimit = 7;
    od_control.od_user_keyboard_on = 0;
    // Well past the 100-tick refresh, so the rows stay because help is showing and not because it
    // is too early.
    platform::clock::advance(500);
    od_kernal();
    EXPECT_EQ(row_text(24), kHelp);
    EXPECT_EQ(text_at(1, 25, 14), "  ZELKO - MARV");

    // Leaving help redraws the status line in full with current values.
    EXPECT_EQ(key_pass(kF1), -1);
    // The help line had covered the name, which a mere update of the changing fields would not
    // bring back.
    EXPECT_EQ(text_at(1, 24, 9), "Ann Smith");
    EXPECT_EQ(text_at(58, 24, 10), "[Keyboard]");
    EXPECT_EQ(text_at(24, 25, 6), "7 mins");

    // Off: the rows stay as last drawn and are not refreshed; on again redraws them.
    od_control.od_status_on = 0;
    // This pass lets the kernel see the line switched off, so that switching it on later counts as
    // a change.
    od_kernal();
    od_control.caller_timelimit = 8;
    platform::clock::advance(500);
    od_kernal();
    EXPECT_EQ(text_at(24, 25, 6), "7 mins");
    od_control.od_status_on = 1;
    od_kernal();
    EXPECT_EQ(text_at(24, 25, 6), "8 mins");
    expect_door_state_kept();
}

}  // namespace
