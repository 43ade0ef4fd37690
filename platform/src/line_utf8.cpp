// The utf8 line option: code page 437 out as UTF-8, UTF-8 in as code page 437.
#include "line_utf8.h"

#include "platform/cp437.h"

namespace platform::serial {

void Utf8Encoder::encode(const uint8_t* bytes, size_t size, std::string& out) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        if (raw_left_ > 0) {
            --raw_left_;
            out.push_back(static_cast<char>(b));
            continue;
        }
        if (after_avatar_) {
            after_avatar_ = false;
            if (b == 1)
                raw_left_ = 1;  // attribute
            else if (b == 8)
                raw_left_ = 2;  // row, column
        } else if (b == 22) {
            after_avatar_ = true;
        } else if (b == 25) {
            raw_left_ = 2;  // character, count
        }
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        char utf8[4];
        const int n = cp437::encode_utf8(cp437::to_unicode(b), utf8);
        out.append(utf8, static_cast<size_t>(n));
    }
}

void Utf8Decoder::decode(const uint8_t* bytes, size_t size, std::string& out) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        if (need_ > 0) {
            if (b >= low_ && b <= high_) {
                code_ = (code_ << 6) | (b & 0x3F);
                low_ = 0x80;
                high_ = 0xBF;
                if (--need_ == 0) {
                    // Only glyphs above 127: a typed glyph never becomes a control key.
                    const int cp = cp437::from_unicode(code_);
                    if (cp >= 0x80) out.push_back(static_cast<char>(cp));
                }
                continue;
            }
            need_ = 0;  // broken sequence: dropped; this byte starts afresh
            low_ = 0x80;
            high_ = 0xBF;
        }
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else if (b >= 0xC2 && b <= 0xDF) {
            code_ = b & 0x1F;
            need_ = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            code_ = b & 0x0F;
            need_ = 2;
            if (b == 0xE0) low_ = 0xA0;   // no overlong forms
            if (b == 0xED) high_ = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            code_ = b & 0x07;
            need_ = 3;
            if (b == 0xF0) low_ = 0x90;
            if (b == 0xF4) high_ = 0x8F;  // nothing above U+10FFFF
        }
        // Any other byte (a stray continuation, C0, C1, F5 to FF) is dropped.
    }
}

}  // namespace platform::serial
