// The kernel pass. (placeholder)
#include "kit/od_door.h"
#include "kit_globals.h"

void od_kernal() {}
