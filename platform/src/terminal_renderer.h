// Draws the virtual screen on an ANSI terminal that speaks UTF-8: code page 437 as Unicode
// glyphs, 16 foreground and 8 background colours and blink. It remembers what the terminal shows
// and sends only the cells that changed, the whole update as one string for one write.
//
// Sequences it emits:
//   ESC [ ? 25 l / ESC [ ? 25 h   hide the cursor while drawing, show it after
//   ESC [ row ; col H             move to a cell
//   ESC [ 0 ; fg ; bg [; 5] m     an attribute: fg 30-37 or 90-97 (bright), bg 40-47, 5 blink
//   ESC [ 0 m ESC [ 2 J           clear before a full repaint
#pragma once

#include <cstdint>
#include <string>

#include "screen.h"

namespace platform {

class TerminalRenderer {
  public:
    // The bytes that turn what the terminal shows into cells with the cursor at the given screen
    // position (1-based); empty when nothing changed.
    std::string update(const Cells& cells, int cursor_column, int cursor_row);

    // The terminal's contents are unknown (new, resumed or cleared): the next update repaints all.
    void invalidate() { valid_ = false; }

    // The select-graphic-rendition sequence for a PC text attribute.
    static std::string attribute_sequence(uint8_t attribute);

  private:
    Cells drawn_{};
    bool valid_ = false;
    int drawn_column_ = 0;
    int drawn_row_ = 0;
};

}  // namespace platform
