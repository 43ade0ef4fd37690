// Output to the caller and the local console. (placeholder)
#include "kit/od_door.h"
#include "kit_globals.h"

void od_disp(const char* buffer, int size, char local_echo) {}
void od_disp_str(const char* string) {}
void od_printf(const char* format, ...) {}
void od_set_attrib(int attribute) {}
void od_set_cursor(int row, int col) {}
void od_clr_scr() {}
void od_clr_line() {}
void od_repeat(char ch, unsigned char times) {}
