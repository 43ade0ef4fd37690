// A first door on the Brevannic kit. It greets the caller by name in colour, says how many
// minutes are left, waits for a key and ends with an errorlevel of its own. Ending through
// od_exit hands the drop file back to the BBS; the before-exit routine gives the caller five
// minutes back for the visit, so the BBS sees them in the rewritten drop file.
#include <kit/od_door.h>

namespace {

// What the BBS gets back when the caller leaves this door; the kit's own ends use 0 to 5.
constexpr int kErrorlevel = 20;
constexpr int kMinutesGiven = 5;

void give_minutes_back() {
    od_control.caller_timelimit += kMinutesGiven;
}

}  // namespace

int main() {
    // The before-exit routine is the one setting that start-up leaves alone.
    od_control.od_before_exit = give_minutes_back;
    od_init();

    od_clr_scr();
    od_set_cursor(2, 10);
    od_set_attrib(0x1F);  // bright white on blue
    od_printf(" Hello, %s! ", od_control.user_name);

    od_set_cursor(4, 10);
    od_set_attrib(0x0E);  // yellow on black
    od_printf("You have %d minutes left today.", od_control.caller_timelimit);

    od_set_cursor(6, 10);
    od_set_attrib(0x07);  // light grey on black
    od_disp_str("Press any key to go back to the BBS...");
    const char key = od_get_key(1);

    const bool printable = key >= ' ' && key <= '~';
    od_set_cursor(8, 10);
    od_set_attrib(0x0A);  // bright green on black
    od_printf("You pressed %c. Here are %d more minutes. Goodbye!\n\r", printable ? key : '?', kMinutesGiven);
    od_exit(kErrorlevel, 0);
}
