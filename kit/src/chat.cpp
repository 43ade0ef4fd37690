// Sysop page and chat. (placeholder)
#include "kit/od_door.h"
#include "kit_globals.h"

void chat() {}
void od_page() {}
