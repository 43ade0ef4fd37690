/*
 * Turns a program's output bytes into a grid of PC-style cells by running them through libvterm.
 * Bytes enter through feed, which rewrites them first when the terminal is CP437 or clears on a
 * form feed; cell then translates libvterm's colours and attributes, and the text searches and
 * dumps of Screen are built on cell. Replies that libvterm produces during feed gather in answers_
 * until take_answers collects them. Rows and columns count from 1 here and from 0 in libvterm.
 */
#include "terminal_screen.h"

#include <vterm.h>

#include <array>
#include <climits>
#include <utility>

#include "platform/cp437.h"

namespace testing_support {
namespace {

// ANSI colour numbers and the PC's differ in the order of red and blue; the map is its own inverse.
constexpr uint8_t kAnsiPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string utf8(char32_t c) {
    char out[4];
    int n = platform::cp437::encode_utf8(c, out);
    return std::string(out, static_cast<size_t>(n));
}

// The PC colour (0-15) nearest to an RGB value: the VGA text palette.
int nearest_pc_colour(uint8_t r, uint8_t g, uint8_t b) {
    static constexpr std::array<std::array<int, 3>, 16> kVga = {{
        {0, 0, 0},
        {0, 0, 170},
        {0, 170, 0},
        {0, 170, 170},
        {170, 0, 0},
        {170, 0, 170},
        {170, 85, 0},
        {170, 170, 170},
        {85, 85, 85},
        {85, 85, 255},
        {85, 255, 85},
        {85, 255, 255},
        {255, 85, 85},
        {255, 85, 255},
        {255, 255, 85},
        {255, 255, 255},
    }};
    int best = 0;
    long best_distance = LONG_MAX;
    for (int i = 0; i < 16; ++i) {
        long dr = r - kVga[i][0], dg = g - kVga[i][1], db = b - kVga[i][2];
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison gives a tie to the lower colour number. Grey (128, 128, 128) is
        // 5292 from colour 7 and 5547 from colour 8, so it becomes 7.
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

// A libvterm colour as a PC colour 0-15; default_colour stands for the terminal's default.
int pc_colour(const VTermColor& c, bool foreground) {
    // The default is tested first because libvterm marks it with a flag on top of an ordinary
    // colour value.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        return foreground ? 7 : 0;
    }
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        int idx = c.indexed.idx;
        // The low three bits are reordered and the bright bit is kept: ANSI 9, bright red, gives 4
        // | 8 = 12.
        if (idx < 16) return kAnsiPc[idx & 7] | (idx & 8);
        return 7;
    }
    return nearest_pc_colour(c.rgb.red, c.rgb.green, c.rgb.blue);
}

}  // namespace

uint8_t Cell::attribute() const {
    // Packs the cell as a PC text attribute byte: bright white (7 and bright) on blue (1) with
    // blink gives 0x0F | 0x10 | 0x80 = 0x9F.
    return static_cast<uint8_t>((fg & 7) | (bright ? 8 : 0) | ((bg & 7) << 4) | (blink ? 0x80 : 0));
}

std::string Cell::text() const {
    return utf8(ch == 0 ? U' ' : ch);
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if (b < 128) {
            out += static_cast<char>(b);
        } else {
            out += utf8(platform::cp437::to_unicode(b));
        }
    }
    return out;
}

std::string Screen::row_text(int row) const {
    std::string out;
    size_t kept = 0;
    for (int col = 1; col <= kScreenColumns; ++col) {
        Cell c = cell(row, col);
        out += c.text();
        // Remembers the length in bytes after the last cell that is not blank, so the cut below
        // drops trailing blanks without splitting a UTF-8 character.
        if (!c.blank()) kept = out.size();
    }
    out.resize(kept);
    return out;
}

std::string Screen::dump() const {
    std::string out;
    for (int row = 1; row <= kScreenRows; ++row) {
        out += std::to_string(row);
        out += row < 10 ? " |" : "|";
        out += row_text(row);
        out += '\n';
    }
    return out;
}

int Screen::find_row(std::string_view utf8_text) const {
    for (int row = 1; row <= kScreenRows; ++row) {
        std::string line;
        // The row is searched at full width, unlike in row_text, so a text that ends in spaces can
        // match; 0 means no row has it.
        for (int col = 1; col <= kScreenColumns; ++col) line += cell(row, col).text();
        if (line.find(utf8_text) != std::string::npos) return row;
    }
    return 0;
}

TerminalScreen::TerminalScreen(bool cp437, bool bbs_form_feed)
    : vt_(vterm_new(kScreenRows, kScreenColumns)),
      screen_(nullptr),
      cp437_(cp437),
      bbs_form_feed_(bbs_form_feed) {
    // Input must be read as UTF-8 because feed converts CP437 bytes to it.
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &TerminalScreen::on_output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() {
    // This also frees the screen, which belongs to the terminal.
    vterm_free(vt_);
}

void TerminalScreen::on_output(const char* bytes, size_t size, void* self) {
    static_cast<TerminalScreen*>(self)->answers_.append(bytes, size);
}

std::string TerminalScreen::take_answers() {
    // Emptying the store as it is read hands out each answer once.
    return std::exchange(answers_, {});
}

void TerminalScreen::feed(std::string_view bytes) {
    if (!cp437_ && !bbs_form_feed_) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        return;
    }
    std::string converted;
    converted.reserve(bytes.size());
    for (unsigned char b : bytes) {
        // Byte 12 cannot occur inside a multi-byte UTF-8 character, so this test is right for
        // UTF-8 input as well.
        if (b == 12 && bbs_form_feed_) {
            converted += "\x1b[2J\x1b[H";  // form feed clears the screen on a BBS terminal
        } else if (b >= 128 && cp437_) {
            converted += utf8(platform::cp437::to_unicode(b));
        } else {
            converted += static_cast<char>(b);
        }
    }
    vterm_input_write(vt_, converted.data(), converted.size());
}

Cell TerminalScreen::cell(int row, int col) const {
    Cell out;
    VTermScreenCell c{};
    // A position off the screen gives a default cell rather than reaching libvterm.
    if (row < 1 || row > kScreenRows || col < 1 || col > kScreenColumns) return out;
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c)) return out;
    out.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    int fg = pc_colour(c.fg, true);
    int bg = pc_colour(c.bg, false);
    // The swap comes before the colours are split, so intensity travels with its colour: 12 on 1
    // reversed becomes foreground 1 on background 4 with blink set.
    if (c.attrs.reverse) std::swap(fg, bg);
    out.fg = static_cast<uint8_t>(fg & 7);
    out.bright = (fg & 8) != 0 || c.attrs.bold;
    out.bg = static_cast<uint8_t>(bg & 7);
    // A PC attribute has one bit for both blink and a bright background, so either sets it.
    out.blink = c.attrs.blink || (bg & 8) != 0;
    return out;
}

int TerminalScreen::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int TerminalScreen::cursor_col() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

}  // namespace testing_support
