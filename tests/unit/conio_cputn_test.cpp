// cputn writes a run of bytes as putch writes them one by one, NUL and control bytes included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/conio.h"
#include "platform/console.h"

namespace {

std::vector<uint16_t> screen_cells() {
    std::vector<uint16_t> cells;
    for (int row = 1; row <= platform::conio::kRows; ++row)
        for (int col = 1; col <= platform::conio::kColumns; ++col)
            cells.push_back(platform::console::cell(col, row));
    return cells;
}

// Runs of text and of backspaces just under, at and over the sixteen bytes written at once, each
// ended by a control byte (a backspace run by text); text that runs on to the window's edge and
// wraps there; NUL, tabs, bells and line ends.
std::vector<std::string> texts() {
    std::string block_edges;
    for (int n : {15, 16, 17, 31, 32, 33, 47}) {
        for (char end : {'\b', '\r', '\a', '\n'})
            block_edges += std::string(static_cast<size_t>(n), 'k') + end;
        block_edges +=
            std::string(static_cast<size_t>(n), 'm') + std::string(static_cast<size_t>(n), '\b') + "t";
    }
    std::string varied;
    for (int i = 0; i < 500; ++i) varied += static_cast<char>('!' + i % 90);
    return {
        block_edges,
        varied,
        std::string("ab\0c\r\n\bd\t", 9) + "long line " + std::string(90, 'x') + "\n\n",
        std::string(79, ' ') + std::string(79, '\b') + "row" + std::string(300, 'y') + "\a!",
        "edge" + std::string(76, 'z') + "next\b\b" + std::string(2000, 'w'),
    };
}

// The full screen, an output window with the cursor near its end, a narrow window, one cell.
struct Window {
    int left, top, right, bottom, x, y;
};
constexpr Window kWindows[] = {
    {1, 1, 80, 25, 1, 1}, {1, 1, 80, 23, 70, 23}, {10, 5, 30, 8, 18, 2}, {80, 25, 80, 25, 1, 1}};

void start(const Window& w) {
    platform::conio::window(w.left, w.top, w.right, w.bottom);
    platform::conio::gotoxy(w.x, w.y);
    platform::conio::textattr(0x1E);
}

// In the full screen and in narrow windows, from the cursor's column to the window's edge and
// past it (wrap and scroll), the bottom-right cell, bells and backspaces between runs.
TEST(Cputn, WritesWhatPutchWritesByteByByte) {
    for (const Window& w : kWindows) {
        for (const std::string& bytes : texts()) {
            SCOPED_TRACE(std::to_string(w.left) + "," + std::to_string(w.top) + " text " +
                         bytes.substr(0, 8));
            const auto start = [&] {
                platform::console::reset_for_tests();
                ::start(w);
            };
            start();
            for (char c : bytes) platform::conio::putch(static_cast<unsigned char>(c));
            const auto by_putch = screen_cells();
            const int x = platform::conio::wherex(), y = platform::conio::wherey();

            start();
            platform::conio::cputn(bytes.data(), static_cast<int>(bytes.size()));
            EXPECT_EQ(screen_cells(), by_putch);
            EXPECT_EQ(platform::conio::wherex(), x);
            EXPECT_EQ(platform::conio::wherey(), y);
            // A pending wrap carries over to the next write the same way.
            platform::conio::putch('Q');
            const auto after_cputn = screen_cells();
            start();
            for (char c : bytes) platform::conio::putch(static_cast<unsigned char>(c));
            platform::conio::putch('Q');
            EXPECT_EQ(screen_cells(), after_cputn);
        }
    }
    platform::console::reset_for_tests();
}

// A console nobody can see (DOOR_CONSOLE=none) keeps no cells, but its cursor, its pending wrap
// and its window follow the same writes exactly as a kept screen's do: what the kit asks of them
// (how many blanks clear a plain caller's line) does not change.
TEST(Cputn, AConsoleNobodySeesKeepsTheCursorAlone) {
    for (const Window& w : kWindows) {
        for (const std::string& bytes : texts()) {
            SCOPED_TRACE(std::to_string(w.left) + "," + std::to_string(w.top) + " text " +
                         bytes.substr(0, 8));
            std::vector<platform::conio::text_info> kept, unkept;
            for (auto* states : {&kept, &unkept}) {
                platform::console::reset_for_tests();
                if (states == &unkept) {
                    setenv("DOOR_CONSOLE", "none", 1);
                    ASSERT_TRUE(platform::console::open(false));
                    unsetenv("DOOR_CONSOLE");
                }
                start(w);
                const auto note = [&] {
                    platform::conio::text_info info{};
                    platform::conio::gettextinfo(&info);
                    states->push_back(info);
                };
                platform::conio::cputn(bytes.data(), static_cast<int>(bytes.size()));
                note();
                for (char c : bytes.substr(0, 200)) platform::conio::putch(static_cast<unsigned char>(c));
                note();
                platform::conio::clreol();
                platform::conio::gotoxy(3, 1);
                platform::conio::clrscr();
                platform::conio::cputs("after the clear");
                note();
                const uint16_t corner = platform::console::cell(w.left, w.top);
                EXPECT_EQ(corner == 0x0720, states == &unkept) << "the window's first cell: " << corner;
            }
            ASSERT_EQ(kept.size(), unkept.size());
            for (size_t i = 0; i < kept.size(); ++i) {
                EXPECT_EQ(kept[i].curx, unkept[i].curx) << i;
                EXPECT_EQ(kept[i].cury, unkept[i].cury) << i;
                EXPECT_EQ(kept[i].wrap_pending, unkept[i].wrap_pending) << i;
                EXPECT_EQ(kept[i].attribute, unkept[i].attribute) << i;
                EXPECT_EQ(kept[i].winleft, unkept[i].winleft) << i;
                EXPECT_EQ(kept[i].winbottom, unkept[i].winbottom) << i;
            }
        }
    }
    platform::console::close();
    platform::console::reset_for_tests();
}

}  // namespace
