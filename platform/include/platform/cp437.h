// Code page 437 and Unicode: the glyph of every byte, and the byte of a glyph.
#pragma once

#include <cstdint>

namespace platform::cp437 {

// The Unicode code point shown for byte b (0x00 to 0x1F and 0x7F as their PC glyphs).
char32_t to_unicode(uint8_t b);

// The byte whose glyph is code point c; plain ASCII maps to itself. Returns -1 when there is none.
int from_unicode(char32_t c);

// Writes the UTF-8 encoding of c into out (at least 4 bytes); returns the number of bytes.
int encode_utf8(char32_t c, char* out);

}  // namespace platform::cp437
