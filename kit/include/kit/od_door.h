// The kit's public operations: start-up and shutdown, output, input, the kernel pass and paging.
#pragma once

#include "kit/od_control.h"

void od_init();
[[noreturn]] void od_exit(int errorlevel, char hangup);

// Output: everything the caller sees leaves through od_disp, mirrored on the local console.
void od_disp(const char* buffer, int size, char local_echo);
void od_disp_str(const char* string);
void od_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void od_set_attrib(int attribute);
void od_set_cursor(int row, int col);
void od_clr_scr();
void od_clr_line();
void od_repeat(char ch, unsigned char times);

// Input from the caller's line and the local keyboard, through the kit's ring buffer.
char od_get_key(int wait);
void od_input_str(char* string, int max_len, unsigned char min_char, unsigned char max_char);
void od_clear_keybuffer();

// The kernel pass: carrier, inactivity, minutes, the sysop's keys, the status line, caller input.
void od_kernal();

// Lets the caller page the sysop.
void od_page();
