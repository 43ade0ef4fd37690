// Text with pipe colour codes, and files shown to the caller a screen at a time.
#pragma once

#include "kit/od_linkage.h"

OD_BEGIN_DECLS

// Sends text as od_disp_str does, with pipe colour codes taken out and acted on:
//   |00 to |15   foreground colour 0 to 15 (the background stays)
//   |16 to |23   background colour 0 to 7 (the foreground and blink stay)
//   ||           one |
// A | followed by anything else is sent as it is. Starts the kit.
void od_disp_pipe(const char* text);
// Formats as od_printf does (at most 254 characters), then sends the result as od_disp_pipe does.
void od_printf_pipe(const char* format, ...) OD_PRINTF_FORMAT(1, 2);

// What od_show_file gives back.
enum {
    OD_FILE_MISSING = -1,  // the file cannot be opened (or is no regular file)
    OD_FILE_STOPPED = 0,   // the caller stopped it at a more-prompt
    OD_FILE_SHOWN = 1,     // shown to its end
};

// Sends a file (ANSI, AVATAR or plain text; its first megabyte) to the caller as it is, without
// its SAUCE record (the 128-byte record, its comment block and the end-of-file mark before them);
// the sysop's screen shows its text, colours and cursor moves. With more not 0, after every
// user_screen_length - 1 lines (22 when it is not set) the caller gets a more-prompt: Enter, Y
// or a blank the next page, C the rest without stopping, N or Esc stops. Starts the kit.
int od_show_file(const char* path, int more);

OD_END_DECLS
