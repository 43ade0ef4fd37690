// The virtual 80 x 25 text screen: cells of (character, attribute), a window, a cursor and the
// current attribute, with the conio rules for writing characters into it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/conio.h"

namespace platform {

inline constexpr int kScreenCells = conio::kColumns * conio::kRows;

// A cell: character in the low byte, attribute in the high byte.
using Cells = std::array<uint16_t, kScreenCells>;

inline constexpr uint8_t kNormalAttribute = 0x07;

class Screen {
  public:
    Screen();

    // Window in screen coordinates (1-based, inclusive); ignored unless it lies on the screen.
    // A new window puts the cursor at its top left.
    void set_window(int left, int top, int right, int bottom);
    // Cursor relative to the window; ignored when outside it.
    void go_to(int x, int y);
    // Window, attribute and cursor (a pending wrap included) as info() gave them.
    void restore(const conio::text_info& state);
    void set_attribute(uint8_t attribute) { attribute_ = attribute; }

    // One byte: control bytes move the cursor (bell is reported by the return value and writes
    // nothing); others are written at the cursor with wrap and scroll inside the window. A
    // character written in the window's last column leaves the cursor there, and the next one
    // starts the next row; carriage return, line feed, backspace and cursor moves cancel that
    // wrap. Returns true when the byte was a bell.
    bool put(uint8_t byte);
    // As many of the leading bytes as put() would write one after the other without any of them
    // moving the cursor otherwise (no control byte, none in the window's last column, no wrap
    // pending), written at once, or a run of backspaces; returns how many were taken, 0 when the
    // first needs put().
    int put_run(const uint8_t* bytes, int size);

    void clear_window();
    void clear_to_end_of_line();

    // Rectangles in screen coordinates, 2 bytes a cell; false (nothing copied) when the
    // rectangle does not lie on the screen.
    bool copy_out(int left, int top, int right, int bottom, uint8_t* destination) const;
    bool copy_in(int left, int top, int right, int bottom, const uint8_t* source);

    conio::text_info info() const;
    int where_x() const { return x_ - left_ + 1; }
    int where_y() const { return y_ - top_ + 1; }

    // Cell at a screen position (1-based); 0 outside the screen.
    uint16_t cell(int column, int row) const;
    const Cells& cells() const { return cells_; }
    // Cursor in screen coordinates, 1-based.
    int cursor_column() const { return x_; }
    int cursor_row() const { return y_; }

    // Set by every change of a cell or of the cursor; the console clears it after drawing.
    bool changed() const { return changed_; }
    void clear_changed() { changed_ = false; }

    void reset();

    // Whether the cells are written at all. Without them (a console nobody can ever see) the
    // window, cursor, wrap and attribute still follow every write as before, so that what is
    // asked of them (the cursor's column for a cleared line) is the same; the cells stay blank.
    void keep_cells(bool keep);
    bool cells_kept() const { return cells_kept_; }

  private:
    void line_feed();
    void scroll_window_up();
    void fill(int left, int top, int right, int bottom);
    uint16_t& at(int column, int row) { return cells_[(row - 1) * conio::kColumns + (column - 1)]; }

    Cells cells_{};
    int left_ = 1, top_ = 1, right_ = conio::kColumns, bottom_ = conio::kRows;
    int x_ = 1, y_ = 1;  // screen coordinates
    bool wrap_pending_ = false;
    uint8_t attribute_ = kNormalAttribute;
    bool changed_ = true;
    bool cells_kept_ = true;
};

}  // namespace platform
