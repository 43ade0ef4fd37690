// Kit start-up: od_init. (placeholder until the start-up work lands)
#include "kit/od_door.h"
#include "kit_globals.h"

void od_init() {
    if (inited) return;
    inited = 1;
}
