// The virtual text screen and the conio rules for writing into it.
#include "screen.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstring>

#include "simd/bytes16.h"

namespace platform {
namespace {

// The attribute goes in the high byte and the space in the low one: attribute 0x07 gives 0x0720.
constexpr uint16_t blank(uint8_t attribute) {
    return static_cast<uint16_t>(attribute << 8 | ' ');
}

// Edges are 1-based and inclusive. A reversed rectangle is refused too, so code that passes this
// check can index cells without further tests.
bool on_screen(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= conio::kColumns && bottom <= conio::kRows && left <= right &&
           top <= bottom;
}

}  // namespace

Screen::Screen() {
    reset();
}

void Screen::keep_cells(bool keep) {
    // Without this return, a repeated call with the same value would wipe the cells.
    if (keep == cells_kept_) return;
    cells_kept_ = keep;
    cells_.fill(blank(kNormalAttribute));
    changed_ = true;
}

// Leaves cells_kept_ as it was.
void Screen::reset() {
    cells_.fill(blank(kNormalAttribute));
    left_ = 1;
    top_ = 1;
    right_ = conio::kColumns;
    bottom_ = conio::kRows;
    x_ = 1;
    y_ = 1;
    wrap_pending_ = false;
    attribute_ = kNormalAttribute;
    changed_ = true;
}

void Screen::set_window(int left, int top, int right, int bottom) {
    // A refused window changes nothing, so the cursor and a pending wrap survive.
    if (!on_screen(left, top, right, bottom)) return;
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    x_ = left;
    y_ = top;
    wrap_pending_ = false;
    changed_ = true;
}

void Screen::go_to(int x, int y) {
    // Checked against the window's size, not the screen's: in a window of columns 11 to 20, x = 10
    // lands on screen column 20 and x = 11 is ignored.
    if (x < 1 || y < 1 || x > right_ - left_ + 1 || y > bottom_ - top_ + 1) return;
    x_ = left_ + x - 1;
    y_ = top_ + y - 1;
    wrap_pending_ = false;
    changed_ = true;
}

// The order matters: set_window() homes the cursor and go_to() counts from the window's corner,
// and both cancel a pending wrap, so the flag is set last.
void Screen::restore(const conio::text_info& state) {
    set_window(state.winleft, state.wintop, state.winright, state.winbottom);
    set_attribute(state.attribute);
    go_to(state.curx, state.cury);
    // A wrap is taken over only with the cursor in the window's last column, the one place where
    // put() leaves it pending.
    wrap_pending_ = state.wrap_pending != 0 && x_ == right_;
}

bool Screen::put(uint8_t byte) {
    switch (byte) {
        // Returns before changed_ is set, and a pending wrap stays pending.
        case '\a':
            return true;
        case '\b':
            wrap_pending_ = false;
            // Stops at the window's left edge rather than going up a row, and erases nothing.
            if (x_ > left_) --x_;
            break;
        case '\n':
            wrap_pending_ = false;
            line_feed();
            break;
        case '\r':
            wrap_pending_ = false;
            x_ = left_;
            break;
        default:
            // The wrap put off by the previous character happens now, before this one is written,
            // and may scroll the window.
            if (wrap_pending_) {
                wrap_pending_ = false;
                x_ = left_;
                line_feed();
            }
            if (cells_kept_) at(x_, y_) = static_cast<uint16_t>(attribute_ << 8 | byte);
            if (x_ < right_) {
                ++x_;
            } else if (x_ == conio::kColumns && y_ == conio::kRows) {
                // The screen's bottom-right cell scrolls at once, as on the PC's screen.
                x_ = left_;
                // The cursor is on the window's bottom row here, so this scrolls.
                line_feed();
            } else {
                // The cursor stays on the last column until the next character, as on the
                // caller's terminal.
                wrap_pending_ = true;
            }
            break;
    }
    changed_ = true;
    return false;
}

namespace {

using namespace simd::bytes16;

// No byte of the sixteen is below 14 (every control byte put() acts on is).
bool plain16(const uint8_t* p) {
    // Other low bytes, such as 1, fail as well; that only leaves them to the byte loops in
    // put_run(), which take them as characters.
    return !any_lane(load16(p) < 14);
}

bool backspaces16(const uint8_t* p) {
    return !any_lane(load16(p) != '\b');
}

// Sixteen cells of the bytes at p in the attribute whose cell bits are high.
void put16(uint16_t* cell, const uint8_t* p, uint16_t high) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i a = _mm_set1_epi8(static_cast<char>(high >> 8));
    // Interleaving puts each character before its attribute in memory, which read little-endian is
    // the cell: 0x41 and 0x07 become 0x0741.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), _mm_unpacklo_epi8(v, a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 8), _mm_unpackhi_epi8(v, a));
#else
    for (int i = 0; i < 16; ++i) cell[i] = static_cast<uint16_t>(high | p[i]);
#endif
}

}  // namespace

