// Screens the end-to-end tests read: what a caller's terminal or the sysop's terminal shows after
// a stream of bytes. TerminalScreen runs libvterm (an ANSI/xterm emulator); AvatarScreen
// (avatar_screen.h) decodes AVATAR codes. Both are 80 x 25, rows and columns counted from 1, colours as the
// PC's attribute byte (bits 0-2 foreground, bit 3 bright, bits 4-6 background, bit 7 blink).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace testing_support {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

struct Cell {
    char32_t ch = U' ';
    uint8_t fg = 7;  // PC colour 0-7 (4 is red)
    uint8_t bg = 0;
    bool bright = false;
    bool blink = false;

    uint8_t attribute() const;
    std::string text() const;  // the glyph as UTF-8
    bool blank() const { return ch == U' ' || ch == 0; }
};

// The UTF-8 text of code page 437 bytes (what a terminal shows for them).
std::string cp437_to_utf8(std::string_view bytes);

class Screen {
  public:
    virtual ~Screen() = default;
    virtual void feed(std::string_view bytes) = 0;
    virtual Cell cell(int row, int col) const = 0;
    virtual int cursor_row() const = 0;
    virtual int cursor_col() const = 0;

    // The row as UTF-8, blanks at its end removed.
    std::string row_text(int row) const;
    // Every row, joined with line feeds (for failure messages).
    std::string dump() const;
    // The first row (from 1) holding text, or 0.
    int find_row(std::string_view utf8_text) const;
    bool contains(std::string_view utf8_text) const { return find_row(utf8_text) != 0; }
};

// libvterm. With cp437, bytes 128-255 are shown as their code page 437 glyphs (a caller's
// terminal); otherwise the input is UTF-8. With bbs_form_feed, a form feed clears the screen and
// homes the cursor, as BBS terminals do (a caller's, whatever its character set).
class TerminalScreen : public Screen {
  public:
    TerminalScreen(bool cp437, bool bbs_form_feed);
    explicit TerminalScreen(bool cp437) : TerminalScreen(cp437, cp437) {}
    ~TerminalScreen() override;
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    void feed(std::string_view bytes) override;
    Cell cell(int row, int col) const override;
    int cursor_row() const override;
    int cursor_col() const override;
    // What the terminal answered since the last call (cursor reports, device attributes).
    std::string take_answers();

  private:
    static void on_output(const char* bytes, size_t size, void* self);
    VTerm* vt_;
    VTermScreen* screen_;
    bool cp437_;
    bool bbs_form_feed_;
    std::string answers_;
};

}  // namespace testing_support
