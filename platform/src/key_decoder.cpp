// Decoding terminal bytes into BIOS keyboard codes.
#include "key_decoder.h"

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint16_t kEscapeKey = 0x011B;

// Scan codes of the US keyboard for the printable ASCII characters 0x20 to 0x7E.
constexpr uint8_t kScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // sp-/
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                                      // 0-9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                                        // :-@
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // N-Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                                              // [-`
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // a-m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // n-z
    0x1A, 0x2B, 0x1B, 0x29,                                                                          // {-~
};

uint8_t scan_of(uint8_t c) {
    return (c >= 0x20 && c <= 0x7E) ? kScan[c - 0x20] : 0;
}

bool is_letter(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Keys that send an Escape sequence, and their codes plain, with Shift, with Ctrl and with Alt.
enum Special { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F1 };
constexpr uint16_t kSpecial[22][4] = {
    {0x4800, 0x4800, 0x8D00, 0x9800}, {0x5000, 0x5000, 0x9100, 0xA000}, {0x4B00, 0x4B00, 0x7300, 0x9B00},
    {0x4D00, 0x4D00, 0x7400, 0x9D00}, {0x4700, 0x4700, 0x7700, 0x9700}, {0x4F00, 0x4F00, 0x7500, 0x9F00},
    {0x4900, 0x4900, 0x8400, 0x9900}, {0x5100, 0x5100, 0x7600, 0xA100}, {0x5200, 0x5200, 0x9200, 0xA200},
    {0x5300, 0x5300, 0x9300, 0xA300}, {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00}, {0x3E00, 0x5700, 0x6100, 0x6B00}, {0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x4000, 0x5900, 0x6300, 0x6D00}, {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000}, {0x4400, 0x5D00, 0x6700, 0x7100}, {0x8500, 0x8700, 0x8900, 0x8B00},
    {0x8600, 0x8800, 0x8A00, 0x8C00},
};

// xterm's modifier parameter is 1 plus a mask: 1 Shift, 2 Alt, 4 Ctrl.
uint16_t special_key(int key, int modifier) {
    const int mask = modifier > 1 ? modifier - 1 : 0;
    const int column = (mask & 4) ? 2 : (mask & 2) ? 3 : (mask & 1) ? 1 : 0;
    return kSpecial[key][column];
}

// The key named by a final byte: cursor keys, Home, End and F1 to F4; -1 for none.
int key_of_final(uint8_t final) {
    switch (final) {
        case 'A':
            return Up;
        case 'B':
            return Down;
        case 'C':
            return Right;
        case 'D':
            return Left;
        case 'H':
            return Home;
        case 'F':
            return End;
        case 'P':
            return F1;
        case 'Q':
            return F1 + 1;
        case 'R':
            return F1 + 2;
        case 'S':
            return F1 + 3;
        default:
            return -1;
    }
}

// The key of "ESC [ n ~"; -1 for none.
int key_of_tilde(int n) {
    switch (n) {
        case 1:
        case 7:
            return Home;
        case 2:
            return Ins;
        case 3:
            return Del;
        case 4:
        case 8:
            return End;
        case 5:
            return PgUp;
        case 6:
            return PgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return F1 + (n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return F1 + 5 + (n - 17);
        case 23:
        case 24:
            return F1 + 10 + (n - 23);
        default:
            return -1;
    }
}

// Expected length of a UTF-8 sequence from its first byte; 0 when it cannot start one.
size_t utf8_length(uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

bool is_continuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

void emit(std::deque<uint16_t>& out, uint16_t key) {
    if (key != 0) out.push_back(key);
}

}  // namespace

uint16_t KeyDecoder::plain_key(uint8_t b) {
    switch (b) {
        case 0x00:
            return 0x0300;
        case 0x08:
        case 0x7F:
            return 0x0E08;
        case 0x09:
            return 0x0F09;
        case 0x0A:
            return 0x1C0A;
        case 0x0D:
            return 0x1C0D;
        case 0x1B:
            return kEscapeKey;
        case 0x1C:
            return 0x2B1C;
        case 0x1D:
            return 0x1B1D;
        case 0x1E:
            return 0x071E;
        case 0x1F:
            return 0x0C1F;
        default:
            break;
    }
    if (b < 0x20) return static_cast<uint16_t>(scan_of(static_cast<uint8_t>('a' + b - 1)) << 8 | b);
    if (b < 0x7F) return static_cast<uint16_t>(scan_of(b) << 8 | b);
    return 0;
}

uint16_t KeyDecoder::alt_key(uint8_t b) {
    switch (b) {
        case 0x08:
        case 0x7F:
            return 0x0E00;
        case 0x09:
            return 0xA500;
        case 0x0D:
            return 0x1C00;
        case 0x1B:
            return 0x0100;
        case ' ':
            return 0x3920;
        default:
            break;
    }
    const uint8_t scan = scan_of(b);
    if (scan == 0) return 0;
    // The digit row's keys have their own Alt codes (Alt+1 is 0x7800 ... Alt+= is 0x8300).
    if (!is_letter(b) && scan >= 0x02 && scan <= 0x0D) return static_cast<uint16_t>((scan + 0x76) << 8);
    return static_cast<uint16_t>(scan << 8);
}

void KeyDecoder::feed(uint8_t byte, uint64_t now_ms, std::deque<uint16_t>& out) {
    if (held_size_ == kMaxHeld) held_size_ = 0;  // no key sequence is this long: drop it
    held_[held_size_++] = byte;
    last_ms_ = now_ms;
    drain(false, out);
}

void KeyDecoder::settle(uint64_t now_ms, std::deque<uint16_t>& out) {
    if (holding() && now_ms >= deadline()) drain(true, out);
}

void KeyDecoder::drain(bool final, std::deque<uint16_t>& out) {
    while (held_size_ > 0) {
        const size_t used = decode(final, out);
        if (used == 0) return;
        for (size_t i = used; i < held_size_; ++i) held_[i - used] = held_[i];
        held_size_ -= used;
    }
}

size_t KeyDecoder::decode(bool final, std::deque<uint16_t>& out) const {
    const uint8_t* b = held_.data();
    const size_t n = held_size_;

    if (b[0] >= 0x80) {
        const size_t length = utf8_length(b[0]);
        size_t i = 1;
        while (i < n && i < length && is_continuation(b[i])) ++i;
        if (length == 0 || (i < length && (i < n || final))) {
            // Not UTF-8: a byte with the eighth bit set is Alt (meta) and the key of the low seven.
            emit(out, alt_key(static_cast<uint8_t>(b[0] & 0x7F)));
            return 1;
        }
        if (i < length) return 0;
        char32_t c = b[0] & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) c = c << 6 | (b[k] & 0x3F);
        static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return length;
        const int ch = cp437::from_unicode(c);
        if (ch >= 0x20 && ch < 0x7F) {
            emit(out, plain_key(static_cast<uint8_t>(ch)));
        } else if (ch >= 0x80) {
            emit(out, static_cast<uint16_t>(ch));
        }
        return length;
    }

    if (b[0] != kEsc) {
        emit(out, plain_key(b[0]));
        return 1;
    }
    if (n == 1) {
        if (!final) return 0;
        emit(out, kEscapeKey);
        return 1;
    }

    if (b[1] == 'O') {  // SS3: cursor keys and F1 to F4 in application mode
        if (n == 2) {
            if (!final) return 0;
            emit(out, alt_key('O'));
            return 2;
        }
        const int key = key_of_final(b[2]);
        if (key >= 0) emit(out, special_key(key, 1));
        if (b[2] == 'M') emit(out, plain_key('\r'));  // keypad Enter
        return 3;
    }

    if (b[1] == '[') {
        if (n == 2) {
            if (!final) return 0;
            emit(out, alt_key('['));
            return 2;
        }
        if (b[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A ... E
            if (n == 3) {
                if (!final) return 0;
                return 3;
            }
            if (b[3] >= 'A' && b[3] <= 'E') emit(out, special_key(F1 + (b[3] - 'A'), 1));
            return 4;
        }
        // CSI: parameter bytes, intermediate bytes, one final byte.
        int params[2] = {0, 0};
        int count = 0;
        size_t i = 2;
        for (; i < n; ++i) {
            const uint8_t c = b[i];
            if (c >= '0' && c <= '9') {
                if (count < 2 && params[count] < 1000) params[count] = params[count] * 10 + (c - '0');
            } else if (c == ';') {
                ++count;
            } else if (c >= 0x20 && c <= 0x3F) {
                // other parameter or intermediate bytes: kept out of the key's meaning
            } else if (c >= 0x40 && c <= 0x7E) {
                const int modifier = count >= 1 ? params[1] : 1;
                int key = -1;
                if (c == '~') {
                    key = key_of_tilde(params[0]);
                } else {
                    key = key_of_final(c);
                }
                if (key >= 0) emit(out, special_key(key, modifier));
                if (c == 'Z') emit(out, 0x0F00);  // Shift+Tab
                return i + 1;
            } else {
                return i;  // broken sequence: dropped, the byte that broke it is read anew
            }
        }
        return final ? n : 0;
    }

    if (b[1] == kEsc) {  // Escape, then whatever the second Escape starts
        emit(out, kEscapeKey);
        return 1;
    }
    const uint16_t alt = alt_key(b[1]);
    if (alt != 0) {
        emit(out, alt);
        return 2;
    }
    emit(out, kEscapeKey);
    return 1;
}

}  // namespace platform
