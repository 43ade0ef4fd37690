// The kit's public operations: start-up and shutdown, output, input, the kernel pass and paging.
#pragma once

#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "kit/od_control.h"
#include "kit/od_field.h"
#include "kit/od_linkage.h"
#include "kit/od_log.h"
#include "kit/od_menu.h"
#include "kit/od_show.h"

OD_BEGIN_DECLS

void od_init(void);
OD_NORETURN void od_exit(int errorlevel, char hangup);

// Output: everything the caller sees leaves through od_disp, mirrored on the local console.
void od_disp(const char* buffer, int size, char local_echo);
void od_disp_str(const char* string);
void od_printf(const char* format, ...) OD_PRINTF_FORMAT(1, 2);
void od_set_attrib(int attribute);
void od_set_cursor(int row, int col);
void od_clr_scr(void);
void od_clr_line(void);
void od_repeat(char ch, unsigned char times);

// Input from the caller's line and the local keyboard, through the kit's ring buffer.
// od_get_key hands out characters only: a key that is no character reads as no key.
char od_get_key(int wait);
// The caller's cursor and editing keys, as od_get_key_code hands them out beside the characters
// (1 to 255): the keyboard code of the same key, scan code in the high byte and character 0.
enum {
    OD_KEY_HOME = 0x4700,
    OD_KEY_UP = 0x4800,
    OD_KEY_PGUP = 0x4900,
    OD_KEY_LEFT = 0x4B00,
    OD_KEY_RIGHT = 0x4D00,
    OD_KEY_END = 0x4F00,
    OD_KEY_DOWN = 0x5000,
    OD_KEY_PGDN = 0x5100,
    OD_KEY_INSERT = 0x5200,
    OD_KEY_DELETE = 0x5300,
};
// As od_get_key, but a cursor or editing key comes back as its OD_KEY_ code, and a character
// as 1 to 255 (unsigned); 0 when nothing is pending and wait is zero.
int od_get_key_code(int wait);
// As od_get_key_code, but waits at most milliseconds (0 or less: only looks) for a key, serving
// the kernel pass all the while and giving up the processor between passes; 0 when none came.
int od_get_key_timeout(int milliseconds);
void od_input_str(char* string, int max_len, unsigned char min_char, unsigned char max_char);
void od_clear_keybuffer(void);

// The kernel pass: carrier, inactivity, minutes, the sysop's keys, the status line, caller input.
void od_kernal(void);

// True when the latest kernel pass took no input from either side and none is waiting to be
// read: a key poll would find nothing, and further passes could change nothing the caller or the
// sysop sees before the line or the keyboard is looked at again. Long work that polls a key and
// runs a pass for every item (the search, for every list line) may then go on for a short while,
// well under a millisecond, without them; while input is pending it polls and passes for every item.
bool od_kernal_quiet(void);

// The seconds left of the caller's time, counted from the caller's minutes and the part of the
// current minute gone by (caller_timelimit counts whole minutes); 0 when none is left.
int od_seconds_left(void);

// Lets the caller page the sysop.
void od_page(void);

OD_END_DECLS
