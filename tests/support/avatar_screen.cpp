/*
 * Turns a stream of bytes into a grid of characters and PC attributes. feed() gathers control
 * codes in pending_, which outlives the call, so a code cut between two reads still works; a
 * finished code is carried out there or in ansi(), and other bytes go to put(). All of them share
 * the cursor, the current attribute and the pending wrap, so a code that moves the cursor must
 * also settle the wrap. Positions count from 0 inside and from 1 in cell().
 */
#include "avatar_screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/cp437.h"

namespace testing_support {
namespace {

constexpr uint8_t kAvatarLead = 22;  // ^V
constexpr uint8_t kRepeat = 25;      // ^Y
constexpr uint8_t kClear = 12;       // ^L
constexpr uint8_t kClearAttribute = 3;

constexpr uint8_t kEscape = 27;
// Red and blue trade places between the two numberings: ANSI 1 becomes 4 and ANSI 4 becomes 1,
// while 3 (red and green) becomes 6.
constexpr uint8_t kAnsiPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI colour number to the PC's

// Length of the whole code that starts with `pending` (its first byte ^V, ^Y or ESC), or 0
// while it is not yet known.
size_t code_length(const std::string& pending) {
    // Fixed at three bytes (lead, character, count), so the answer is known from the first byte;
    // feed() waits for the rest.
    if (static_cast<uint8_t>(pending[0]) == kRepeat) return 3;
    if (static_cast<uint8_t>(pending[0]) == kEscape) {
        if (pending.size() < 2) return 0;
        if (pending[1] != '[') return 2;  // not a sequence this terminal knows: dropped
        const auto last = static_cast<uint8_t>(pending.back());
        // '[' itself lies in the range of final bytes, hence the test for more than two. ESC [ 2 J
        // gives 0 until the J arrives, then 4.
        return pending.size() > 2 && last >= 0x40 && last <= 0x7E ? pending.size() : 0;
    }
    if (pending.size() < 2) return 0;
    switch (pending[1]) {
        case 1:
            return 3;  // attribute
        case 8:
            return 4;  // row, column
        default:
            return 2;
    }
}

}  // namespace

AvatarScreen::AvatarScreen() {
    attr_ = 7;
    for (auto& row : cells_) {
        for (auto& slot : row) slot = Slot{' ', 7};
    }
}

// Paints with the current attribute, so a caller that wants another must set attr_ first, as
// kClear does.
void AvatarScreen::clear_all() {
    for (auto& row : cells_) {
        for (auto& slot : row) slot = Slot{' ', attr_};
    }
    row_ = col_ = 0;
    wrap_pending_ = false;
}

void AvatarScreen::scroll() {
    // Source and target overlap by all but one row, which memmove allows and memcpy does not.
    std::memmove(&cells_[0], &cells_[1], sizeof(cells_[0]) * (kScreenRows - 1));
    for (auto& slot : cells_[kScreenRows - 1]) slot = Slot{' ', attr_};
}

void AvatarScreen::put(uint8_t byte) {
    switch (byte) {
        case 7:
            return;  // bell
        case 8:
            if (col_ > 0) --col_;
            wrap_pending_ = false;
            return;
        // Line feed keeps the column; a carriage return is what goes back to the left edge.
        case 10:
            if (row_ == kScreenRows - 1) {
                scroll();
            } else {
                ++row_;
            }
            wrap_pending_ = false;
            return;
        case 13:
            col_ = 0;
            wrap_pending_ = false;
            return;
        case kClear:
            attr_ = kClearAttribute;
            clear_all();
            return;
        default:
            break;
    }
    // A glyph in the last column leaves the cursor there, and the wrap happens when another glyph
    // comes. So 80 glyphs followed by CR LF move down one row, not two.
    if (wrap_pending_) {
        col_ = 0;
        if (row_ == kScreenRows - 1) {
            scroll();
        } else {
            ++row_;
        }
        wrap_pending_ = false;
    }
    cells_[row_][col_] = Slot{byte, attr_};
    if (col_ == kScreenColumns - 1) {
        wrap_pending_ = true;
    } else {
        ++col_;
    }
}

void AvatarScreen::feed(std::string_view bytes) {
    for (char ch : bytes) {
        uint8_t b = static_cast<uint8_t>(ch);
        if (pending_.empty()) {
            if (b == kAvatarLead || b == kRepeat || b == kEscape) {
                pending_ += ch;
            } else {
                put(b);
            }
            continue;
        }
        pending_ += ch;
        size_t length = code_length(pending_);
        // Length 0 means that more bytes are needed to tell, so the code stays in pending_ for the
        // next byte.
        if (length == 0 || pending_.size() < length) continue;
        const auto* code = reinterpret_cast<const uint8_t*>(pending_.data());
        if (code[0] == kEscape) {
            // A two-byte escape falls through here and is dropped without touching the screen.
            if (pending_.size() > 2) ansi(pending_);
        } else if (code[0] == kRepeat) {
            // Goes straight to put(), so a repeated line feed acts as one each time, while a
            // repeated lead byte is drawn as a glyph and starts no code. A count of 0 draws
            // nothing.
            for (int i = 0; i < code[2]; ++i) put(code[1]);
        } else {
            switch (code[1]) {
                case 1:
                    attr_ = code[2];
                    break;
                case 2:
                    attr_ |= 0x80;
                    break;
                case 3:
                    if (row_ > 0) --row_;
                    break;
                case 4:
                    if (row_ < kScreenRows - 1) ++row_;
                    break;
                case 5:
                    if (col_ > 0) --col_;
                    break;
                case 6:
                    if (col_ < kScreenColumns - 1) ++col_;
                    break;
                case 7:
                    for (int c = col_; c < kScreenColumns; ++c) cells_[row_][c] = Slot{' ', attr_};
                    break;
                case 8:
                    // Row and column are checked apart: row 30, column 10 leaves the row alone and
                    // still sets col_ to 9.
                    if (code[2] >= 1 && code[2] <= kScreenRows) row_ = code[2] - 1;
                    if (code[3] >= 1 && code[3] <= kScreenColumns) col_ = code[3] - 1;
                    break;
                default:
                    break;  // codes this terminal does not know are dropped
            }
            wrap_pending_ = false;
        }
        pending_.clear();
    }
}

void AvatarScreen::ansi(const std::string& sequence) {
    std::vector<int> params;
    // -1 marks a parameter that was left out. ESC [ ; 5 H yields -1 and 5, which param() turns
    // into row 1, column 5.
    int value = -1;
    for (size_t i = 2; i + 1 < sequence.size(); ++i) {
        const char ch = sequence[i];
        if (ch >= '0' && ch <= '9') {
            value = (value < 0 ? 0 : value * 10) + (ch - '0');
        } else if (ch == ';') {
            params.push_back(value);
            value = -1;
        }
    }
    // The last parameter has no semicolon after it. Pushing it here also means params is never
    // empty, so a bare ESC [ m resets the attribute.
    params.push_back(value);
    auto param = [&](size_t i, int fallback) {
        return i < params.size() && params[i] > 0 ? params[i] : fallback;
    };
    wrap_pending_ = false;
    switch (sequence.back()) {
        case 'H':
        case 'f':
            // param() gives at least 1 here, so only the upper bound needs a clamp.
            row_ = std::min(param(0, 1), kScreenRows) - 1;
            col_ = std::min(param(1, 1), kScreenColumns) - 1;
            break;
        case 'A':
            row_ = std::max(row_ - param(0, 1), 0);
            break;
        case 'B':
            row_ = std::min(row_ + param(0, 1), kScreenRows - 1);
            break;
        case 'C':
            col_ = std::min(col_ + param(0, 1), kScreenColumns - 1);
            break;
        case 'D':
            col_ = std::max(col_ - param(0, 1), 0);
            break;
        case 'K':
            for (int c = col_; c < kScreenColumns; ++c) cells_[row_][c] = Slot{' ', attr_};
            break;
        case 'J':
            if (param(0, 0) == 2) {
                // clear_all() sends the cursor home, but this sequence leaves it where it was, so
                // the position is put back.
                const int row = row_, col = col_;
                clear_all();
                row_ = row;
                col_ = col;
            }
            break;
        case 'm':
            // Applied in order, each on the result of the last: 0;1;31 goes from 7 to 0x0F to
            // 0x0C.
            for (int p : params) {
                if (p <= 0) {
                    attr_ = 7;
                } else if (p == 1) {
                    attr_ |= 0x08;
                } else if (p == 5) {
                    attr_ |= 0x80;
                } else if (p >= 30 && p <= 37) {
                    attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kAnsiPc[p - 30]);
                } else if (p >= 40 && p <= 47) {
                    // The mask keeps foreground, bright and blink; the shift binds tighter than
                    // the |, so 44 adds 0x10.
                    attr_ = static_cast<uint8_t>((attr_ & 0x8F) | kAnsiPc[p - 40] << 4);
                }
            }
            break;
        default:
            break;
    }
}

Cell AvatarScreen::cell(int row, int col) const {
    Cell out;
    // A position off the screen gives a default Cell rather than an error.
    if (row < 1 || row > kScreenRows || col < 1 || col > kScreenColumns) return out;
    const Slot& slot = cells_[row - 1][col - 1];
    out.ch = platform::cp437::to_unicode(slot.ch);
    // Attribute 0x9E, for example, unpacks to foreground 6, bright, background 1, blinking.
    out.fg = slot.attr & 7;
    out.bright = (slot.attr & 8) != 0;
    out.bg = (slot.attr >> 4) & 7;
    out.blink = (slot.attr & 0x80) != 0;
    return out;
}

}  // namespace testing_support
