// A minimal door for the end-to-end tests: starts the kit, shows "ready", then echoes every key
// as "[c]" until the caller types Q.
#include "kit/od_door.h"

int main() {
    od_init();
    od_disp_str("ready\n\r");
    for (;;) {
        const char key = od_get_key(1);
        if (key == 'Q') od_exit(0, 0);
        const char echo[4] = {'[', key, ']', '\0'};
        od_disp_str(echo);
    }
}
