// Menus: a lightbar menu for ANSI and AVATAR callers, a hot-key menu for plain ones.
#pragma once

#include "kit/od_linkage.h"

OD_BEGIN_DECLS

// What a menu gives back when the caller leaves it with Esc.
enum { OD_MENU_ESCAPE = -1 };

// Shows count choices (1 to 32) one below the other from row, col, each padded to the longest,
// in normal_attrib, the one at start (0-based) in bar_attrib; returns the index of the choice
// taken, or OD_MENU_ESCAPE. Up and Left move the bar to the previous choice, Down and Right to
// the next (round at the ends), Home and End to the first and last; Enter takes the one under
// the bar. hot_keys, when not null, holds one key per choice (a space for none); null gives each
// choice the first letter or digit of its text. A hot key (either case) moves the bar to its
// choice and takes it. The colour is put back after. A caller without ANSI or AVATAR gets
// od_hotkey_menu instead. Starts the kit.
int od_lightbar_menu(const char* const* items, int count, const char* hot_keys, int row, int col,
                     int normal_attrib, int bar_attrib, int start);

// The choices as lines "[K] text" at the cursor, then "Your choice? ", and waits for one of the
// hot keys (as od_lightbar_menu gives them) or Esc; echoes the key taken and returns its index,
// or OD_MENU_ESCAPE. Other keys are ignored. Starts the kit.
int od_hotkey_menu(const char* const* items, int count, const char* hot_keys);

OD_END_DECLS
