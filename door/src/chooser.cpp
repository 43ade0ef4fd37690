// CHOOSE LIST: the boards by name in a framed box, 19 to a page, each marked or not for the
// following searches.
#include <cstring>

#include "door.h"
#include "door_state.h"
#include "kit/od_door.h"
#include "screen.h"

using namespace door_screen;

namespace {

constexpr int kPageRows = 19;
constexpr int kBoxColumn = 28;
constexpr int kBoxWidth = 31;

// A board row offered by the chooser: a configured board in front of the first one whose name
// holds "DONE!". The end-marker row is never offered.
bool listed(int row) {
    return row < entry && std::strstr(var.boardname[row], "DONE!") == nullptr;
}

void show_help_text() {
    od_set_attrib(3);
    show_at(12, 1, "SPECIAL KEYS\n\r\n\rESC = Done\n\r<    = UP\n\r>    = Down\n\rSPACE to Select");
}

void erase_help_text() {
    show_at(12, 1, "            \n\r\n\r            \n\r         \n\r           \n\r               ");
}

void show_top_border() {
    od_set_attrib(49);
    frame_row(3, kBoxColumn, kBoxWidth, kTopLeft, kHorizontal, kTopRight);
}

// The name of a board on page row `page_row`, with its mark when it is marked.
void show_board(int page_row, int board) {
    const int row = page_row + 3;
    if (var.flag[board] != 0) {
        od_set_attrib(48);
        char_at(row, 30, kCheck);
        od_disp_str(var.boardname[board]);
        od_set_attrib(49);
    } else {
        show_at(row, 31, var.boardname[board]);
    }
}

void show_bottom_border(int row, bool more) {
    od_set_attrib(49);
    if (!more) {
        frame_row(row, kBoxColumn, kBoxWidth, kBottomLeft, kHorizontal, kBottomRight);
        return;
    }
    const char left[] = {kBottomLeft, kHorizontal, kJoinLeft, ' ', '\0'};
    const char right[] = {' ', kJoinRight, kHorizontal, kBottomRight, '\0'};
    show_at(row, kBoxColumn, left);
    od_set_attrib(62);
    od_disp_str(" PRESS ENTER FOR MORE. ");
    od_set_attrib(49);
    od_disp_str(right);
}

void toggle(int page_row) {
    const int board = page_row + multiplyer;
    const int row = page_row + 3;
    if (var.flag[board] == 0) {
        var.flag[board] = 1;
        ++picks;
        if (picks >= 1) nodefault = 1;
        od_set_attrib(48);
        char_at(row, 30, kCheck);
        od_disp_str(var.boardname[board]);
        od_set_attrib(49);
    } else {
        var.flag[board] = 0;
        --picks;
        if (picks <= 0) nodefault = 0;
        od_set_attrib(49);
        char_at(row, 30, ' ');
        od_disp_str(var.boardname[board]);
    }
}

void restore_hint_line() {
    od_set_attrib(48);
    show_at(2, 47, "[<]=LEFT [>]=RIGHT ");
    od_set_attrib(112);
}

}  // namespace

int op_2() {
    multiplyer = 0;
    g_show = 0;
    od_set_attrib(48);
    show_at(2, 47, "[<]=UP  [>]=DOWN  ");
    for (gg = 1; listed(gg); ++gg) {
        if (done_select == 1) break;
        if (g_show == kPageRows) {
            choose_loop();
            g_show = 0;
            if (done_select == 1) break;
        }
        if (g_show == 0) {
            show_help_text();
            show_top_border();
        }
        ++g_show;
        od_set_attrib(49);
        frame_row(g_show + 3, kBoxColumn, kBoxWidth, kVertical, ' ', kVertical);
        show_board(g_show, gg);
    }
    if (done_select == 1) {
        od_set_attrib(7);
        spaces_at(3, kBoxColumn, kBoxWidth);
        spaces_at(4, kBoxColumn, kBoxWidth);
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
    const int bottom = rows + 4;
    show_bottom_border(bottom, rows == kPageRows && listed(gg));

    int pick_board = 1;
    if (rows > 0) {
        od_set_attrib(48);
        char_at(4, 29, kBlock);
        od_set_attrib(49);
    }
    for (int ke1 = 0; ke1 != kEnter && ke1 != 'D' && ke1 != kEsc;) {
        ke1 = key(1);
        if (ke1 == '<' || ke1 == ',') {
            if (pick_board > 1) --pick_board;
        } else if (ke1 == '>' || ke1 == '.') {
            if (pick_board < rows) ++pick_board;
        } else if (ke1 == kEsc) {
            done_select = 1;
        } else if (ke1 == ' ' && rows > 0) {
            toggle(pick_board);
        }
        if (rows == 0) continue;
        od_set_attrib(48);
        char_at(pick_board + 3, 29, kBlock);
        od_set_attrib(49);
        od_set_attrib(48);
        if (pick_board > 1) char_at(pick_board + 2, 29, ' ');
        if (pick_board < rows) char_at(pick_board + 4, 29, ' ');
    }

    od_set_attrib(7);
    erase_help_text();
    for (int row = bottom; row >= 3; --row) spaces_at(row, kBoxColumn, kBoxWidth);
    od_set_attrib(49);
    return 0;
}
