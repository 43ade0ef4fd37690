// RESET (every list searched again, confirmed in a box) and HELP (a framed page over the work area).
#include <cstring>
#include <iterator>
#include <string>

#include "door/door.h"
#include "door/door_state.h"
#include "drawing.h"
#include "kit/od_door.h"
#include "layout.h"
#include "platform/wait.h"

namespace door {

using namespace screen;
using namespace layout;

namespace {

// The 53 characters between the frames of rows 4 to 22 of the help page.
constexpr const char* kHelpText[] = {
    "           ZELKO - MARVA  2.01    H E L P            ",
    "   ALL movement up, down, left & right is with < & >.",
    "   START:  Start the search after entering a search  ",
    "           string.  Do not use DOS wild cards.       ",
    "   CHOOSE LIST: Select a specific list to search or  ",
    "           a group of lists.  a \xFB marks the list.    ",
    "   RESET:  Reset the search to ALL lists available.  ",
    "           This is the default setting.              ",
    "   HELP:   This screen.                              ",
    "   QUIT:   Exit and return to the Bulletin Board.    ",
    "   ===============================================   ",
    "   The second line is a quick referance line, it has ",
    "  a few basic instructions and a brief explination   ",
    "  of the highlighted option in line one.             ",
    "   You may JUMP to any option on the first line by   ",
    "  pressing the first letter of that option.          ",
    "   If you search for CAR, you will get any program   ",
    "  with the word CAR in it's name or description.     ",
    "  IE: CAR, CARd, CARdinal, CARpet......              ",
};

// The page's text rows fill the work area between the two frame rows.
constexpr int kHelpLines = static_cast<int>(std::size(kHelpText));
static_assert(kHelpLines == kWorkBottomRow - kWorkTopRow - 1, "the help page fills the work area");

// A caller without ANSI has the page blanked with this many spaces a row.
constexpr int kPlainClearWidth = 77;

constexpr bool every_line_53() {
    for (const char* text : kHelpText)
        if (std::char_traits<char>::length(text) != 53) return false;
    return true;
}
static_assert(every_line_53(), "each help line is 53 characters between its frames");

void help_line(int row, char left, const char* text, char right) {
    char line[56];
    line[0] = left;
    std::memcpy(line + 1, text, 53);
    line[54] = right;
    line[55] = '\0';
    show_at(row, kHelpColumn, line);
}

}  // namespace

int op_3() {
    for (int row = 1; row < entry; ++row) var.flag[row] = 0;
    nodefault = 0;
    picks = 0;
    od_set_attrib(attr::kBoxFrame);
    box(kBoxRow, kResetBoxColumn, kBoxWidth);
    od_set_attrib(attr::kBoxText);
    show_at(kBoxRow + 1, kResetBoxColumn + 1, "   The search parameter has been reset to ALL   ");
    platform::pause_seconds(3);
    // The box is blanked from one column to its left to the end of the row.
    od_set_attrib(attr::kBoxErase);
    for (int row = kBoxRow + 2; row >= kBoxRow; --row)
        spaces_at(row, kResetBoxColumn - 1, kScreenColumns - kResetBoxColumn + 2);
    return 0;
}

int op_4() {
    od_set_attrib(attr::kHelpPage);
    char rule[54];
    std::memset(rule, kHorizontal, 53);
    rule[53] = '\0';
    help_line(kWorkTopRow, kTopLeft, rule, kTopRight);
    for (int i = 0; i < kHelpLines; ++i) help_line(kWorkTopRow + 1 + i, kVertical, kHelpText[i], kVertical);
    char bottom[54];
    std::memset(bottom, kHorizontal, 53);
    std::memcpy(bottom + 9, "      PRESS ANY KEY TO RETURN     ", 34);
    bottom[53] = '\0';
    help_line(kWorkBottomRow, kBottomLeft, bottom, kBottomRight);

    od_set_attrib(attr::kLabel);
    key(1);
    for (int row = kWorkBottomRow; row >= kWorkTopRow; --row) clear_row(row, kPlainClearWidth);
    od_set_attrib(attr::kLabel);
    show_panel_labels();
    od_set_attrib(attr::kValue);
    stat_disp();
    return 0;
}

}  // namespace door
