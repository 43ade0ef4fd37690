// Decoding the caller's cursor and editing keys from their ESC sequences.
#include "caller_keys.h"

#include "kit/od_door.h"

namespace kit::input {
namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kNoKey = 0;

bool parameter_byte(uint8_t b) {
    return b >= 0x30 && b <= 0x3F;
}
bool intermediate_byte(uint8_t b) {
    return b >= 0x20 && b <= 0x2F;
}
bool final_byte(uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}

uint16_t key_of_final(uint8_t final) {
    switch (final) {
        case 'A':
            return OD_KEY_UP;
        case 'B':
            return OD_KEY_DOWN;
        case 'C':
            return OD_KEY_RIGHT;
        case 'D':
            return OD_KEY_LEFT;
        case 'H':
            return OD_KEY_HOME;
        case 'F':
            return OD_KEY_END;
        default:
            return kNoKey;
    }
}

// ESC [ n ~ : the key numbered by the first parameter (a modifier may follow after ";").
uint16_t key_of_number(const uint8_t* params, size_t size) {
    int n = 0;
    size_t i = 0;
    for (; i < size && params[i] >= '0' && params[i] <= '9' && n < 100; ++i) n = n * 10 + (params[i] - '0');
    if (i == 0 || (i < size && params[i] != ';')) return kNoKey;
    switch (n) {
        case 1:
        case 7:
            return OD_KEY_HOME;
        case 2:
            return OD_KEY_INSERT;
        case 3:
            return OD_KEY_DELETE;
        case 4:
        case 8:
            return OD_KEY_END;
        case 5:
            return OD_KEY_PGUP;
        case 6:
            return OD_KEY_PGDN;
        default:
            return kNoKey;
    }
}

bool string_introducer(uint8_t b) {
    return b == 'P' || b == ']' || b == 'X' || b == '^' || b == '_';
}
// What a control string may hold: text, format effectors, and the high bytes of a title.
bool string_byte(uint8_t b) {
    return (b >= 0x08 && b <= 0x0D) || (b >= 0x20 && b != 0x7F);
}
constexpr uint8_t kBell = 7;

}  // namespace

uint16_t CallerKeys::key_of_sequence(uint8_t final) const {
    if (overlong_ || (state_ != State::Parameters && state_ != State::Intermediates)) return kNoKey;
    if (held_[1] == '[' && final == '~') return key_of_number(held_.data() + 2, held_size_ - 3);
    return key_of_final(final);
}

CallerKeys::Step CallerKeys::advance(uint8_t byte, KeyRun& out) {
    switch (state_) {
        case State::Escape:
            if (byte == '[' || byte == 'O') {
                state_ = State::Parameters;
                return Step::More;
            }
            if (string_introducer(byte)) {
                state_ = State::String;
                return Step::More;
            }
            return Step::Broken;
        case State::Parameters:
            // The Linux console's F1 to F5: ESC [ [ and one letter.
            if (byte == '[' && held_size_ == 3 && held_[1] == '[') {
                state_ = State::ConsoleKey;
                return Step::More;
            }
            if (parameter_byte(byte)) return Step::More;
            [[fallthrough]];
        case State::Intermediates:
            // An intermediate byte ends the parameters: a parameter after one breaks the form.
            if (intermediate_byte(byte)) {
                state_ = State::Intermediates;
                return Step::More;
            }
            if (!final_byte(byte)) return Step::Broken;
            if (const uint16_t key = key_of_sequence(byte); key != kNoKey) out.push(key);
            return Step::Done;
        case State::ConsoleKey:
            return final_byte(byte) ? Step::Done : Step::Broken;
        case State::String:
            if (byte == kBell) return Step::Done;
            if (byte == kEsc) {
                state_ = State::StringEscape;
                return Step::More;
            }
            return string_byte(byte) ? Step::More : Step::Broken;
        case State::StringEscape:
            return byte == '\\' ? Step::Done : Step::Broken;
    }
    return Step::Broken;
}

void CallerKeys::release(size_t count, KeyRun& out) {
    // A sequence too long to have been typed is dropped, not taken as keys.
    if (!overlong_) {
        for (size_t i = 0; i < count; ++i) out.push(held_[i]);
    }
    reset();
}

void CallerKeys::hold(uint8_t byte) {
    if (held_size_ < kMaxHeld)
        held_[held_size_++] = byte;
    else
        overlong_ = true;
}

void CallerKeys::feed(uint8_t byte, uint64_t now_ms, KeyRun& out) {
    if (held_size_ == 0) {
        if (byte != kEsc) {
            out.push(byte);
            return;
        }
        held_[0] = byte;
        held_size_ = 1;
        state_ = State::Escape;
        last_ms_ = now_ms;
        return;
    }
    const State before = state_;
    hold(byte);
    last_ms_ = now_ms;
    switch (advance(byte, out)) {
        case Step::More:
            return;
        case Step::Done:
            reset();
            return;
        case Step::Broken:
            if (before == State::StringEscape) {
                // The ESC inside the string starts a sequence of its own: what came before it
                // stands for itself, then the ESC and this byte are taken afresh.
                release(overlong_ ? 0 : held_size_ - 2, out);
                feed(kEsc, now_ms, out);
            } else {
                // What was held stands for itself; the byte that broke the form starts afresh.
                release(overlong_ ? 0 : held_size_ - 1, out);
            }
            feed(byte, now_ms, out);
            return;
    }
}

void CallerKeys::settle(uint64_t now_ms, KeyRun& out) {
    if (held_size_ > 0 && now_ms >= deadline()) release(held_size_, out);
}

}  // namespace kit::input
