// A door that only pages the sysop: starts the kit, runs od_page, says when the page has
// returned, then waits for keys until the caller presses Q and ends with errorlevel 0.
//
//   pagedoor [RINGS [OKAY_TO_PAGE]]   od_page_len and od_okaytopage after start-up
#include <cstdlib>

#include "kit/od_door.h"

int main(int argc, char** argv) {
    od_init();
    if (argc > 1) od_control.od_page_len = static_cast<int8_t>(std::strtol(argv[1], nullptr, 10));
    if (argc > 2) od_control.od_okaytopage = static_cast<int8_t>(std::strtol(argv[2], nullptr, 10));

    od_page();
    od_disp_str("\n\rPage returned.\n\r");
    for (;;) {
        const char key = od_get_key(1);
        if (key == 'q' || key == 'Q') break;
    }
    od_exit(0, 0);
}
