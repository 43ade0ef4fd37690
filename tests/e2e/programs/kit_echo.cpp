// A minimal door for the end-to-end tests: starts the kit, shows "ready", then echoes every key
// as "[c]" until the caller types Q. The local screen is left as it was at the end, so tests can
// read what the sysop saw last.
//
// With KIT_ECHO_HOLD_LINE set, a second process keeps the caller's line (descriptor 3) open after
// the door ends, until the caller closes it, so that only a hang-up by the door ends the line
// for the caller.
#include <unistd.h>

#include <cstdlib>

#include "kit/od_door.h"

namespace {

void hold_line() {
    int door_alive[2];
    if (pipe(door_alive) != 0) return;
    if (fork() != 0) {
        close(door_alive[0]);
        return;  // the door keeps the write end until it ends
    }
    close(door_alive[1]);
    for (int fd = 0; fd < 1024; ++fd) {
        if (fd != 3 && fd != door_alive[0]) close(fd);
    }
    char byte;
    while (read(door_alive[0], &byte, 1) > 0) {
    }
    // The door has ended: keep the line until the caller's end closes or the door hung it up.
    char buffer[256];
    while (read(3, buffer, sizeof buffer) > 0) {
    }
    _exit(0);
}

}  // namespace

int main() {
    if (std::getenv("KIT_ECHO_HOLD_LINE")) hold_line();
    od_init();
    od_control.od_clear_on_exit = 0;
    od_disp_str("ready\n\r");
    for (;;) {
        const char key = od_get_key(1);
        if (key == 'Q') od_exit(0, 0);
        const char echo[4] = {'[', key, ']', '\0'};
        od_disp_str(echo);
    }
}
