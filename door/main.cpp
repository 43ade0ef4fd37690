// The search door's program entry. (placeholder until the door lands)
#include "kit/od_door.h"

int main() {
    od_init();
    od_disp_str("Zelko - Marva\n\r");
    od_exit(0, 0);
}
