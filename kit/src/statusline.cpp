// The local status line in rows 24 and 25. (placeholder)
#include "kit_globals.h"

void status_create() {}
void status_update() {}
void show_help_line() {}
void store_cursor() {}
void restore_cursor() {}
