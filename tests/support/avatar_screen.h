// The tests' AVATAR terminal, for callers whose terminal takes AVATAR codes.
#pragma once

#include <string>

#include "terminal_screen.h"

namespace testing_support {

// An AVATAR terminal: ^V^A attr, ^V^B blink, ^V^C up, ^V^D down, ^V^E left, ^V^F right,
// ^V^G clear to end of line, ^V^H row col, ^Y ch n repeat, ^L clear (attribute 3, home);
// CR, LF, BS and BEL as usual; other bytes are code page 437 glyphs. Like the AVATAR terminals
// BBS callers used, it also takes the common ANSI sequences (ESC [ ... H, f, A to D, K, J, m),
// for callers who get both. Text wraps after column 80
// (when the next glyph comes, as terminals do) and scrolls at row 25.
class AvatarScreen : public Screen {
  public:
    AvatarScreen();
    void feed(std::string_view bytes) override;
    Cell cell(int row, int col) const override;
    int cursor_row() const override { return row_ + 1; }
    int cursor_col() const override { return col_ + 1; }
    uint8_t attribute() const { return attr_; }

  private:
    void put(uint8_t byte);
    void scroll();
    void clear_all();
    void ansi(const std::string& sequence);  // ESC [ parameters final
    struct Slot {
        uint8_t ch;
        uint8_t attr;
    };
    Slot cells_[kScreenRows][kScreenColumns];
    int row_ = 0, col_ = 0;
    bool wrap_pending_ = false;
    uint8_t attr_ = 7;
    // Decoder state: bytes of the code being collected.
    std::string pending_;
};

}  // namespace testing_support
