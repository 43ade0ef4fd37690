// The sysop's console: bytes and time per terminal update for the kinds of change a door makes
// (a full repaint, a scrolled output window, one status field), and the key decoder's speed.
#include <deque>

#include "bench_support.h"
#include "key_decoder.h"
#include "screen.h"
#include "terminal_renderer.h"

using namespace bench;

namespace {

// Covers rows 1 to 23 with 1,840 characters. The attribute cycles through 7 values and the
// character through 40, so neighbouring cells differ in both and a repaint can't be sent as long
// runs of one colour.
void fill(platform::Screen& screen) {
    screen.set_window(1, 1, 80, 23);
    for (int i = 0; i < 23 * 80; ++i) {
        screen.set_attribute(static_cast<uint8_t>(0x10 + i % 7));
        screen.put(static_cast<uint8_t>(0xB0 + i % 40));
    }
}

// Runs change() then one update, n times; the average bytes and microseconds of an update.
template <typename Change>
void measure(const std::string& what, const std::string& target, std::size_t most_bytes, Change change) {
    platform::Screen screen;
    fill(screen);
    platform::TerminalRenderer renderer;
    renderer.update(screen.cells(), screen.cursor_column(), screen.cursor_row());
    constexpr int kRounds = 2000;
    size_t bytes = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        change(screen, renderer, i);
        bytes += renderer.update(screen.cells(), screen.cursor_column(), screen.cursor_row()).size();
    }
    const double us = ms_since(start) * 1000.0 / kRounds;
    row("console", what, with_commas(static_cast<long>(bytes / kRounds)) + " bytes, " + fmt("%.1f us", us),
        target, bytes / kRounds <= most_bytes);
}

}  // namespace

int main() {
    // The bytes each kind of change may take: a whole screen at most 16 bytes a cell, the output
    // window's 23 rows about a byte a cell, a status field a few dozen bytes, nothing nothing.
    measure("full repaint (resume after the shell)", "one write of the whole screen (16 bytes a cell)",
            16 * 2000, [](platform::Screen&, platform::TerminalRenderer& r, int) { r.invalidate(); });
    measure("output window scrolled by one line", "about the window's cells, no more", 23 * 80,
            [](platform::Screen& s, platform::TerminalRenderer&, int i) {
                s.go_to(1, 23);
                s.put('\n');
                for (int c = 0; c < 60; ++c) s.put(static_cast<uint8_t>('A' + (i + c) % 26));
            });
    measure("minutes field of the status line", "a few dozen bytes (under 100)", 99,
            [](platform::Screen& s, platform::TerminalRenderer&, int i) {
                uint8_t cells[4] = {static_cast<uint8_t>('0' + i % 10), 0x70,
                                    static_cast<uint8_t>('0' + i / 10 % 10), 0x70};
                s.copy_in(24, 25, 25, 25, cells);
            });
    measure("nothing changed", "0 bytes", 0, [](platform::Screen&, platform::TerminalRenderer&, int) {});

    const std::string keys =
        std::string("hello world\x1b[A\x1b[20~\x1bOP\xc3\xa9\x1bh") + std::string(64, 'x');
    platform::KeyDecoder decoder;
    std::deque<uint16_t> out;
    constexpr int kRounds = 20000;
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        for (char c : keys) decoder.feed(static_cast<uint8_t>(c), 0, out);
        out.clear();
    }
    const double mb_per_s = keys.size() * static_cast<double>(kRounds) / (ms_since(start) * 1000.0);
    row("console", "key decoder", fmt("%.0f MB/s", mb_per_s), "far above any typist (1 MB/s)",
        mb_per_s >= 1.0);
}
