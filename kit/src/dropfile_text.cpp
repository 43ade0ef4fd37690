// The six text drop-file layouts, read at start-up and written back at shutdown. (placeholder)
#include "kit_globals.h"

void read_dropfile() {}
void write_dropfile() {}
