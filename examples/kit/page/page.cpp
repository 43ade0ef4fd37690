// A door that lets the caller page the sysop. The caller types why, and the page rings (a bell
// and a dot about once a second); the sysop answers with Alt-C on the node's console, which
// starts chat at the next ring. The sysop ends chat with Alt-C or Escape. Either way the caller
// gets a line about how it went and goes back to the BBS with errorlevel 0.
#include <kit/od_door.h>

namespace {

bool chatted = false;

void after_chat() {
    chatted = true;
}

}  // namespace

int main() {
    od_init();
    // Settings that start-up gives start values to are changed after od_init.
    od_control.od_chat_color1 = 0x0B;  // the sysop's text and the page's texts: bright cyan
    od_control.od_chat_color2 = 0x0E;  // the caller's text and the reason's frame: yellow
    od_control.od_page_len = 20;       // rings before " No response."
    od_control.od_cafter_chat = after_chat;

    // The page clears the screen and asks for a reason; an empty one returns at once.
    od_page();

    od_set_attrib(0x07);
    if (chatted) {
        od_disp_str("\n\rThanks for chatting.\n\r");
    } else if (od_control.caller_wantchat) {
        od_disp_str("\n\rThe sysop will see that you paged.\n\r");
    }
    od_disp_str("Press any key to go back to the BBS...");
    od_get_key(1);
    od_exit(0, 0);
}
