// The virtual screen through the conio operations: cells, cursor and window after byte strings,
// the window and position rules, rectangles, the state record and the key queue.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/conio.h"

namespace {

// Takes screen coordinates counted from 1, whatever window is set, and keeps the low byte of each
// cell. Trailing blanks are cut, so an empty row compares equal to "", but blanks written at the
// end of a row don't show; the colour of such cells has to be checked through attribute_at.
std::string row_text(int row) {
    std::string text;
    for (int column = 1; column <= platform::conio::kColumns; ++column) {
        text += static_cast<char>(platform::console::cell(column, row) & 0xFF);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The attribute is the high byte of a cell: 0x1E61 gives 0x1E.
uint8_t attribute_at(int column, int row) {
    return static_cast<uint8_t>(platform::console::cell(column, row) >> 8);
}

// Collects 80 x 25 = 2000 cells row by row, character and attribute together, so comparing two
// results also catches colour changes and trailing blanks that row_text hides.
std::vector<uint16_t> whole_screen() {
    std::vector<uint16_t> cells;
    for (int row = 1; row <= platform::conio::kRows; ++row) {
        for (int column = 1; column <= platform::conio::kColumns; ++column) {
            cells.push_back(platform::console::cell(column, row));
        }
    }
    return cells;
}

// The screen, window, cursor and key queue are shared by the whole process, so they are reset
// before and after each test to keep one test's output out of the next.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::console::reset_for_tests(); }
    void TearDown() override { platform::console::reset_for_tests(); }
};

// The two coordinate systems meet here: start and cursor count from the window's top-left corner,
// while rows are numbered on the screen.
struct WriteCase {
    const char* name;
    int window[4];  // left, top, right, bottom
    int start[2];   // gotoxy before writing; {0, 0} for none
    // Passed to cputs through c_str(), so a zero byte inside it would end the first pass early and
    // make the two passes differ.
    std::string bytes;
    std::vector<std::pair<int, std::string>> rows;  // screen row and its text (trailing blanks cut)
    int cursor[2];                                  // wherex, wherey afterwards
};

// In window {11, 5, 30, 10}, "abc\rX" fills screen columns 11 to 13, returns to column 11 and
// overwrites the a, giving ten blanks and "Xbc" with the cursor at window column 2. A full row
// leaves the cursor on its last column with a wrap pending: after ten digits in a ten-column
// window, a backspace moves to column 9, so X replaces the 8. The corner of the full screen
// differs: writing (80, 25) scrolls at once and leaves the cursor at (1, 25).
const WriteCase kWriteCases[] = {
    {"plain text", {1, 1, 80, 25}, {0, 0}, "abc", {{1, "abc"}}, {4, 1}},
    {"line feed goes down without return",
     {1, 1, 80, 25},
     {0, 0},
     "ab\ncd",
     {{1, "ab"}, {2, "  cd"}},
     {5, 2}},
    {"carriage return goes to the window's first column",
     {11, 5, 30, 10},
     {0, 0},
     "abc\rX",
     {{5, "          Xbc"}},
     {2, 1}},
    {"backspace stops at the window's left edge",
     {11, 5, 30, 10},
     {0, 0},
     "ab\b\b\bX",
     {{5, "          Xb"}},
     {2, 1}},
    {"bell writes nothing", {1, 1, 80, 25}, {0, 0}, "a\ab", {{1, "ab"}}, {3, 1}},
    {"text wraps at the window's right edge",
     {1, 1, 10, 3},
     {0, 0},
     "0123456789AB",
     {{1, "0123456789"}, {2, "AB"}},
     {3, 2}},
    {"a full row keeps the cursor on its last column until the next character",
     {1, 1, 10, 3},
     {0, 0},
     "0123456789",
     {{1, "0123456789"}, {2, ""}},
     {10, 1}},
    {"line feed and carriage return after a full row go down one row only",
     {1, 1, 10, 3},
     {0, 0},
     "0123456789\n\rX",
     {{1, "0123456789"}, {2, "X"}, {3, ""}},
     {2, 2}},
    {"backspace after a full row cancels the wrap",
     {1, 1, 10, 3},
     {0, 0},
     "0123456789\bX",
     {{1, "01234567X9"}, {2, ""}},
     {10, 1}},
    {"a full bottom row scrolls the window only with the next character",
     {1, 1, 10, 2},
     {0, 0},
     "top\r\n0123456789",
     {{1, "top"}, {2, "0123456789"}},
     {10, 2}},
    {"a bell keeps the wrap", {1, 1, 10, 3}, {0, 0}, "0123456789\aX", {{1, "0123456789"}, {2, "X"}}, {2, 2}},
    {"the window scrolls at its bottom",
     {1, 1, 10, 2},
     {0, 0},
     "first\r\nsecond\r\nthird",
     {{1, "second"}, {2, "third"}, {3, ""}},
     {6, 2}},
    {"a narrow window scrolls inside its columns",
     {3, 1, 5, 2},
     {0, 0},
     "ab\r\nde\r\ngh",
     {{1, "  de"}, {2, "  gh"}},
     {3, 2}},
    {"writing the bottom-right cell of the full screen scrolls it",
     {1, 1, 80, 25},
     {80, 25},
     "X",
     {{24, std::string(79, ' ') + "X"}, {25, ""}},
     {1, 25}},
    {"a full row 24 wraps to row 25 without scrolling",
     {1, 1, 80, 25},
     {1, 24},
     std::string(80, '=') + "y",
     {{23, ""}, {24, std::string(80, '=')}, {25, "y"}},
     {2, 25}},
    {"line feed at the window's bottom scrolls",
     {1, 20, 80, 23},
     {3, 4},
     "a\nb",
     {{22, "  a"}, {23, "   b"}},
     {5, 4}},
    {"code page 437 bytes are cells like any other",
     {1, 1, 80, 25},
     {0, 0},
     "\xC9\xCD\xBB\x01",
     {{1, "\xC9\xCD\xBB\x01"}},
     {5, 1}},
};

class ConsoleWriteTest : public ConsoleTest, public ::testing::WithParamInterface<WriteCase> {};

// Runs each case twice, first as one string through cputs and then one byte at a time through
// putch. Both passes must meet the same expectations, so a pending wrap has to survive from one
// call to the next.
TEST_P(ConsoleWriteTest, SameScreenWholeOrByteByByte) {
    const WriteCase& c = GetParam();
    std::vector<uint16_t> screens[2];
    for (int pass = 0; pass < 2; ++pass) {
        // SetUp runs once per case, not once per pass; without this reset the second pass would
        // write over the first one's screen.
        platform::console::reset_for_tests();
        platform::conio::window(c.window[0], c.window[1], c.window[2], c.window[3]);
        // Column 0 is not a valid position, so it can stand for "leave the cursor where window()
        // put it".
        if (c.start[0] != 0) platform::conio::gotoxy(c.start[0], c.start[1]);
        if (pass == 0) {
            platform::conio::cputs(c.bytes.c_str());
        } else {
            // The cast keeps bytes such as 0xC9 in the range 0 to 255 even where char is signed.
            for (char ch : c.bytes) platform::conio::putch(static_cast<uint8_t>(ch));
        }
        for (const auto& [row, text] : c.rows) EXPECT_EQ(row_text(row), text) << "row " << row;
        EXPECT_EQ(platform::conio::wherex(), c.cursor[0]);
        EXPECT_EQ(platform::conio::wherey(), c.cursor[1]);
        // Writing and scrolling must leave the window's bounds as they were set.
        platform::conio::text_info info{};
        platform::conio::gettextinfo(&info);
        EXPECT_EQ(info.winleft, c.window[0]);
        EXPECT_EQ(info.wintop, c.window[1]);
        EXPECT_EQ(info.winright, c.window[2]);
        EXPECT_EQ(info.winbottom, c.window[3]);
        screens[pass] = whole_screen();
    }
    // Covers what the listed rows leave out: the other rows and the attributes.
    EXPECT_EQ(screens[0], screens[1]);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ConsoleWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                             // Test names may not contain blanks or punctuation, so these are
                             // dropped: "plain text" becomes "plaintext". Two case names that
                             // differ in nothing but such characters would collide.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

TEST_F(ConsoleTest, WindowOffTheScreenIsIgnored) {
    // A window of 23 rows and a cursor away from its corner let the test tell an ignored call from
    // one that falls back to the full screen or homes the cursor.
    platform::conio::window(1, 1, 80, 23);
    platform::conio::gotoxy(5, 6);
    // One broken rule each: left 0, top 0, right past 80, bottom past 25, left beyond right, top
    // beyond bottom.
    const int bad[][4] = {{0, 1, 80, 23}, {1, 0, 80, 23}, {1, 1, 81, 23},
                          {1, 1, 80, 26}, {10, 1, 9, 23}, {1, 10, 80, 9}};
    for (const auto& w : bad) {
        platform::conio::window(w[0], w[1], w[2], w[3]);
        platform::conio::text_info info{};
        platform::conio::gettextinfo(&info);
        EXPECT_EQ(info.winleft, 1);
        EXPECT_EQ(info.wintop, 1);
        EXPECT_EQ(info.winright, 80);
        EXPECT_EQ(info.winbottom, 23);
        EXPECT_EQ(info.curx, 5);
        EXPECT_EQ(info.cury, 6);
    }
}

TEST_F(ConsoleTest, WindowPutsCursorTopLeftAndPositionsAreRelative) {
    platform::conio::window(11, 5, 30, 10);
    EXPECT_EQ(platform::conio::wherex(), 1);
    EXPECT_EQ(platform::conio::wherey(), 1);
    // Window column 20 is screen column 11 + 20 - 1 = 30, and window row 5 is screen row 5 + 5 - 1
    // = 9.
    platform::conio::gotoxy(20, 5);
    platform::conio::putch('Z');
    EXPECT_EQ(platform::console::cell(30, 9) & 0xFF, 'Z');
    // Outside the window: ignored.
    platform::conio::gotoxy(3, 3);
    // The window is 20 columns by 6 rows, so column 21 and row 7 are the first positions past its
    // edges, though both are still on the screen.
    for (const auto& p : {std::pair{0, 1}, {1, 0}, {21, 1}, {1, 7}}) {
        platform::conio::gotoxy(p.first, p.second);
        EXPECT_EQ(platform::conio::wherex(), 3);
        EXPECT_EQ(platform::conio::wherey(), 3);
    }
}

TEST_F(ConsoleTest, AttributeColoursTextAndScrolledInRows) {
    platform::conio::window(1, 1, 10, 2);
    platform::conio::textattr(0x1E);
    platform::conio::cputs("ab");
    EXPECT_EQ(attribute_at(1, 1), 0x1E);
    // Setting an attribute affects later writes; a cell not yet written keeps the default 0x07.
    EXPECT_EQ(attribute_at(3, 1), 0x07);
    platform::conio::textattr(0x4F);
    // The cursor is on row 1 of 2. The first line feed moves it to row 2, and the second scrolls
    // "ab" out of the window and brings in a blank row coloured 0x4F.
    platform::conio::cputs("\n\n");
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(attribute_at(1, 2), 0x4F);   // the new bottom row is blank in the current attribute
    EXPECT_EQ(attribute_at(11, 2), 0x07);  // outside the window: untouched
}

TEST_F(ConsoleTest, ClearScreenAndClearToEndOfLineStayInTheWindow) {
    for (int row = 1; row <= 25; ++row) {
        platform::conio::gotoxy(1, row);
        // Row 25 gets 79 characters because writing cell (80, 25) would scroll the full screen and
        // shift the rows already filled.
        platform::conio::cputs(std::string(row == 25 ? 79 : 80, '#').c_str());
    }
    platform::conio::window(11, 5, 30, 10);
    platform::conio::textattr(0x17);
    platform::conio::gotoxy(4, 2);
    platform::conio::clreol();
    // Window position (4, 2) is screen column 14 on row 6. Clearing runs from there to the
    // window's edge at column 30, 17 cells, and leaves 13 cells before it and 50 after it.
    EXPECT_EQ(row_text(6), std::string(13, '#') + std::string(17, ' ') + std::string(50, '#'));
    EXPECT_EQ(attribute_at(30, 6), 0x17);
    EXPECT_EQ(platform::conio::wherex(), 4);
    EXPECT_EQ(platform::conio::wherey(), 2);

    // Moves off the corner first, so that finding the cursor at (1, 1) afterwards proves that
    // clrscr put it there.
    platform::conio::gotoxy(7, 3);
    platform::conio::clrscr();
    EXPECT_EQ(platform::conio::wherex(), 1);
    EXPECT_EQ(platform::conio::wherey(), 1);
    EXPECT_EQ(row_text(4), std::string(80, '#'));
    for (int row = 5; row <= 10; ++row) {
        EXPECT_EQ(row_text(row), std::string(10, '#') + std::string(20, ' ') + std::string(50, '#'));
    }
    EXPECT_EQ(attribute_at(11, 5), 0x17);
    EXPECT_EQ(attribute_at(10, 5), 0x07);
}

TEST_F(ConsoleTest, GetTextAndPutTextCopyRectanglesTwoBytesACell) {
    platform::conio::textattr(0x70);
    platform::conio::cputs("Hello");
    // 80 x 25 cells at two bytes each, the character first and then its attribute. Column c of the
    // first row starts at offset 2 * (c - 1), so the o in column 5 is at 8.
    uint8_t saved[4000];
    ASSERT_EQ(platform::conio::gettext(1, 1, 80, 25, saved), 1);
    EXPECT_EQ(saved[0], 'H');
    EXPECT_EQ(saved[1], 0x70);
    EXPECT_EQ(saved[8], 'o');
    EXPECT_EQ(saved[10], ' ');
    EXPECT_EQ(saved[11], 0x07);

    // Clears with attribute 0x70 still set.
    platform::conio::clrscr();
    ASSERT_EQ(platform::conio::puttext(1, 1, 80, 25, saved), 1);
    EXPECT_EQ(row_text(1), "Hello");
    EXPECT_EQ(attribute_at(2, 1), 0x70);

    // A 2 x 2 block in row order: x and y go to row 24, z and w to row 25.
    const uint8_t block[] = {'x', 0x1F, 'y', 0x2F, 'z', 0x3F, 'w', 0x4F};
    ASSERT_EQ(platform::conio::puttext(79, 24, 80, 25, block), 1);
    EXPECT_EQ(platform::console::cell(79, 24), 0x1F00 | 'x');
    EXPECT_EQ(platform::console::cell(80, 25), 0x4F00 | 'w');
    EXPECT_EQ(row_text(23), "");  // a direct cell write never scrolls

    uint8_t out[8] = {};
    EXPECT_EQ(platform::conio::gettext(79, 24, 80, 25, out), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(block, block + 8));
    // A rectangle that leaves the screen or has its left beyond its right is refused with 0, and a
    // refused puttext writes no cell.
    EXPECT_EQ(platform::conio::gettext(0, 1, 80, 25, saved), 0);
    EXPECT_EQ(platform::conio::gettext(1, 1, 81, 25, saved), 0);
    EXPECT_EQ(platform::conio::puttext(5, 5, 4, 5, block), 0);
    EXPECT_EQ(row_text(5), "");
}

TEST_F(ConsoleTest, TextInfoReportsWindowAttributeAndCursor) {
    platform::conio::window(1, 1, 80, 23);
    platform::conio::textattr(0x70);
    platform::conio::gotoxy(12, 7);
    platform::conio::text_info info{};
    platform::conio::gettextinfo(&info);
    EXPECT_EQ(info.winleft, 1);
    EXPECT_EQ(info.wintop, 1);
    EXPECT_EQ(info.winright, 80);
    EXPECT_EQ(info.winbottom, 23);
    EXPECT_EQ(info.attribute, 0x70);
    EXPECT_EQ(info.normattr, 0x07);
    EXPECT_EQ(info.screenwidth, 80);
    EXPECT_EQ(info.screenheight, 25);
    EXPECT_EQ(info.curx, 12);
    EXPECT_EQ(info.cury, 7);
}

// A row written to its last column waits to wrap; the saved state carries that, a move cancels it.
TEST_F(ConsoleTest, PendingWrapIsSavedAndPutBackAndCancelledByAMove) {
    platform::conio::window(1, 1, 80, 23);
    platform::conio::cputs(std::string(80, 'a').c_str());
    platform::conio::text_info full{};
    platform::conio::gettextinfo(&full);
    EXPECT_EQ(full.curx, 80);
    EXPECT_NE(full.wrap_pending, 0);

    // Changes the window and the cursor, both of which settextinfo has to put back along with the
    // pending wrap. If the wrap were lost, X would land on column 80 of row 1 instead of starting
    // row 2.
    platform::conio::window(1, 1, 80, 25);
    platform::conio::gotoxy(5, 24);
    platform::conio::settextinfo(full);
    platform::conio::putch('X');
    EXPECT_EQ(row_text(2), "X");

    platform::conio::gotoxy(1, 3);
    platform::conio::cputs(std::string(80, 'b').c_str());
    // The cursor already stands on column 80, yet the move still cancels the wrap, so Y replaces
    // the last b and row 4 stays empty.
    platform::conio::gotoxy(80, 3);
    platform::conio::putch('Y');
    EXPECT_EQ(row_text(3), std::string(79, 'b') + "Y");
    EXPECT_EQ(row_text(4), "");
}

TEST_F(ConsoleTest, FormattedTextIsCutToTheBuffer) {
    EXPECT_EQ(platform::conio::cprintf("%d mins", 42), 7);
    EXPECT_EQ(row_text(1), "42 mins");
    // In a one-row window each wrap scrolls away the 80 characters before it, so just the last n %
    // 80 remain, provided n is not a multiple of 80. If n were 2047, 25 full rows would go and 47
    // characters stay.
    platform::conio::window(1, 1, 80, 1);
    const std::string huge(10000, 'q');
    const int n = platform::conio::cprintf("%s", huge.c_str());
    EXPECT_GT(n, 2000);
    EXPECT_LT(n, 10000);
    EXPECT_EQ(row_text(1), std::string(static_cast<size_t>(n % 80), 'q'));  // all n were written
}

TEST_F(ConsoleTest, KeysComeOnlyFromTheQueue) {
    // Argument 1 looks at the next key and 0 takes it; with an empty queue both return 0 at once.
    EXPECT_EQ(platform::conio::bioskey(1), 0);
    EXPECT_EQ(platform::conio::bioskey(0), 0);  // no terminal: nothing to wait for
    // The low byte of this key is zero, so a waiting key has to be recognised by the whole 16-bit
    // value. Keys come out in the order they were pushed.
    platform::console::push_key(0x2300);
    platform::console::push_key(0x1E61);
    EXPECT_NE(platform::conio::bioskey(1), 0);
    EXPECT_NE(platform::conio::bioskey(1), 0);  // looking does not take it
    EXPECT_EQ(platform::conio::bioskey(0), 0x2300);
    EXPECT_EQ(platform::conio::bioskey(0), 0x1E61);
    EXPECT_EQ(platform::conio::bioskey(1), 0);
    // A key left in the queue must not outlive a reset, or it would reach the next test.
    platform::console::push_key(0x011B);
    platform::console::reset_for_tests();
    EXPECT_EQ(platform::conio::bioskey(1), 0);
}

}  // namespace
