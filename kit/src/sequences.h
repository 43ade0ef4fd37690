// Every terminal sequence the kit sends to the caller, in one place.
//
// Colour (attribute byte: bits 0-2 foreground, bit 3 bright, bits 4-6 background, bit 7 blink)
//   AVATAR   22 1 attr                          od_set_attrib, od_clr_scr (attribute re-applied)
//   ANSI     ESC [ p;p;... m                    od_set_attrib, changed parts only:
//              1 bright, 0 steady/dim (resets all), 5 blink,
//              30-37 foreground, 40-47 background (ibm2ansii order below)
// Cursor
//   AVATAR   22 8 row col (one byte each)       od_set_cursor
//   ANSI     ESC [ row ; col H (decimal)        od_set_cursor
// Clear screen
//   all      12 (form feed)                     od_clr_scr
//   ANSI     then ESC [ 2 J  ESC [ H            od_clr_scr (a VT-style terminal ignores the form feed)
// Clear to end of line
//   AVATAR   22 7                               od_clr_line
//   ANSI     ESC [ K                            od_clr_line
//   plain    n blanks then n backspaces         od_clr_line (n = 80 - cursor column)
// Repeat a character
//   AVATAR   25 ch count                        od_repeat
//   others   count copies of ch                 od_repeat
// Plain control bytes
//   8 32 8   destructive backspace              line input, chat
//   7 .      bell and a dot, one page ring      od_page
//   10 13    line feed, carriage return         ends every line of the kit's texts
#pragma once

#include <cstdint>

namespace kit {

// Escape, the start of every ANSI sequence.
inline constexpr char kEsc = 27;

// AVATAR command introducer and its commands.
inline constexpr char kAvatarCommand = 22;
inline constexpr char kAvatarAttrib = 1;
inline constexpr char kAvatarClearEol = 7;
inline constexpr char kAvatarGoto = 8;
inline constexpr char kAvatarRepeat = 25;

// ANSI parameters of the colour sequence.
inline constexpr int8_t kAnsiReset = 0;  // steady, not bright, default colours
inline constexpr int8_t kAnsiBright = 1;
inline constexpr int8_t kAnsiBlink = 5;
inline constexpr int kAnsiBackgroundOffset = 10;

// ANSI foreground number of text-mode colours 0 to 7; the background number is 10 more.
inline constexpr uint8_t ibm2ansii[8] = {30, 34, 32, 36, 31, 35, 33, 37};
// Form feed and NUL: the clear-screen code sent to every caller.
inline constexpr char clearit[2] = {12, 0};
// ANSI clear screen and cursor home, sent after the form feed; no NUL, sent by length.
inline constexpr char ansi_clear_screen[7] = {kEsc, '[', '2', 'J', kEsc, '[', 'H'};
// Clear to end of line; no NUL, always sent by length.
inline constexpr char ansi_clear[3] = {kEsc, '[', 'K'};
inline constexpr char avatar_clear[2] = {kAvatarCommand, kAvatarClearEol};
// Destructive backspace.
inline constexpr char backstr[4] = {8, 32, 8, 0};
// The blank in attribute 112 the status line writes into column 80 of row 25 (character, attribute).
inline constexpr uint8_t block[2] = {32, 112};

// Capacity of the buffer an attribute or cursor sequence is built in.
inline constexpr int kSequenceCapacity = 40;

}  // namespace kit
