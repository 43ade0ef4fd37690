// Name, path and length-prefixed text helpers.
#pragma once

#include "kit/od_linkage.h"

OD_BEGIN_DECLS

// Capitalises every word in place (first letter upper, rest lower); removes one final line feed.
void toname(char* name);
// Copies the text before the first blank (all of it when there is none) into word.
char* first_word(const char* source, char* word);
// Points into source at the second word, or to an empty text.
const char* other_words(const char* source);
// directory, a backslash unless it ends with one, and file_name; one 80-byte buffer, overwritten.
char* makepath(const char* directory, const char* file_name);
// Length-prefixed field <- text, at most max_len characters; bytes after them are left alone.
unsigned char* c2pasc(unsigned char* field, unsigned char max_len, const char* text);
// Text <- length-prefixed field; a length above max_len gives the empty text.
char* pasc2c(char* text, const unsigned char* field, unsigned char max_len);

OD_END_DECLS
