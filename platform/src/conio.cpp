// The conio operations on the virtual screen.
#include "platform/conio.h"

#include <cstdarg>
#include <cstdio>

#include "console_internal.h"
#include "lasting.h"
#include "platform/console.h"

namespace platform::console_internal {

// Gives the conio calls one shared virtual screen, made on first use. Calls that alter the picture
// end with changed(), which has the console draw it after a short delay when a terminal or viewer
// is there; queries and textattr leave it out. Keys come from the console's queue, not from the
// screen.
Screen& screen() {
    static Lasting<Screen> the_screen;
    return the_screen.get();
}

}  // namespace platform::console_internal

namespace platform::conio {
namespace {

using platform::console_internal::changed;
using platform::console_internal::screen;

// Longest text one cprintf writes; the rest is cut (the whole screen holds 2000 characters).
constexpr int kFormatCapacity = 4096;

// put() returning true stands for a bell, which the console rings.
void put_byte(uint8_t c) {
    if (screen().put(c)) platform::console::bell();
}

}  // namespace

void window(int left, int top, int right, int bottom) {
    screen().set_window(left, top, right, bottom);
    changed();
}

void gotoxy(int x, int y) {
    screen().go_to(x, y);
    changed();
}

int wherex() {
    return screen().where_x();
}
int wherey() {
    return screen().where_y();
}

void textattr(int attribute) {
    screen().set_attribute(static_cast<uint8_t>(attribute));
}

// Only the low byte counts: 0x141 writes and returns 0x41.
int putch(int c) {
    put_byte(static_cast<uint8_t>(c));
    changed();
    return c & 0xFF;
}

// Returns the last byte written as unsigned, or 0 for null or empty text.
int cputs(const char* text) {
    if (text == nullptr) return 0;
    int last = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        last = static_cast<uint8_t>(*p);
        put_byte(static_cast<uint8_t>(last));
    }
    changed();
    return last;
}

void cputn(const char* bytes, int size) {
    if (bytes == nullptr || size <= 0) return;
    platform::Screen& target = screen();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    // put() takes one byte wherever put_run() stops, so the loop advances even when a run is 0
    // long. If 2 of 5 bytes go as a run, the third goes singly and the next run starts at index 3.
    for (int i = 0; i < size;) {
        i += target.put_run(p + i, size - i);
        if (i < size && target.put(p[i++])) platform::console::bell();
    }
    changed();
}

int cprintf(const char* format, ...) {
    char text[kFormatCapacity];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return -1;
    cputs(text);
    // Counts what was written: a 5000-character result is cut to 4095 and returns 4095.
    return n < kFormatCapacity ? n : kFormatCapacity - 1;
}

void clrscr() {
    screen().clear_window();
    changed();
}

void clreol() {
    screen().clear_to_end_of_line();
    changed();
}

void gettextinfo(text_info* info) {
    if (info != nullptr) *info = screen().info();
}

void settextinfo(const text_info& info) {
    screen().restore(info);
    changed();
}

int gettext(int left, int top, int right, int bottom, void* destination) {
    return screen().copy_out(left, top, right, bottom, static_cast<uint8_t*>(destination)) ? 1 : 0;
}

int puttext(int left, int top, int right, int bottom, const void* source) {
    const bool ok = screen().copy_in(left, top, right, bottom, static_cast<const uint8_t*>(source));
    // A refused copy schedules no drawing.
    if (ok) changed();
    return ok ? 1 : 0;
}

// Command 0 waits for a key and removes it, 1 leaves it queued; 0 means no key.
int bioskey(int command) {
    if (command == 0) return platform::console_internal::next_key();
    if (command == 1) return platform::console_internal::peek_key();
    return 0;
}

}  // namespace platform::conio
