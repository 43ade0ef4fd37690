// Output to the caller and the local console: od_disp and the operations built on it.
//
// Every operation builds what it sends in its own automatic storage before calling od_disp, so
// output made by the kernel pass that od_disp runs first (warnings, chat) cannot change a
// sequence or text on its way to the caller.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/conio.h"
#include "sequences.h"

namespace kit {

namespace {

// The decimal text of value at out (no NUL); its length. At most 11 characters.
int decimal(char* out, int value) {
    if (value >= 0 && value < 100) {  // rows, columns and colours
        if (value < 10) {
            out[0] = static_cast<char>('0' + value);
            return 1;
        }
        out[0] = static_cast<char>('0' + value / 10);
        out[1] = static_cast<char>('0' + value % 10);
        return 2;
    }
    char digits[10];
    int n = 0;
    auto rest = static_cast<unsigned>(value);
    int length = 0;
    if (value < 0) {
        out[length++] = '-';
        rest = 0u - rest;
    }
    do {
        digits[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (n > 0) out[length++] = digits[--n];
    return length;
}

// Sends bytes to the caller only; the local side is done by the caller of this.
void send(const char* bytes, int size) {
    od_disp(bytes, size, 0);
}

// Appends one parameter to the ANSI colour sequence being built in sequence (kSequenceCapacity
// bytes): "ESC[" and the value first, ";" and the value after. `yet` says whether the sequence
// already holds a parameter, and is set once it does.
void add_to_sequence(char* sequence, bool& yet, int8_t value) {
    const size_t used = std::strlen(sequence);
    if (used >= static_cast<size_t>(kSequenceCapacity)) return;
    const size_t room = kSequenceCapacity - used;
    char part[16];
    int length = 0;
    if (!yet) {
        part[length++] = kEsc;
        part[length++] = '[';
        yet = true;
    } else {
        part[length++] = ';';
    }
    length += decimal(part + length, value);
    // Cut to the room left, as a formatted copy into it would be.
    const size_t copied = static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room - 1;
    std::memcpy(sequence + used, part, copied);
    sequence[used + copied] = '\0';
}

// Builds the ANSI sequence that takes the terminal from cur_attrib to attribute; empty when
// nothing changes. The blink part can only be switched off with a 0, which also resets bright
// and both colours: after it, bright is sent when wanted (instead of before it) and the cache is
// emptied so that both colours follow. A 0 already sent by the bright part has switched blink
// off as well.
void build_ansi_attrib(uint8_t attribute, char* sequence) {
    sequence[0] = '\0';
    bool yet = false;
    bool reset_sent = false;
    auto changed = [&](uint8_t bits) {
        return kit.cur_attrib == 255 || ((attribute ^ kit.cur_attrib) & bits) != 0;
    };
    const bool blink_off = changed(0x80) && !(attribute & 0x80);

    if (changed(0x08)) {
        if (!(attribute & 0x08)) {
            add_to_sequence(sequence, yet, kAnsiReset);
            reset_sent = true;
            kit.cur_attrib = 255;
        } else if (!blink_off) {
            add_to_sequence(sequence, yet, kAnsiBright);
        }
    }
    if (changed(0x80)) {
        if (attribute & 0x80) {
            add_to_sequence(sequence, yet, kAnsiBlink);
        } else if (!reset_sent) {
            add_to_sequence(sequence, yet, kAnsiReset);
            if (attribute & 0x08) add_to_sequence(sequence, yet, kAnsiBright);
            kit.cur_attrib = 255;
        }
    }
    if (changed(0x07)) add_to_sequence(sequence, yet, static_cast<int8_t>(ibm2ansii[attribute & 0x07]));
    if (changed(0x70)) {
        add_to_sequence(sequence, yet,
                        static_cast<int8_t>(ibm2ansii[(attribute >> 4) & 0x07] + kAnsiBackgroundOffset));
    }
    if (yet) {
        const size_t used = std::strlen(sequence);
        if (used + 1 < static_cast<size_t>(kSequenceCapacity)) {
            sequence[used] = 'm';
            sequence[used + 1] = '\0';
        }
    }
}

}  // namespace

}  // namespace kit

void od_disp(const char* buffer, int size, char local_echo) {
    if (!kit::kit.inited) od_init();
    const bool left_out = kit::kernel_output_pass();
    if (size > 0) {
        if (local_echo) platform::conio::cputn(buffer, size);
        if (kit::call_is_remote()) kit::fossil_send(reinterpret_cast<const uint8_t*>(buffer), size);
    }
    kit::kernel_output_pass(left_out);
}

void od_disp_str(const char* string) {
    od_disp(string, static_cast<int>(std::strlen(string)), 1);
}

void od_printf(const char* format, ...) {
    char text[255];
    va_list args;
    va_start(args, format);
    const char* only = nullptr;
    if (format[0] == '%' && format[1] == 's' && format[2] == '\0') only = va_arg(args, const char*);
    if (only != nullptr) {
        // A text alone (the search's matches): copied as the format would, without formatting.
        const std::size_t length = strnlen(only, sizeof text - 1);
        std::memcpy(text, only, length);
        text[length] = '\0';
    } else {
        va_end(args);
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
    }
    va_end(args);
    od_disp_str(text);
}

void od_set_attrib(int attribute) {
    const auto attr = static_cast<uint8_t>(attribute);

    if (od_control.od_avatar && attr != kit::kit.cur_attrib) {
        kit::kit.cur_attrib = attr;
        platform::conio::textattr(attr);
        const char code[3] = {kit::kAvatarCommand, kit::kAvatarAttrib, static_cast<char>(attr)};
        kit::send(code, sizeof code);
        // Output of the kernel pass before the send may have changed the cache; the terminal
        // shows this attribute now.
        kit::kit.cur_attrib = attr;
        platform::conio::textattr(attr);
    }
    if (!od_control.caller_ansi) return;

    char sequence[kit::kSequenceCapacity];
    kit::build_ansi_attrib(attr, sequence);
    while (sequence[0]) {
        const uint8_t before = kit::kit.cur_attrib;
        kit::send(sequence, static_cast<int>(std::strlen(sequence)));
        if (kit::kit.cur_attrib == before) break;
        // A colour change by output of that kernel pass (chat) left the terminal in another
        // attribute than the sequence was built from: send the whole attribute again.
        kit::kit.cur_attrib = 255;
        kit::build_ansi_attrib(attr, sequence);
    }
    kit::kit.cur_attrib = attr;
    platform::conio::textattr(attr);
}

void od_set_cursor(int row, int col) {
    if (od_control.od_avatar) {
        const char code[4] = {kit::kAvatarCommand, kit::kAvatarGoto, static_cast<char>(row),
                              static_cast<char>(col)};
        kit::send(code, sizeof code);
        // Moved after the send, so that output of the kernel pass before it (chat) cannot leave
        // the local cursor elsewhere than the caller's.
        platform::conio::gotoxy(col, row);
    }
    if (od_control.caller_ansi) {
        char sequence[kit::kSequenceCapacity];  // ESC [ row ; col H: at most 26 characters
        int length = 0;
        sequence[length++] = kit::kEsc;
        sequence[length++] = '[';
        length += kit::decimal(sequence + length, row);
        sequence[length++] = ';';
        length += kit::decimal(sequence + length, col);
        sequence[length++] = 'H';
        sequence[length] = '\0';
        kit::send(sequence, length);
        platform::conio::gotoxy(col, row);
    }
}

void od_clr_scr() {
    if (!kit::kit.inited) od_init();
    if ((od_control.user_attribute & 2) == 0) return;
    // A form feed clears a BBS terminal but only moves the cursor on a VT-style one: a caller
    // with ANSI gets the ANSI clear and home after it.
    char clear[1 + sizeof kit::ansi_clear_screen];
    clear[0] = kit::clearit[0];
    int size = 1;
    if (od_control.caller_ansi) {
        std::memcpy(clear + 1, kit::ansi_clear_screen, sizeof kit::ansi_clear_screen);
        size += static_cast<int>(sizeof kit::ansi_clear_screen);
    }
    kit::send(clear, size);
    platform::conio::clrscr();
    // A form feed resets an AVATAR terminal's attribute: send the cached one again so that the
    // terminal keeps showing it.
    if (od_control.od_avatar && kit::kit.cur_attrib != 255) {
        const char code[3] = {kit::kAvatarCommand, kit::kAvatarAttrib,
                              static_cast<char>(kit::kit.cur_attrib)};
        kit::send(code, sizeof code);
    }
}

void od_clr_line() {
    // A record of its own, so that the cursor the status line saved in user_text stays intact.
    platform::conio::text_info state;
    platform::conio::gettextinfo(&state);
    int n = platform::conio::kColumns - state.curx;
    if (n < 0) n = 0;
    if (n > platform::conio::kColumns - 1) n = platform::conio::kColumns - 1;

    // n blanks, n backspaces and the NUL.
    char text[2 * (platform::conio::kColumns - 1) + 1];
    std::memset(text, ' ', static_cast<size_t>(n));
    std::memset(text + n, '\b', static_cast<size_t>(n));
    text[2 * n] = '\0';
    platform::conio::cputn(text, 2 * n);

    if (od_control.od_avatar) {
        kit::send(kit::avatar_clear, sizeof kit::avatar_clear);
    } else if (od_control.caller_ansi) {
        kit::send(kit::ansi_clear, sizeof kit::ansi_clear);
    } else if (n > 0) {
        kit::send(text, 2 * n);
    }
}

void od_repeat(char ch, unsigned char times) {
    char text[256];
    std::memset(text, ch, times);
    text[times] = '\0';
    platform::conio::cputn(text, times);

    if (od_control.od_avatar) {
        const char code[3] = {kit::kAvatarRepeat, ch, static_cast<char>(times)};
        kit::send(code, sizeof code);
    } else if (times > 0) {
        kit::send(text, times);
    }
}
