// A door for the end-to-end tests that shows the caller's data as the kit read it from the drop
// file (name, speed, security, minutes, screen width), then ends with errorlevel 0. An argument
// gives the screen width the door sets before it ends.
#include <cstdint>
#include <cstdlib>

#include "kit/od_door.h"

int main(int argc, char** argv) {
    od_init();
    od_printf("caller %s, %u baud, security %u, %d minutes, screen width %u\n\r", od_control.user_name,
              static_cast<unsigned>(od_control.baud), static_cast<unsigned>(od_control.user_security),
              od_control.caller_timelimit,
              static_cast<unsigned>(static_cast<uint8_t>(od_control.ra_screenwidth)));
    if (argc > 1) od_control.ra_screenwidth = static_cast<int8_t>(std::atoi(argv[1]));
    od_exit(0, 0);
}
