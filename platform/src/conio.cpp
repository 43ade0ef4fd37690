// The virtual 80 x 25 screen and its conio operations. (placeholder)
#include "platform/conio.h"

namespace conio {

void window(int left, int top, int right, int bottom) {}
void gotoxy(int x, int y) {}
int wherex() { return 1; }
int wherey() { return 1; }
void textattr(int attribute) {}
int putch(int c) { return c; }
int cputs(const char* text) { return 0; }
int cprintf(const char* format, ...) { return 0; }
void clrscr() {}
void clreol() {}
void gettextinfo(text_info* info) { *info = text_info{1, 1, 80, 25, 7, 7, 25, 80, 1, 1}; }
int gettext(int left, int top, int right, int bottom, void* destination) { return 1; }
int puttext(int left, int top, int right, int bottom, const void* source) { return 1; }
int bioskey(int command) { return 0; }

}  // namespace conio