// The first byte is read before size is looked at, so size must be at least 1.
int Screen::put_run(const uint8_t* bytes, int size) {
    if (bytes[0] == '\b') {
        int n = 1;
        while (n + 16 <= size && backspaces16(bytes + n)) n += 16;
        // The last sixteen, overlapping what was looked at, when they are all backspaces too.
        if (n + 16 > size && size >= 16 && backspaces16(bytes + size - 16)) n = size;
        while (n < size && bytes[n] == '\b') ++n;
        wrap_pending_ = false;
        // With left_ = 1 and x_ = 5, three backspaces give column 2; four or more give column 1.
        x_ = x_ - left_ > n ? x_ - n : left_;
        changed_ = true;
        return n;
    }
    if (wrap_pending_) return 0;
    // The last column is left out because writing there wraps or scrolls, which is put()'s work:
    // from column 75 with right_ = 80 there is room for 5, columns 75 to 79.
    int room = right_ - x_;
    if (room > size) room = size;
    int n = 0;
    if (!cells_kept_) {
        // Only how far the run goes.
        while (n + 16 <= room && plain16(bytes + n)) n += 16;
        // Fewer than sixteen bytes remain and all before n have passed, so one overlapping look at
        // the end settles the rest.
        if (n + 16 > room && room >= 16 && plain16(bytes + room - 16)) n = room;
        for (; n < room; ++n) {
            const uint8_t byte = bytes[n];
            if (byte == '\a' || byte == '\b' || byte == '\n' || byte == '\r') break;
        }
        if (n > 0) {
            x_ += n;
            changed_ = true;
        }
        return n;
    }
    uint16_t* cell = &at(x_, y_);
    const auto high = static_cast<uint16_t>(attribute_ << 8);
    for (; n + 16 <= room && plain16(bytes + n); n += 16) put16(cell + n, bytes + n, high);
    // With room = 20 the loop stops at n = 16, and this writes cells 4 to 19; cells 4 to 15 get
    // the same values again.
    if (n + 16 > room && room >= 16 && plain16(bytes + room - 16)) {
        put16(cell + room - 16, bytes + room - 16, high);
        n = room;
    }
    for (; n < room; ++n) {
        const uint8_t byte = bytes[n];
        if (byte == '\a' || byte == '\b' || byte == '\n' || byte == '\r') break;
        cell[n] = static_cast<uint16_t>(high | byte);
    }
    if (n > 0) {
        x_ += n;
        changed_ = true;
    }
    return n;
}

// The column is kept. On the window's bottom row the text moves up instead of the cursor.
void Screen::line_feed() {
    if (y_ < bottom_) {
        ++y_;
    } else {
        scroll_window_up();
    }
}

void Screen::scroll_window_up() {
    if (!cells_kept_) return;
    // Going from the top down, each row is read before it is overwritten. A window of one row
    // skips the loop and is just blanked.
    for (int row = top_; row < bottom_; ++row) {
        for (int column = left_; column <= right_; ++column) at(column, row) = at(column, row + 1);
    }
    fill(left_, bottom_, right_, bottom_);
}

void Screen::fill(int left, int top, int right, int bottom) {
    // Set even when no cells are kept, so clearing still counts as a change.
    changed_ = true;
    if (!cells_kept_) return;
    // A row of blanks built once, copied into each row of the rectangle.
    std::array<uint16_t, conio::kColumns> blanks;
    // Blanks take the current attribute, so cleared and scrolled-in rows show its colours, unlike
    // reset(), which uses the normal one.
    blanks.fill(blank(attribute_));
    if (left <= right) {
        const auto bytes = static_cast<size_t>(right - left + 1) * sizeof blanks[0];
        for (int row = top; row <= bottom; ++row) std::memcpy(&at(left, row), blanks.data(), bytes);
    }
}

void Screen::clear_window() {
    fill(left_, top_, right_, bottom_);
    x_ = left_;
    y_ = top_;
    wrap_pending_ = false;
}

void Screen::clear_to_end_of_line() {
    // The cursor's own cell is included, and neither the cursor nor a pending wrap changes.
    fill(x_, y_, right_, y_);
}

// The destination needs two bytes for each cell, rows following without gaps: 10 columns by 3 rows
// take 60 bytes.
bool Screen::copy_out(int left, int top, int right, int bottom, uint8_t* destination) const {
    if (!on_screen(left, top, right, bottom) || destination == nullptr) return false;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const uint16_t c = cell(column, row);
            *destination++ = static_cast<uint8_t>(c & 0xFF);
            *destination++ = static_cast<uint8_t>(c >> 8);
        }
    }
    return true;
}

bool Screen::copy_in(int left, int top, int right, int bottom, const uint8_t* source) {
    if (!on_screen(left, top, right, bottom) || source == nullptr) return false;
    changed_ = true;
    // The rectangle was valid, so this counts as success although the source is not read.
    if (!cells_kept_) return true;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            at(column, row) = static_cast<uint16_t>(source[1] << 8 | source[0]);
            source += 2;
        }
    }
    return true;
}

conio::text_info Screen::info() const {
    conio::text_info t{};
    t.winleft = static_cast<uint8_t>(left_);
    t.wintop = static_cast<uint8_t>(top_);
    t.winright = static_cast<uint8_t>(right_);
    t.winbottom = static_cast<uint8_t>(bottom_);
    t.attribute = attribute_;
    t.normattr = kNormalAttribute;
    t.screenheight = conio::kRows;
    t.screenwidth = conio::kColumns;
    // Relative to the window, as go_to() expects them back in restore().
    t.curx = static_cast<uint8_t>(where_x());
    t.cury = static_cast<uint8_t>(where_y());
    t.wrap_pending = wrap_pending_ ? 1 : 0;
    return t;
}

uint16_t Screen::cell(int column, int row) const {
    // at() has no such check and relies on its callers' coordinates.
    if (column < 1 || row < 1 || column > conio::kColumns || row > conio::kRows) return 0;
    return cells_[(row - 1) * conio::kColumns + (column - 1)];
}

}  // namespace platform
