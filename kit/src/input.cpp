// Caller input: the 64-slot ring buffer the kernel pass fills, and the operations that hand its
// characters and the caller's cursor keys to the door. Waiting for a key gives up the processor between
// kernel passes.
#include <iterator>

#include "caller_keys.h"
#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/clock.h"

namespace kit {

namespace {

constexpr int kSlots = static_cast<int>(std::size(kit.input_buffer));
constexpr int kDel = 127;  // what most terminals send for Backspace

int next_slot(int index) {
    return index + 1 == kSlots ? 0 : index + 1;
}

bool buffer_empty() {
    return kit.b_head == kit.b_tail;
}

// The next key, waiting for one when wait is non-zero. Stored 0 bytes read as no key; so do a
// caller's cursor keys when only characters are asked for.
int next_key(int wait, bool characters_only) {
    if (!kit.inited) od_init();
    for (;;) {
        od_kernal();
        const int key = get_char();
        if (key != 0 && !(characters_only && key > 0xFF)) return key;
        if (!wait) return 0;
        // A key that reads as none was skipped and more is pending: take it at once.
        if (!buffer_empty()) continue;
        kernel_idle();
    }
}

}  // namespace

void add_to_buffer(char ch) {
    add_key_to_buffer(static_cast<uint8_t>(ch));
}

void add_key_to_buffer(uint16_t key) {
    const int next = next_slot(kit.b_head);
    if (next == kit.b_tail) return;  // 63 pending: the key is dropped
    kit.input_buffer[kit.b_head] = key;
    kit.b_head = next;
}

int get_char() {
    if (buffer_empty()) return 0;
    const int ch = kit.input_buffer[kit.b_tail];
    kit.b_tail = next_slot(kit.b_tail);
    return ch;
}

}  // namespace kit

int od_get_key_code(int wait) {
    return kit::next_key(wait, false);
}

char od_get_key(int wait) {
    return static_cast<char>(kit::next_key(wait, true));
}

int od_get_key_timeout(int milliseconds) {
    if (!kit::kit.inited) od_init();
    const uint64_t deadline =
        platform::clock::milliseconds() + static_cast<uint64_t>(milliseconds > 0 ? milliseconds : 0);
    for (;;) {
        od_kernal();
        if (const int key = kit::get_char(); key != 0) return key;
        if (!kit::buffer_empty()) continue;  // a stored 0 reads as no key
        const uint64_t at = platform::clock::milliseconds();
        if (at >= deadline) return 0;
        const uint64_t left = deadline - at;
        kit::kernel_idle(left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left));
    }
}

void od_input_str(char* string, int max_len, unsigned char min_char, unsigned char max_char) {
    int count = 0;
    if (!kit::kit.inited) od_init();
    for (;;) {
        const auto key = static_cast<unsigned char>(od_get_key(1));
        if (key == '\r') {
            string[count] = '\0';
            od_disp_str("\n\r");
            return;
        }
        // DEL erases as backspace does, and is never stored.
        if ((key == '\b' && count > 0) || key == kit::kDel) {
            if (count > 0) {
                od_disp_str("\b \b");
                --count;
            }
            continue;
        }
        if (key >= min_char && key <= max_char && count < max_len) {
            const char echo[2] = {static_cast<char>(key), '\0'};
            od_disp_str(echo);
            string[count++] = static_cast<char>(key);
        }
    }
}

void od_clear_keybuffer() {
    kit::kit.b_head = kit::kit.b_tail = 0;
    kit::kit.caller_keys.reset();
    if (!kit::kit.inited) od_init();
    if (kit::call_is_remote()) kit::fossil_purge();
    od_kernal();
}
