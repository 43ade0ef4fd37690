// The lightbar menu on row 1: move with < and > (or the cursor keys left and right), jump with a
// first letter, take with ENTER.
#include "door/door.h"
#include "door/door_state.h"
#include "drawing.h"
#include "kit/od_door.h"
#include "layout.h"
#include "menu_text.h"
#include "platform/wait.h"

namespace door {

using namespace screen;
using namespace layout;

namespace {

// Options are written end to end from column 21, so all are redrawn in order and only the
// attribute differs. The bar's attribute is set again at the end because the quick-reference line
// changes it.
void redraw_bar(int highlighted) {
    od_set_cursor(kBarRow, kBarColumn);
    for (int option = 1; option <= menu_text::kOptions; ++option) {
        od_set_attrib(option == highlighted ? attr::kHighlight : attr::kBar);
        od_disp_str(menu_text::kOption[option]);
    }
    show_quick_reference(highlighted);
    od_set_attrib(attr::kBar);
}

// The option a jump key takes, or 0.
int jump_option(int k) {
    switch (k) {
        case 'S':
            return 1;
        case 'C':
            return 2;
        case 'R':
            return 3;
        case 'H':
        case '?':
            return 4;
        case 'Q':
        case kEsc:
            return 5;
        default:
            return 0;
    }
}

// The notice is as wide as the bar and replaces it whole; the pause leaves it readable before
// od_exit.
[[noreturn]] void quit() {
    od_set_cursor(kBarRow, kBarColumn);
    od_set_attrib(attr::kNotice);
    od_disp_str(menu_text::kNotice);
    platform::pause_seconds(2);
    od_exit(0, 0);
}

}  // namespace

// Takes 1 to kOptions; entry 0 is empty and would leave the old line standing. Each text is 80
// characters, so no blanking is needed.
void show_quick_reference(int option) {
    od_set_cursor(kQuickRow, kQuickColumn);
    od_set_attrib(attr::kQuickReference);
    od_disp_str(menu_text::kQuickReference[option]);
}

int bar_menu() {
    // pos_high outlives the call, so the bar resumes at the option last used; this only lifts a
    // starting value below 1.
    if (pos_high < 1) pos_high = 1;
    od_set_attrib(attr::kBar);
    for (bool taken = false; !taken;) {
        const int k = key(1);
        bool redraw = true;
        if (k == '<' || k == ',' || k == OD_KEY_LEFT) {
            // Wraps at both ends: with five choices, left from 1 gives 5 and right from 5 gives 1.
            pos_high = pos_high > 1 ? pos_high - 1 : choices;
        } else if (k == '>' || k == '.' || k == OD_KEY_RIGHT) {
            pos_high = pos_high < choices ? pos_high + 1 : 1;
        } else if (const int option = jump_option(k); option != 0) {
            // A jump key needs no ENTER, but the bar is still redrawn so that the highlight
            // matches the operation about to run.
            pos_high = option;
            taken = true;
        } else {
            // ENTER takes the option already highlighted, and other keys are ignored, so neither
            // needs a redraw.
            redraw = false;
            taken = k == kEnter;
        }
        if (redraw) redraw_bar(pos_high);
    }
    menu_choice = pos_high;
    done_select = 0;
    switch (menu_choice) {
        case 1:
            op_1();
            break;
        case 2:
            op_2();
            break;
        case 3:
            op_3();
            break;
        case 4:
            op_4();
            break;
        default:
            quit();
    }
    return 0;
}

}  // namespace door
