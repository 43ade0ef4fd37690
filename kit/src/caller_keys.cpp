// Decoding the caller's cursor and editing keys from their ESC sequences.
#include "caller_keys.h"

#include "kit/od_door.h"

namespace kit_input {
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

}  // namespace

CallerKeys::Step CallerKeys::classify(KeyRun& out) const {
    const uint8_t introducer = held_[1];
    if (held_size_ == 2) return introducer == '[' || introducer == 'O' ? Step::More : Step::Broken;
    const uint8_t last = held_[held_size_ - 1];
    // The Linux console's F1 to F5: ESC [ [ and one letter.
    if (introducer == '[' && held_[2] == '[') {
        if (held_size_ == 3) return Step::More;
        return final_byte(last) ? Step::Done : Step::Broken;
    }
    if (parameter_byte(last) || intermediate_byte(last)) {
        // An intermediate byte ends the parameters: a parameter after one breaks the form.
        if (parameter_byte(last) && held_size_ > 3 && intermediate_byte(held_[held_size_ - 2]))
            return Step::Broken;
        return held_size_ < kMaxHeld ? Step::More : Step::Broken;
    }
    if (!final_byte(last)) return Step::Broken;
    const uint8_t* params = held_.data() + 2;
    const size_t param_count = held_size_ - 3;
    uint16_t key = kNoKey;
    if (introducer == '[' && last == '~')
        key = key_of_number(params, param_count);
    else
        key = key_of_final(last);
    if (key != kNoKey) out.push(key);
    return Step::Done;
}

void CallerKeys::release(size_t count, KeyRun& out) {
    for (size_t i = 0; i < count; ++i) out.push(held_[i]);
    held_size_ = 0;
}

void CallerKeys::feed(uint8_t byte, uint64_t now_ms, KeyRun& out) {
    if (held_size_ == 0) {
        if (byte != kEsc) {
            out.push(byte);
            return;
        }
        held_[0] = byte;
        held_size_ = 1;
        last_ms_ = now_ms;
        return;
    }
    held_[held_size_++] = byte;  // classify() never leaves the hold full
    last_ms_ = now_ms;
    switch (classify(out)) {
        case Step::More:
            return;
        case Step::Done:
            held_size_ = 0;
            return;
        case Step::Broken:
            // What was held stands for itself; the byte that broke the form starts afresh.
            release(held_size_ - 1, out);
            feed(byte, now_ms, out);
            return;
    }
}

void CallerKeys::settle(uint64_t now_ms, KeyRun& out) {
    if (held_size_ > 0 && now_ms >= deadline()) release(held_size_, out);
}

}  // namespace kit_input
