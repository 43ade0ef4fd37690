// Differential drawing of the virtual screen on an ANSI terminal.
#include "terminal_renderer.h"

#include "platform/cp437.h"

namespace platform {
namespace {

// PC colour numbers (blue is 1, red is 4) to ANSI colour numbers (red is 1, blue is 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(std::string& out, int n) {
    out += std::to_string(n);
}

void append_move(std::string& out, int column, int row) {
    out += "\x1b[";
    append_number(out, row);
    out += ';';
    append_number(out, column);
    out += 'H';
}

}  // namespace

std::string TerminalRenderer::attribute_sequence(uint8_t attribute) {
    std::string out = "\x1b[0;";
    const int fg = kAnsiColour[attribute & 0x07];
    append_number(out, (attribute & 0x08) ? 90 + fg : 30 + fg);
    out += ';';
    append_number(out, 40 + kAnsiColour[(attribute >> 4) & 0x07]);
    if (attribute & 0x80) out += ";5";
    out += 'm';
    return out;
}

std::string TerminalRenderer::update(const Cells& cells, int cursor_column, int cursor_row) {
    std::string out;
    const bool full = !valid_;
    if (full) out += "\x1b[0m\x1b[2J";

    int at_column = 0;  // where the terminal's cursor stands; 0 when unknown
    int at_row = 0;
    int attribute = -1;  // the terminal's current attribute; -1 when unknown
    for (int row = 1; row <= conio::kRows; ++row) {
        for (int column = 1; column <= conio::kColumns; ++column) {
            const size_t i = static_cast<size_t>((row - 1) * conio::kColumns + (column - 1));
            const uint16_t c = cells[i];
            if (!full && drawn_[i] == c) continue;
            if (out.empty()) out += "\x1b[?25l";
            if (at_column != column || at_row != row) append_move(out, column, row);
            const uint8_t a = static_cast<uint8_t>(c >> 8);
            if (a != attribute) {
                out += attribute_sequence(a);
                attribute = a;
            }
            char utf8[4];
            out.append(utf8, static_cast<size_t>(cp437::encode_utf8(cp437::to_unicode(c & 0xFF), utf8)));
            // After the last column the terminal holds a pending wrap: place the next cell explicitly.
            at_column = column < conio::kColumns ? column + 1 : 0;
            at_row = row;
        }
    }
    const bool drew = !out.empty();
    if (!drew && cursor_column == drawn_column_ && cursor_row == drawn_row_) return out;
    append_move(out, cursor_column, cursor_row);
    if (drew) out += "\x1b[?25h";
    drawn_ = cells;
    valid_ = true;
    drawn_column_ = cursor_column;
    drawn_row_ = cursor_row;
    return out;
}

}  // namespace platform
