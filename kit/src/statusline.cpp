// The sysop's status line in rows 24 and 25 of the local console, and the help line that takes
// its place. Drawn locally only; every drawing leaves the door's window, attribute and cursor as
// they were.
#include <cstdint>

#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/conio.h"

namespace kit {

namespace {

constexpr int kLineAttribute = 0x70;
constexpr int kAlertAttribute = 0xF0;
constexpr int kNameRow = 24;
constexpr int kFieldRow = 25;

// Row 24 before the name line is written over it: 69 blanks, "[Line: 1]", 2 blanks.
const char kNameRowFrame[] =
    "                                                                     [Line: 1]  ";
// Row 25's fixed texts in 79 columns; column 80 is placed as a cell of its own.
const char kFieldRowFrame[] =
    "Security:        Time:                                               [F9]=Help ";
static_assert(sizeof kNameRowFrame - 1 == 80);
static_assert(sizeof kFieldRowFrame - 1 == 79);

// The bottom-right cell: a blank in the line's attribute.
const uint8_t block[2] = {' ', kLineAttribute};

// Frames a drawing: the door's console state saved, the full screen in the line's attribute.
class Drawing {
  public:
    Drawing() {
        store_cursor();
        platform::conio::textattr(kLineAttribute);
        platform::conio::window(1, 1, platform::conio::kColumns, platform::conio::kRows);
    }
    ~Drawing() { restore_cursor(); }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
};

void at(int column, int row) {
    platform::conio::gotoxy(column, row);
}

void alert(int column, int row, bool on, const char* marker, const char* blanks) {
    at(column, row);
    if (on) {
        platform::conio::textattr(kAlertAttribute);
        platform::conio::cputs(marker);
        platform::conio::textattr(kLineAttribute);
    } else {
        platform::conio::cputs(blanks);
    }
}

}  // namespace

void store_cursor() {
    platform::conio::gettextinfo(&kit.user_text);
}

void restore_cursor() {
    platform::conio::settextinfo(kit.user_text);
}

void status_create() {
    const auto& c = od_control;
    if (!c.od_status_on) return;
    Drawing drawing;

    at(1, kNameRow);
    platform::conio::cputs(kNameRowFrame);
    at(1, kNameRow);
    platform::conio::cprintf("%.35s of %.25s at %u baud", c.user_name, c.user_location,
                             static_cast<unsigned>(c.baud));

    at(1, kFieldRow);
    platform::conio::cputs(kFieldRowFrame);
    // Writing the bottom-right cell as text would scroll the screen.
    platform::conio::puttext(platform::conio::kColumns, platform::conio::kRows, platform::conio::kColumns,
                             platform::conio::kRows, block);
    at(11, kFieldRow);
    platform::conio::cprintf("%u", static_cast<unsigned>(c.user_security));
    at(24, kFieldRow);
    platform::conio::cprintf("%d mins", c.caller_timelimit);
    if (c.caller_ansi) {
        at(40, kFieldRow);
        platform::conio::cputs("[ANSI]");
    }
    if (c.od_avatar) {
        at(47, kFieldRow);
        platform::conio::cputs("[AVT]");
    }
    if (c.ra_sysop_next) {
        at(35, kFieldRow);
        platform::conio::cputs("[SN]");
    }
    if (c.caller_wantchat) alert(57, kFieldRow, true, "[Want-Chat]", "");
    if (!c.od_user_keyboard_on) alert(58, kNameRow, true, "[Keyboard]", "");
}

void status_update() {
    const auto& c = od_control;
    kit.last_statup = platform::clock::ticks();
    if (!c.od_status_on) return;
    Drawing drawing;

    at(24, kFieldRow);
    platform::conio::cprintf("%d mins   ", c.caller_timelimit);
    at(35, kFieldRow);
    platform::conio::cputs(c.ra_sysop_next ? "[SN] " : "     ");
    platform::conio::cputs(c.caller_ansi ? "[ANSI] " : "       ");
    platform::conio::cputs(c.od_avatar ? "[AVT] " : "      ");
    alert(58, kNameRow, !c.od_user_keyboard_on, "[Keyboard]", "          ");
    alert(57, kFieldRow, c.caller_wantchat != 0, "[Want-Chat]", "           ");
}

void show_help_line() {
    Drawing drawing;
    at(1, kNameRow);
    // At most one row: a longer text would wrap on into row 25 and past the screen's end.
    if (od_control.od_help_text) platform::conio::cprintf("%.80s", od_control.od_help_text);
    at(1, kFieldRow);
    platform::conio::cputs(help_line_notice().c_str());
}

}  // namespace kit
