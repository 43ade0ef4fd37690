// A kit program draws one screen of text, colours and cursor moves: the caller's terminal (ANSI
// or AVATAR, on each kind of line) and the sysop's console show the same cells and colours.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e_harness.h"

namespace testing_support {
namespace {

struct Expected {
    int row, col;
    const char* glyph;  // UTF-8
    int attribute;
};

// What the program draws, cell by cell (PC attributes).
const Expected kDrawn[] = {
    {1, 1, "S", 0x0E},      {1, 11, "t", 0x0E},     {3, 1, "A", 0x00},       {3, 9, "E", 0x04},
    {3, 19, "J", 0x09},     {3, 31, "P", 0x0F},     {4, 1, "0", 0x0F},       {4, 4, "1", 0x1F},
    {4, 13, "4", 0x4F},     {4, 22, "7", 0x7F},     {5, 1, "b", 0x8E},       {5, 10, "s", 0x0E},
    {5, 20, "f", 0xCF},     {5, 30, "d", 0x04},     {7, 1, "\u2554", 0x0B},  {7, 3, "\u2550", 0x0B},
    {7, 5, "\u2557", 0x0B}, {7, 7, "\u2591", 0x0B}, {7, 10, "\u2588", 0x0B}, {10, 50, "a", 0x3E},
    {10, 56, "5", 0x3E},    {12, 1, "-", 0x0A},     {12, 40, "-", 0x0A},     {12, 41, " ", 0x07},
    {14, 1, "k", 0x07},     {14, 8, "!", 0x07},     {14, 10, " ", 0x20},     {14, 29, " ", 0x20},
    {16, 1, "l", 0x0D},     {17, 1, "l", 0x0D},     {17, 6, "t", 0x0D},      {20, 1, "P", 0x07},
};

// Differences between the door's rows of the two screens, as the eye sees them: glyph, and
// colours of glyphs; for blanks only the background. Column 80 of a blank is left out: the
// local clear to end of line stops at column 79 by design.
std::string differences(const Screen& caller, const Screen& sysop) {
    std::ostringstream out;
    int shown = 0;
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= kScreenColumns; ++col) {
            Cell a = caller.cell(row, col), b = sysop.cell(row, col);
            bool same = a.text() == b.text() &&
                        (a.blank() ? (col == 80 || a.bg == b.bg) : a.attribute() == b.attribute());
            if (!same && shown++ < 10) {
                out << row << "," << col << ": caller '" << a.text() << "' " << std::hex << int(a.attribute())
                    << ", sysop '" << b.text() << "' " << int(b.attribute()) << std::dec << "\n";
            }
        }
    }
    return out.str();
}

// A glyph with its colours; a blank by its background alone.
bool matches(const Cell& c, const Expected& e) {
    if (c.text() != e.glyph) return false;
    return c.blank() ? c.bg == ((e.attribute >> 4) & 7) : c.attribute() == e.attribute;
}

bool shows_drawing(const Screen& screen) {
    for (const auto& e : kDrawn) {
        if (!matches(screen.cell(e.row, e.col), e)) return false;
    }
    return true;
}

std::string drawing_faults(const Screen& screen) {
    std::ostringstream out;
    for (const auto& e : kDrawn) {
        Cell c = screen.cell(e.row, e.col);
        if (!matches(c, e)) {
            out << e.row << "," << e.col << ": want '" << e.glyph << "' " << std::hex << e.attribute
                << ", got '" << c.text() << "' " << int(c.attribute()) << std::dec << "\n";
        }
    }
    return out.str();
}

std::string drawing_faults_now(Session& s, Side side) {
    std::string out;
    s.wait_for_screen(
        side,
        [&](const Screen& screen) {
            out = drawing_faults(screen) + screen.dump();
            return true;
        },
        0ms);
    return out;
}

struct DrawCase {
    const char* name;
    const char* mode;
    Line line;
    CallerTerminal terminal;
    bool utf8 = false;  // the line's utf8 option: the caller's terminal gets UTF-8
};

std::ostream& operator<<(std::ostream& os, const DrawCase& c) {
    return os << c.name;
}

class DrawScreen : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawScreen, CallerAndSysopSeeTheSameCells) {
    const DrawCase& c = GetParam();
    Node node;
    SessionOptions o;
    o.program = test_program("drawscreen");
    o.args = {c.mode};
    o.line = c.line;
    o.terminal = c.terminal;
    if (c.utf8) {
        o.line_options = "utf8";
        o.caller_utf8 = true;
    }
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Press a key"))
        << s.screen_dump(Side::Caller) << s.stdout_text() << s.stderr_text();
    bool same = s.wait_for_screens([](const Screen& caller, const Screen& sysop) {
        return shows_drawing(caller) && shows_drawing(sysop) && differences(caller, sysop).empty();
    });
    if (!same) {
        // Report what the screens hold now (the predicate runs once, with the screens locked).
        s.wait_for_screens(
            [&](const Screen& caller, const Screen& sysop) {
                ADD_FAILURE() << "caller:\n"
                              << drawing_faults(caller) << caller.dump() << "sysop:\n"
                              << drawing_faults(sysop) << sysop.dump() << "differences:\n"
                              << differences(caller, sysop);
                return true;
            },
            0ms);
    }
    ASSERT_TRUE(s.send("x"));
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(s.console_restored());
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, DrawScreen,
    ::testing::Values(DrawCase{"ansi_socket", "ansi", Line::Socket, CallerTerminal::Ansi},
                      DrawCase{"avatar_socket", "avatar", Line::Socket, CallerTerminal::Avatar},
                      DrawCase{"both_socket", "both", Line::Socket, CallerTerminal::Avatar},
                      DrawCase{"ansi_pty", "ansi", Line::Pty, CallerTerminal::Ansi},
                      DrawCase{"avatar_pty", "avatar", Line::Pty, CallerTerminal::Avatar},
                      DrawCase{"ansi_stdio", "ansi", Line::Stdio, CallerTerminal::Ansi},
                      DrawCase{"ansi_utf8", "ansi", Line::Socket, CallerTerminal::Ansi, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawScreenLocal, SysopConsoleShowsTheDrawing) {
    Node node;
    SessionOptions o;
    o.program = test_program("drawscreen");
    o.args = {"local"};
    Session s(node, o);
    EXPECT_TRUE(s.wait_for_screen(Side::Sysop, shows_drawing))
        << drawing_faults_now(s, Side::Sysop) << s.stderr_text();
    ASSERT_TRUE(s.send_keys("x"));
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(s.console_restored());
    EXPECT_EQ(s.caller_bytes(), "");  // a local log-on sends nothing down the line
}

}  // namespace
}  // namespace testing_support
