// The input field: a line of text edited in a field of its own on the caller's screen.
#pragma once

#include "kit/od_linkage.h"

OD_BEGIN_DECLS

// What od_input_field ended with.
enum {
    OD_FIELD_ESCAPE = 0,  // the caller pressed Esc: string holds the default text
    OD_FIELD_ENTER = 1,   // the caller pressed Enter: string holds what was typed
};

// Reads up to max_len characters (at most 255) into string (room for max_len + 1 bytes) in a
// field at the cursor, width columns wide (0, or more than max_len: max_len), drawn in attribute
// (0: the current colour). The field starts holding default_text (null: empty; it may be string
// itself) with the cursor at its end. Characters 32 to 255 but 127 are inserted at the cursor;
// Left, Right, Home and End move it; Backspace (or DEL) removes the character before it, Delete
// the one under it; a text longer than the field scrolls. mask, when not 0, is shown in place of
// every character (a password). Enter ends with what was typed, Esc with the default text; the
// cursor is left after the field and the colour put back. A caller without ANSI or AVATAR gets a
// plain line: typing and Backspace at its end only. Starts the kit.
int od_input_field(char* string, int max_len, int width, const char* default_text, char mask, int attribute);

OD_END_DECLS
