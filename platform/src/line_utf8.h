// The utf8 line option: code page 437 out as UTF-8, UTF-8 in as code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::serial {

// Translates what the kit sends. Bytes below 128 (text, control bytes, ANSI sequences) pass
// unchanged; bytes 128 to 255 become the UTF-8 of their glyph. The parameter bytes of the AVATAR
// codes the kit sends (22 1 attribute, 22 8 row column, 25 character count) pass unchanged, since
// they are numbers or a character the terminal repeats, not text.
class Utf8Encoder {
  public:
    void encode(const uint8_t* bytes, size_t size, std::string& out);

  private:
    int raw_left_ = 0;           // parameter bytes still to pass unchanged
    bool after_avatar_ = false;  // the previous byte was 22, the next names the code
};

// Translates what the caller types. ASCII passes unchanged; a complete, valid UTF-8 sequence
// becomes the code page 437 byte of its glyph, or nothing when code page 437 has no such glyph
// above 127; a sequence that is not valid UTF-8 is dropped. A sequence may arrive split over calls.
class Utf8Decoder {
  public:
    void decode(const uint8_t* bytes, size_t size, std::string& out);

  private:
    char32_t code_ = 0;
    int need_ = 0;        // continuation bytes still expected
    uint8_t low_ = 0x80;  // bounds of the next continuation byte (overlongs, surrogates, > U+10FFFF)
    uint8_t high_ = 0xBF;
};

}  // namespace platform::serial
