// The sysop's local console: a virtual 80 x 25 text screen of (character, attribute) cells
// with the conio behaviour the kit expects. Rows and columns count from 1 and, for gotoxy,
// wherex/wherey and clreol, are relative to the current window.
//
//   line feed        down one row, column unchanged (scrolls the window at its bottom)
//   carriage return  to the window's first column
//   backspace        one column left, not past the window's left edge
//   bell             rings (the sysop's terminal gets BEL), nothing is written
//   other bytes      written at the cursor; after the window's last column the cursor stays
//                    there and the next character wraps to the next row (carriage return, line
//                    feed, backspace and gotoxy cancel the wrap), as on a VT-style terminal;
//                    the window scrolls at its bottom, and writing the bottom-right cell of the
//                    screen scrolls it at once
// A window outside the screen, and a position outside the window, are ignored.
#pragma once

#include <cstdint>

namespace platform::conio {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct text_info {
    uint8_t winleft, wintop, winright, winbottom;  // window, screen coordinates
    uint8_t attribute;                             // current text attribute
    uint8_t normattr;                              // attribute at start
    uint8_t screenheight, screenwidth;
    uint8_t curx, cury;    // cursor, relative to the window
    uint8_t wrap_pending;  // non-zero: the last column was written, the next character wraps
};

void window(int left, int top, int right, int bottom);
void gotoxy(int x, int y);
int wherex();
int wherey();
void textattr(int attribute);
int putch(int c);
int cputs(const char* text);
// `size` bytes as putch would write them one by one (a NUL is a character here).
void cputn(const char* bytes, int size);
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void clrscr();
void clreol();
void gettextinfo(text_info* info);
// Puts back the window, attribute and cursor (a pending wrap included) that gettextinfo took.
void settextinfo(const text_info& info);
// Copy a rectangle (screen coordinates, inclusive) out of / onto the screen, 2 bytes a cell.
int gettext(int left, int top, int right, int bottom, void* destination);
int puttext(int left, int top, int right, int bottom, const void* source);
// 1: non-zero when a key is waiting; 0: the next key (waits for one), scan code high, character low.
int bioskey(int command);

}  // namespace platform::conio
