// Drawing helpers shared by the door's screens, and the key and text conventions they use.
#pragma once

#include <cstring>

#include "kit/od_door.h"
#include "platform/conio.h"

namespace door::screen {

// Code page 437 characters of the frames, the marks and the cursor block.
inline constexpr char kTopLeft = '\xC9';  // double frame corners and lines
inline constexpr char kTopRight = '\xBB';
inline constexpr char kBottomLeft = '\xC8';
inline constexpr char kBottomRight = '\xBC';
inline constexpr char kHorizontal = '\xCD';
inline constexpr char kVertical = '\xBA';
inline constexpr char kCheck = '\xFB';     // the mark of a chosen list
inline constexpr char kBlock = '\xDB';     // the chooser's cursor block
inline constexpr char kJoinLeft = '\xB5';  // frame joints around the "more" message
inline constexpr char kJoinRight = '\xC6';

inline constexpr char kEsc = 27;
inline constexpr char kEnter = 13;

// Letters a to z to capitals; everything else as it is.
inline int upper(int c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

inline void upper_in_place(char* text) {
    for (; *text; ++text) *text = static_cast<char>(upper(static_cast<unsigned char>(*text)));
}

// A key from the caller or the sysop: a character in capitals, or a caller's cursor key as its
// OD_KEY_ code (where any key is asked for, it counts as one).
inline int key(int wait) {
    return upper(od_get_key_code(wait));
}

inline bool is_cursor_key(int k) {
    return k > 0xFF;
}

inline void show_at(int row, int col, const char* text) {
    od_set_cursor(row, col);
    od_disp_str(text);
}

inline void char_at(int row, int col, char c) {
    const char text[2] = {c, '\0'};
    show_at(row, col, text);
}

// n copies of c (n at most 80) at the cursor.
inline void repeat(char c, int n) {
    char text[81];
    if (n > 80) n = 80;
    if (n < 0) n = 0;
    std::memset(text, c, static_cast<size_t>(n));
    text[n] = '\0';
    od_disp_str(text);
}

inline void spaces_at(int row, int col, int n) {
    od_set_cursor(row, col);
    repeat(' ', n);
}

// Clears from the cursor to the end of the row on both screens: the kit's clear leaves column 80
// of the local screen, which the console's own clear-to-end-of-line takes.
inline void clear_to_end() {
    od_clr_line();
    platform::conio::clreol();
}

// Clears a row from column 1: to its end for a caller with ANSI, by writing plain_width blanks for
// one without (who went on with T).
inline void clear_row(int row, int plain_width) {
    od_set_cursor(row, 1);
    if (od_control.caller_ansi != 0)
        clear_to_end();
    else
        repeat(' ', plain_width);
}

// One row of a double frame `width` characters wide: left, width - 2 times fill, right.
inline void frame_row(int row, int col, int width, char left, char fill, char right) {
    od_set_cursor(row, col);
    char text[81];
    if (width > 80) width = 80;
    if (width < 2) width = 2;
    text[0] = left;
    std::memset(text + 1, fill, static_cast<size_t>(width - 2));
    text[width - 1] = right;
    text[width] = '\0';
    od_disp_str(text);
}

// A three-row box of double frame lines with an empty middle row.
inline void box(int top, int col, int width) {
    frame_row(top, col, width, kTopLeft, kHorizontal, kTopRight);
    frame_row(top + 1, col, width, kVertical, ' ', kVertical);
    frame_row(top + 2, col, width, kBottomLeft, kHorizontal, kBottomRight);
}

}  // namespace door::screen
