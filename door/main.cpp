// The search door's program entry.
#include "door.h"

int main() {
    door_main();
}
