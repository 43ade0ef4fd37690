// A door for the end-to-end tests that starts the kit and ends at once through od_exit with the
// errorlevel given as its first argument.
#include <cstdlib>

#include "kit/od_door.h"

int main(int argc, char** argv) {
    od_init();
    od_disp_str("started\n\r");
    od_exit(argc > 1 ? std::atoi(argv[1]) : 0, 0);
}
