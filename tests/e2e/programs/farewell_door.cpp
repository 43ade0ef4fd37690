// A door for the end-to-end tests whose before-exit routine takes its time: it gives the caller
// five minutes back, says "farewell", waits for a key and says "gone". The door ends with
// errorlevel 20 when the caller types Q; the kit's own ends (the sysop's keys, carrier) reach
// the same routine.
//
// With the argument "exit-again" the routine ends with od_exit(7, 0) of its own after the key.
#include <cstring>

#include "kit/od_door.h"

namespace {

bool exit_again = false;

void farewell() {
    od_control.caller_timelimit += 5;
    od_disp_str("farewell\n\r");
    od_get_key(1);
    od_disp_str("gone\n\r");
    if (exit_again) od_exit(7, 0);
}

}  // namespace

int main(int argc, char** argv) {
    exit_again = argc > 1 && std::strcmp(argv[1], "exit-again") == 0;
    od_control.od_before_exit = farewell;
    od_init();
    od_control.od_clear_on_exit = 0;
    od_disp_str("ready\n\r");
    for (;;) {
        if (od_get_key(1) == 'Q') od_exit(20, 0);
    }
}
