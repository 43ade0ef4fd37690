// cputn writes a run of bytes as putch writes them one by one, NUL and control bytes included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/conio.h"
#include "platform/console.h"

namespace {

std::vector<uint16_t> screen_cells() {
    std::vector<uint16_t> cells;
    for (int row = 1; row <= conio::kRows; ++row)
        for (int col = 1; col <= conio::kColumns; ++col) cells.push_back(platform::console::cell(col, row));
    return cells;
}

TEST(Cputn, WritesWhatPutchWritesByteByByte) {
    const std::string bytes = std::string("ab\0c\r\n\bd\t", 9) + "long line " + std::string(90, 'x') + "\n\n";
    platform::console::reset_for_tests();
    conio::textattr(0x1E);
    for (char c : bytes) conio::putch(static_cast<unsigned char>(c));
    const auto by_putch = screen_cells();
    const int x = conio::wherex(), y = conio::wherey();

    platform::console::reset_for_tests();
    conio::textattr(0x1E);
    conio::cputn(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(screen_cells(), by_putch);
    EXPECT_EQ(conio::wherex(), x);
    EXPECT_EQ(conio::wherey(), y);
    platform::console::reset_for_tests();
}

}  // namespace
