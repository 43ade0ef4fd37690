// ANSI and AVATAR codes of a shown file acted on the local console.
#include "local_art.h"

#include <algorithm>
#include <iterator>

#include "platform/conio.h"
#include "sequences.h"

namespace kit::local_art {

namespace {

// Runs a byte stream through a small state machine and carries out on the local console what the
// sequences in it ask for. Screen::feed hands each byte to byte(), which prints plain ones through
// text() and gathers the rest in members, so a half-read sequence waits there for the next call. A
// finished ANSI sequence goes to ansi_final, which reads parameters_ and count_ and passes 'm' on
// to select_graphic. AVATAR and ANSI colours both end up in attribute_, so either kind builds on
// what the other left.
constexpr uint8_t kFormFeed = 12;
// ANSI colour numbers 0 to 7 as text-mode colours (red and blue change places).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void Screen::feed(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) byte(bytes[i]);
}

void Screen::text(uint8_t b) {
    if (b == kFormFeed) {
        platform::conio::clrscr();
        return;
    }
    const char ch = static_cast<char>(b);
    platform::conio::cputn(&ch, 1);
}

void Screen::byte(uint8_t b) {
    switch (state_) {
        case State::Text:
            if (b == static_cast<uint8_t>(kEsc)) {
                state_ = State::Escape;
            } else if (avatar_ && b == static_cast<uint8_t>(kAvatarCommand)) {
                state_ = State::Avatar;
            } else if (avatar_ && b == static_cast<uint8_t>(kAvatarRepeat)) {
                state_ = State::Repeat;
                args_have_ = 0;
            } else {
                text(b);
            }
            return;
        case State::Escape:
            if (b == '[') {
                state_ = State::Csi;
                count_ = 0;
                // Parameters left out must read as 0: "ESC[;5H" leaves row 0 and column 5, and
                // ansi_final turns the 0 into 1.
                std::fill(std::begin(parameters_), std::end(parameters_), 0);
            } else {
                state_ = State::Text;  // other escapes are left out with their one byte
            }
            return;
        case State::Csi:
            if (b >= '0' && b <= '9') {
                if (count_ == 0) count_ = 1;
                int& p = parameters_[count_ - 1];
                // The cap keeps a long run of digits from overflowing int: 9999 and another 9 make
                // 99999, which goes back to 9999.
                p = std::min(p * 10 + (b - '0'), 9999);
            } else if (b == ';') {
                if (count_ == 0) count_ = 1;
                // At 16 parameters count_ stops growing, so the index count_ - 1 stays inside the
                // array.
                if (count_ < kMostParameters) ++count_;
            } else if (b >= 0x40 && b <= 0x7E) {
                state_ = State::Text;
                ansi_final(b);
            } else if (b < 0x20 || b > 0x3F) {
                // Control bytes and those from 0x7F up end the sequence and are not printed. The
                // other bytes from 0x20 to 0x3F keep it open: in "ESC[?7h" the '?' is passed over
                // and the 'h' ends it.
                state_ = State::Text;  // no sequence: left out
            }
            return;
        case State::Avatar:
            command_ = b;
            args_have_ = 0;
            // A command not named here counts as having no arguments, so the byte after it is read
            // as text again.
            args_needed_ = b == static_cast<uint8_t>(kAvatarAttrib) ? 1
                           : b == static_cast<uint8_t>(kAvatarGoto) ? 2
                                                                    : 0;
            if (args_needed_ == 0) {
                state_ = State::Text;
                if (b == static_cast<uint8_t>(kAvatarClearEol)) platform::conio::clreol();
            } else {
                state_ = State::AvatarArgs;
            }
            return;
        case State::AvatarArgs:
            // args_needed_ is 1 or 2 in this state, so the index stays within args_.
            args_[args_have_++] = b;
            if (args_have_ < args_needed_) return;
            state_ = State::Text;
            if (command_ == static_cast<uint8_t>(kAvatarAttrib)) {
                attribute_ = args_[0];
                platform::conio::textattr(attribute_);
            } else {
                // The row comes first in the stream but gotoxy takes the column first: 22 8 5 10
                // goes to column 10, row 5.
                platform::conio::gotoxy(args_[1], args_[0]);
            }
            return;
        case State::Repeat:
            args_[args_have_++] = b;
            if (args_have_ < 2) return;
            state_ = State::Text;
            // Goes to text() and not byte(), so a repeated character cannot start a sequence; a
            // count of 0 prints nothing.
            for (int i = 0; i < args_[1]; ++i) text(args_[0]);
            return;
    }
}

void Screen::ansi_final(uint8_t final) {
    const int first = count_ > 0 ? parameters_[0] : 0;
    // Cursor moves take a missing or 0 count as 1, while 'J' and 'K' need the 0 itself and so test
    // first.
    const int moves = std::max(first, 1);
    switch (final) {
        case 'm':
            select_graphic();
            break;
        case 'H':
        case 'f':
            platform::conio::gotoxy(count_ > 1 && parameters_[1] > 0 ? parameters_[1] : 1,
                                    first > 0 ? first : 1);
            break;
        case 'A':
            // Moves stop at the screen's edge: "ESC[5A" from row 3 gives -2, raised to row 1.
            platform::conio::gotoxy(platform::conio::wherex(),
                                    std::max(platform::conio::wherey() - moves, 1));
            break;
        case 'B':
            platform::conio::gotoxy(platform::conio::wherex(),
                                    std::min(platform::conio::wherey() + moves, platform::conio::kRows));
            break;
        case 'C':
            platform::conio::gotoxy(std::min(platform::conio::wherex() + moves, platform::conio::kColumns),
                                    platform::conio::wherey());
            break;
        case 'D':
            platform::conio::gotoxy(std::max(platform::conio::wherex() - moves, 1),
                                    platform::conio::wherey());
            break;
        case 'J':
            if (first == 2) platform::conio::clrscr();
            break;
        case 'K':
            if (first == 0) platform::conio::clreol();
            break;
        case 's':
            saved_x_ = platform::conio::wherex();
            saved_y_ = platform::conio::wherey();
            break;
        case 'u':
            // Without an earlier 's' this goes to column 1, row 1, the members' starting values.
            platform::conio::gotoxy(saved_x_, saved_y_);
            break;
        default:
            break;
    }
}

void Screen::select_graphic() {
    // A bare "ESC[m" has no parameters but still runs once, on the cleared first slot, and so
    // resets the colours.
    const int n = count_ == 0 ? 1 : count_;
    // Codes apply in order to a copy, and the console is set once at the end. "0;1;31" gives 7,
    // then 0x0F, then 0x0C.
    uint8_t a = attribute_;
    for (int i = 0; i < n; ++i) {
        const int p = parameters_[i];
        if (p == 0) {
            a = 7;
        } else if (p == 1) {
            a |= 0x08;
        } else if (p == 5) {
            a |= 0x80;
        } else if (p == 22) {
            a &= static_cast<uint8_t>(~0x08);
        } else if (p == 25) {
            a &= static_cast<uint8_t>(~0x80);
        } else if (p >= 30 && p <= 37) {
            a = static_cast<uint8_t>((a & 0xF8) | kAnsiToPc[p - 30]);
        } else if (p >= 40 && p <= 47) {
            // 0x8F keeps blink, bright and foreground: code 44 on 0x0C gives 0x1C.
            a = static_cast<uint8_t>((a & 0x8F) | (kAnsiToPc[p - 40] << 4));
        } else if (p == 39) {
            a = static_cast<uint8_t>((a & 0xF8) | 7);
        } else if (p == 49) {
            a &= 0x8F;
        }
    }
    attribute_ = a;
    platform::conio::textattr(a);
}

}  // namespace kit::local_art
