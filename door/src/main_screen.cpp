// Program entry and the main screen: title, menu bar, status panel, and the redraw after each
// menu operation.
#include <cstring>

#include "door.h"
#include "door_state.h"
#include "kit/od_door.h"
#include "menu_text.h"
#include "screen.h"

using namespace door_screen;

namespace {

void show_values(int row) {
    show_at(4, 15, var.boardname[row]);
    show_at(5, 15, var.boardph[row]);
    show_at(6, 15, var.boardadd[row]);
    show_at(7, 15, search_str);
}

// A caller without ANSI graphics goes on only on T; any other key hangs up.
void refuse_without_ansi() {
    if (od_control.caller_ansi != 0) return;
    od_disp_str("\n\rThis Door is only available in ANSI GRAPHICS mode.\n\r");
    od_disp_str("You have ANSI OFF.  Press T to try anyway or any other key to exit\n\r");
    if (key(1) != 'T') od_exit(0, 1);
}

}  // namespace

void show_panel_labels() {
    show_at(4, 3, "BOARD NAME:");
    show_at(5, 3, "PHONE NUM.:");
    show_at(6, 3, "ADDRESS   :");
    show_at(7, 3, "SEARCH STR:");
    show_at(8, 3, "MATCHES   :");
}

void door_main() {
    gg = mat = boards = aa = yo = g_show = pos_high = entry = menu_choice = 0;
    choices = multiplyer = nodefault = picks = done_select = 0;
    od_init();
    od_clr_scr();
    refuse_without_ansi();
    od_clr_scr();
    nodefault = picks = 0;
    choices = menu_text::kOptions;

    od_set_attrib(79);
    show_at(1, 1, menu_text::kTitle);
    od_set_attrib(113);
    od_disp_str(menu_text::kNotice);

    read_cfg();

    od_set_attrib(112);
    spaces_at(1, 21, 60);
    od_set_cursor(1, 21);
    for (int option = 1; option <= menu_text::kOptions; ++option) od_disp_str(menu_text::kOption[option]);

    od_set_attrib(15);
    show_panel_labels();
    od_set_attrib(3);
    show_values(1);

    od_control.od_chat_color1 = 14;
    od_control.od_chat_color2 = 15;

    od_set_attrib(48);
    show_at(2, 1, menu_text::kQuickReference[1]);
    od_set_attrib(31);
    show_at(1, 21, menu_text::kOption[1]);
    od_set_attrib(112);

    for (;;) {
        bar_menu();
        op_8();
    }
}

int stat_disp() {
    od_set_attrib(3);
    for (int row = 4; row <= 7; ++row) spaces_at(row, 15, 28);
    spaces_at(8, 15, 45);
    show_values(boards);
    od_set_attrib(127);
    od_set_cursor(2, 45);
    return 0;
}

int op_8() {
    if (nodefault == 0) {
        od_set_attrib(3);
        boards = 1;
        stat_disp();
    }
    if (nodefault == 1) {
        for (aa = 1; aa < entry; ++aa) {
            if (var.flag[aa] != 0) {
                boards = aa;
                stat_disp();
                return 0;
            }
        }
    }
    return 0;
}
