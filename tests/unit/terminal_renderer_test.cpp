// The console's renderer read back through a real terminal emulator (libvterm): glyphs, colours,
// blink and cursor after an update, and nothing sent when nothing changed.
#include "terminal_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <string>

#include "platform/cp437.h"
#include "screen.h"

namespace {

// An 80 x 25 UTF-8 terminal.
class Terminal {
  public:
    Terminal() : vt_(vterm_new(25, 80), &vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_reset(screen_, 1);
    }
    void feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }

    VTermScreenCell cell(int column, int row) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
        return c;
    }
    char32_t glyph(int column, int row) const {
        const VTermScreenCell c = cell(column, row);
        return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    }
    std::u32string row_text(int row) const {
        std::u32string text;
        for (int column = 1; column <= 80; ++column) text += glyph(column, row);
        while (!text.empty() && text.back() == U' ') text.pop_back();
        return text;
    }
    // ANSI palette index of the foreground / background, -1 when not an indexed colour.
    int fg(int column, int row) const {
        const VTermScreenCell c = cell(column, row);
        return VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -1;
    }
    int bg(int column, int row) const {
        const VTermScreenCell c = cell(column, row);
        return VTERM_COLOR_IS_INDEXED(&c.bg) ? c.bg.indexed.idx : -1;
    }
    bool blink(int column, int row) const { return cell(column, row).attrs.blink != 0; }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
        return pos;
    }

  private:
    std::unique_ptr<VTerm, decltype(&vterm_free)> vt_;
    VTermScreen* screen_ = nullptr;
};

std::u32string glyphs(const std::string& cp437) {
    std::u32string text;
    for (char c : cp437) text += platform::cp437::to_unicode(static_cast<uint8_t>(c));
    return text;
}

void write(platform::Screen& screen, const std::string& bytes) {
    for (char c : bytes) screen.put(static_cast<uint8_t>(c));
}

std::string draw(platform::TerminalRenderer& renderer, const platform::Screen& screen) {
    return renderer.update(screen.cells(), screen.cursor_column(), screen.cursor_row());
}

TEST(TerminalRenderer, ShowsCodePage437GlyphsColoursAndBlink) {
    platform::Screen screen;
    screen.set_attribute(0x1E);  // yellow on blue
    write(screen, "\xC9\xCD\xBB \xB0\xB1\xB2\xDB \x01\x02 caf\x82");
    screen.go_to(1, 2);
    screen.set_attribute(0x8C);  // blinking light red on black
    write(screen, "ALERT");
    screen.set_attribute(0x70);
    write(screen, "x");
    screen.go_to(10, 5);

    Terminal term;
    platform::TerminalRenderer renderer;
    term.feed(draw(renderer, screen));

    EXPECT_EQ(term.row_text(1), glyphs("\xC9\xCD\xBB \xB0\xB1\xB2\xDB \x01\x02 caf\x82"));
    EXPECT_EQ(term.row_text(1), U"╔═╗ ░▒▓█ ☺☻ café");
    EXPECT_EQ(term.row_text(2), U"ALERTx");
    // PC yellow (6 + bright) is ANSI bright yellow 11; PC blue 1 is ANSI 4.
    EXPECT_EQ(term.fg(1, 1), 11);
    EXPECT_EQ(term.bg(1, 1), 4);
    EXPECT_FALSE(term.blink(1, 1));
    EXPECT_EQ(term.fg(1, 2), 9);  // light red
    EXPECT_EQ(term.bg(1, 2), 0);
    EXPECT_TRUE(term.blink(1, 2));
    EXPECT_EQ(term.fg(6, 2), 0);  // black on light grey
    EXPECT_EQ(term.bg(6, 2), 7);
    EXPECT_FALSE(term.blink(6, 2));
    EXPECT_EQ(term.fg(40, 20), 7);  // untouched cells: light grey on black
    EXPECT_EQ(term.bg(40, 20), 0);
    EXPECT_EQ(term.cursor().row, 4);
    EXPECT_EQ(term.cursor().col, 9);
}

TEST(TerminalRenderer, SendsOnlyWhatChanged) {
    platform::Screen screen;
    write(screen, "unchanged line\r\n");
    Terminal term;
    platform::TerminalRenderer renderer;
    term.feed(draw(renderer, screen));

    EXPECT_EQ(draw(renderer, screen), "");  // nothing changed: nothing sent

    screen.go_to(1, 3);
    write(screen, "new");
    const std::string update = draw(renderer, screen);
    EXPECT_EQ(update.find("unchanged"), std::string::npos);
    EXPECT_LT(update.size(), 60u);
    term.feed(update);
    EXPECT_EQ(term.row_text(1), U"unchanged line");
    EXPECT_EQ(term.row_text(3), U"new");
    EXPECT_EQ(term.cursor().row, 2);
    EXPECT_EQ(term.cursor().col, 3);

    // A cursor move alone is sent as a move.
    screen.go_to(70, 20);
    const std::string move = draw(renderer, screen);
    EXPECT_EQ(move, "\x1b[20;70H");
    term.feed(move);
    EXPECT_EQ(term.cursor().row, 19);
    EXPECT_EQ(term.cursor().col, 69);
}

TEST(TerminalRenderer, LastCellAndRowEndsDoNotScrollOrSpill) {
    platform::Screen screen;
    screen.go_to(1, 1);
    write(screen, "top");
    uint8_t corner[] = {'#', 0x70, '!', 0x1F};
    screen.copy_in(79, 25, 80, 25, corner);
    screen.go_to(76, 10);
    write(screen, "edge!");  // the last column of a row, then the next row's first cell
    write(screen, "next");

    Terminal term;
    platform::TerminalRenderer renderer;
    term.feed(draw(renderer, screen));
    EXPECT_EQ(term.row_text(1), U"top");
    EXPECT_EQ(term.glyph(79, 25), U'#');
    EXPECT_EQ(term.glyph(80, 25), U'!');
    EXPECT_EQ(term.row_text(10), std::u32string(75, U' ') + U"edge!");
    EXPECT_EQ(term.row_text(11), U"next");

    // Changing the cell after the last column of a row is placed explicitly.
    screen.go_to(1, 12);
    write(screen, "b");
    uint8_t end_of_row[] = {'E', 0x07};
    screen.copy_in(80, 11, 80, 11, end_of_row);
    term.feed(draw(renderer, screen));
    EXPECT_EQ(term.glyph(80, 11), U'E');
    EXPECT_EQ(term.row_text(12), U"b");
    EXPECT_EQ(term.row_text(1), U"top");
}

TEST(TerminalRenderer, InvalidateRepaintsEverything) {
    platform::Screen screen;
    screen.set_attribute(0x2F);
    write(screen, "status");
    Terminal term;
    platform::TerminalRenderer renderer;
    term.feed(draw(renderer, screen));

    term.feed("\x1b[0m\x1b[2J\x1b[Hgarbage from a shell");
    renderer.invalidate();
    term.feed(draw(renderer, screen));
    EXPECT_EQ(term.row_text(1), U"status");
    EXPECT_EQ(term.fg(1, 1), 15);  // bright white on green: ANSI 15 on 2
    EXPECT_EQ(term.bg(1, 1), 2);
}

}  // namespace
