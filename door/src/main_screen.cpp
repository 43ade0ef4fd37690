// Program entry and the main screen: title, menu bar, status panel, and the redraw after each
// menu operation.
#include <cstring>

#include "door/door.h"
#include "door/door_state.h"
#include "drawing.h"
#include "kit/od_door.h"
#include "layout.h"
#include "menu_text.h"

namespace door {

using namespace screen;
using namespace layout;

namespace {

// Overwrites without blanking and sets no colour, so the caller sees to both first. The search
// string is the same whichever row is passed.
void show_values(int row) {
    show_at(kNameRow, kValueColumn, var.boardname[row]);
    show_at(kPhoneRow, kValueColumn, var.boardph[row]);
    show_at(kAddressRow, kValueColumn, var.boardadd[row]);
    show_at(kSearchRow, kValueColumn, search_str);
}

// A caller without ANSI graphics goes on only on T; any other key hangs up.
void refuse_without_ansi() {
    if (od_control.caller_ansi != 0) return;
    od_disp_str("\n\rThis Door is only available in ANSI GRAPHICS mode.\n\r");
    od_disp_str("You have ANSI OFF.  Press T to try anyway or any other key to exit\n\r");
    if (key(1) != 'T') od_exit(0, 1);
}

}  // namespace

// Draws in the attribute already set. HELP calls it again because its page covers the panel.
void show_panel_labels() {
    show_at(kNameRow, kLabelColumn, "BOARD NAME:");
    show_at(kPhoneRow, kLabelColumn, "PHONE NUM.:");
    show_at(kAddressRow, kLabelColumn, "ADDRESS   :");
    show_at(kSearchRow, kLabelColumn, "SEARCH STR:");
    show_at(kMatchesRow, kLabelColumn, "MATCHES   :");
}

void door_main() {
    door_state = DoorSharedState{};
    od_init();
    od_clr_scr();
    refuse_without_ansi();
    od_clr_scr();
    nodefault = picks = 0;
    choices = menu_text::kOptions;

    od_set_attrib(attr::kTitle);
    show_at(kTitleRow, kTitleColumn, menu_text::kTitle);
    od_set_attrib(attr::kNotice);
    od_disp_str(menu_text::kNotice);

    // Has to come before show_values(1), which takes board 1 from the table.
    read_cfg();

    od_set_cursor(kBarRow, kBarColumn);
    od_set_attrib(attr::kBar);
    // The options fill only 39 of the bar's 60 columns, so these spaces wipe the rest of the
    // notice, columns 60 to 80.
    repeat(' ', kBarWidth);
    od_set_cursor(kBarRow, kBarColumn);
    for (int option = 1; option <= menu_text::kOptions; ++option) od_disp_str(menu_text::kOption[option]);

    od_set_attrib(attr::kLabel);
    show_panel_labels();
    od_set_attrib(attr::kValue);
    show_values(1);

    od_control.od_chat_color1 = attr::kChatSysop;
    od_control.od_chat_color2 = attr::kChatCaller;

    // bar_menu draws nothing until a key arrives, so the first highlight and its quick-reference
    // line are drawn here.
    show_quick_reference(1);
    od_set_attrib(attr::kHighlight);
    show_at(kBarRow, kBarColumn, menu_text::kOption[1]);
    od_set_attrib(attr::kBar);

    // QUIT leaves this loop through od_exit; the other options return, and op_8 then settles which
    // board the panel shows.
    for (;;) {
        bar_menu();
        op_8();
    }
}

int stat_disp() {
    od_set_attrib(attr::kValue);
    for (int row = kNameRow; row <= kSearchRow; ++row) spaces_at(row, kValueColumn, kValueWidth);
    // show_values doesn't write this row, so an old count would stay. Columns 15 to 59 are
    // blanked, which also covers the LOOKING text from column 20.
    spaces_at(kMatchesRow, kValueColumn, kMatchesWidth);
    show_values(boards);
    od_set_attrib(attr::kResting);
    od_set_cursor(kQuickRow, kRestColumn);
    return 0;
}

// Brings boards back to a usable row: a search that runs through the whole list leaves it equal to
// entry, one past the last board. With nodefault 0 that row is 1, with nodefault 1 the first
// flagged one; if none is flagged, boards and panel stay as they are.
int op_8() {
    if (nodefault == 0) {
        od_set_attrib(attr::kValue);
        boards = 1;
        stat_disp();
    }
    if (nodefault == 1) {
        for (int aa = 1; aa < entry; ++aa) {
            if (var.flag[aa] != 0) {
                boards = aa;
                stat_disp();
                return 0;
            }
        }
    }
    return 0;
}

}  // namespace door
