// CHOOSE LIST: the boards by name in a framed box, 19 to a page, each marked or not for the
// following searches.
#include <cstring>

#include "door/door.h"
#include "door/door_state.h"
#include "drawing.h"
#include "kit/od_door.h"
#include "layout.h"

namespace door {

using namespace screen;
using namespace layout;

namespace {

// The chooser's own part of the door's state, by its members' names.
int& gg = door_state.chooser.gg;
int& g_show = door_state.chooser.g_show;
int& multiplyer = door_state.chooser.multiplyer;

// A board row offered by the chooser: a configured board in front of the first one whose name
// holds "DONE!". The end-marker row is never offered.
bool listed(int row) {
    return row < entry && !ends_chooser_list(var.boardname[row]);
}

void show_help_text() {
    od_set_attrib(attr::kChooserKeys);
    show_at(kChooserKeysRow, kChooserKeysColumn,
            "SPECIAL KEYS\n\r\n\rESC = Done\n\r<    = UP\n\r>    = Down\n\rSPACE to Select");
}

void erase_help_text() {
    show_at(kChooserKeysRow, kChooserKeysColumn,
            "            \n\r\n\r            \n\r         \n\r           \n\r               ");
}

void show_top_border() {
    od_set_attrib(attr::kChooserBox);
    frame_row(kChooserRow, kChooserColumn, kChooserWidth, kTopLeft, kHorizontal, kTopRight);
}

// The screen row of page row `page_row` (1 for a page's first board).
int screen_row(int page_row) {
    return kChooserRow + page_row;
}

// The name of a board on page row `page_row`, with its mark when it is marked.
void show_board(int page_row, int board) {
    const int row = screen_row(page_row);
    if (var.flag[board] != 0) {
        od_set_attrib(attr::kChooserMark);
        char_at(row, kChooserMarkColumn, kCheck);
        od_disp_str(var.boardname[board]);
        od_set_attrib(attr::kChooserBox);
    } else {
        show_at(row, kChooserNameColumn, var.boardname[board]);
    }
}

void show_bottom_border(int row, bool more) {
    od_set_attrib(attr::kChooserBox);
    if (!more) {
        frame_row(row, kChooserColumn, kChooserWidth, kBottomLeft, kHorizontal, kBottomRight);
        return;
    }
    const char left[] = {kBottomLeft, kHorizontal, kJoinLeft, ' ', '\0'};
    const char right[] = {' ', kJoinRight, kHorizontal, kBottomRight, '\0'};
    show_at(row, kChooserColumn, left);
    od_set_attrib(attr::kChooserMore);
    od_disp_str(" PRESS ENTER FOR MORE. ");
    od_set_attrib(attr::kChooserBox);
    od_disp_str(right);
}

void toggle(int page_row) {
    const int board = page_row + multiplyer;
    const int row = screen_row(page_row);
    if (var.flag[board] == 0) {
        var.flag[board] = 1;
        ++picks;
        if (picks >= 1) nodefault = 1;
        od_set_attrib(attr::kChooserMark);
        char_at(row, kChooserMarkColumn, kCheck);
        od_disp_str(var.boardname[board]);
        od_set_attrib(attr::kChooserBox);
    } else {
        var.flag[board] = 0;
        --picks;
        if (picks <= 0) nodefault = 0;
        od_set_attrib(attr::kChooserBox);
        char_at(row, kChooserMarkColumn, ' ');
        od_disp_str(var.boardname[board]);
    }
}

void restore_hint_line() {
    od_set_attrib(attr::kQuickReference);
    show_at(kQuickRow, kHintColumn, "[<]=LEFT [>]=RIGHT ");
    od_set_attrib(attr::kBar);
}

}  // namespace

bool ends_chooser_list(const char* board_name) {
    return std::strstr(board_name, "DONE!") != nullptr;
}

int op_2() {
    multiplyer = 0;
    g_show = 0;
    od_set_attrib(attr::kQuickReference);
    show_at(kQuickRow, kHintColumn, "[<]=UP  [>]=DOWN  ");
    for (gg = 1; listed(gg); ++gg) {
        if (done_select == 1) break;
        if (g_show == kChooserPageRows) {
            choose_loop();
            g_show = 0;
            if (done_select == 1) break;
        }
        if (g_show == 0) {
            show_help_text();
            show_top_border();
        }
        ++g_show;
        od_set_attrib(attr::kChooserBox);
        frame_row(screen_row(g_show), kChooserColumn, kChooserWidth, kVertical, ' ', kVertical);
        show_board(g_show, gg);
    }
    if (done_select == 1) {
        od_set_attrib(attr::kChooserErase);
        spaces_at(kChooserRow, kChooserColumn, kChooserWidth);
        spaces_at(screen_row(1), kChooserColumn, kChooserWidth);
        erase_help_text();
        stat_disp();
        if (picks > 0) nodefault = 1;
        restore_hint_line();
        return 0;
    }
    if (g_show == 0) {
        // No board to offer: the empty box, closed by ENTER, D or ESC.
        show_help_text();
        show_top_border();
    }
    choose_loop();
    boards = 1;
    stat_disp();
    if (picks > 0) nodefault = 1;
    restore_hint_line();
    return 0;
}

int choose_loop() {
    const int rows = g_show;
    // The page's first board is gg - rows: the boards of a page follow each other.
    multiplyer = gg - rows - 1;
    const int bottom = screen_row(rows + 1);
    show_bottom_border(bottom, rows == kChooserPageRows && listed(gg));

    int pick_board = 1;
    if (rows > 0) {
        od_set_attrib(attr::kChooserMark);
        char_at(screen_row(1), kChooserCursorColumn, kBlock);
        od_set_attrib(attr::kChooserBox);
    }
    for (int ke1 = 0; ke1 != kEnter && ke1 != 'D' && ke1 != kEsc;) {
        ke1 = key(1);
        if (ke1 == '<' || ke1 == ',' || ke1 == OD_KEY_UP) {
            if (pick_board > 1) --pick_board;
        } else if (ke1 == '>' || ke1 == '.' || ke1 == OD_KEY_DOWN) {
            if (pick_board < rows) ++pick_board;
        } else if (ke1 == kEsc) {
            done_select = 1;
        } else if (ke1 == ' ' && rows > 0) {
            toggle(pick_board);
        } else if (is_cursor_key(ke1)) {
            continue;  // the other cursor keys do nothing here
        }
        if (rows == 0) continue;
        od_set_attrib(attr::kChooserMark);
        char_at(screen_row(pick_board), kChooserCursorColumn, kBlock);
        // The box's colour and at once the block's again: callers receive both changes; keep them.
        od_set_attrib(attr::kChooserBox);
        od_set_attrib(attr::kChooserMark);
        if (pick_board > 1) char_at(screen_row(pick_board - 1), kChooserCursorColumn, ' ');
        if (pick_board < rows) char_at(screen_row(pick_board + 1), kChooserCursorColumn, ' ');
    }

    od_set_attrib(attr::kChooserErase);
    erase_help_text();
    for (int row = bottom; row >= kChooserRow; --row) spaces_at(row, kChooserColumn, kChooserWidth);
    od_set_attrib(attr::kChooserBox);
    return 0;
}

}  // namespace door
