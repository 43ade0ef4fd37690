// Caller input: the 64-slot ring buffer the kernel pass fills, and the operations that hand its
// characters to the door. Waiting for a key gives up the processor between kernel passes.
#include "kit/od_door.h"
#include "kit_globals.h"

namespace {

constexpr int kSlots = sizeof input_buffer;

int next_slot(int index) {
    return index + 1 == kSlots ? 0 : index + 1;
}

bool buffer_empty() {
    return b_head == b_tail;
}

}  // namespace

void add_to_buffer(char ch) {
    const int next = next_slot(b_head);
    if (next == b_tail) return;  // 63 pending: the character is dropped
    input_buffer[b_head] = static_cast<uint8_t>(ch);
    b_head = next;
}

int get_char() {
    if (buffer_empty()) return 0;
    const int ch = input_buffer[b_tail];
    b_tail = next_slot(b_tail);
    return ch;
}

char od_get_key(int wait) {
    if (!inited) od_init();
    for (;;) {
        od_kernal();
        const int ch = get_char();
        if (ch != 0) return static_cast<char>(ch);
        if (!wait) return 0;
        // A stored 0 byte was skipped and more is pending: take it at once.
        if (!buffer_empty()) continue;
        kernel_idle();
    }
}

void od_input_str(char* string, int max_len, unsigned char min_char, unsigned char max_char) {
    int count = 0;
    if (!inited) od_init();
    for (;;) {
        const auto key = static_cast<unsigned char>(od_get_key(1));
        if (key == '\r') {
            string[count] = '\0';
            od_disp_str("\n\r");
            return;
        }
        if (key == '\b' && count > 0) {
            od_disp_str("\b \b");
            --count;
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
    b_head = b_tail = 0;
    if (!inited) od_init();
    if (od_control.baud != 0) fossil_purge();
    od_kernal();
}
