// The end-to-end harness itself: the test terminals fed known byte strings, and sessions run
// with small shell children on each kind of line and console.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "case_name.h"
#include "e2e_harness.h"

namespace testing_support {
namespace {

// One check on a fresh screen: feed the bytes, then look at a single cell. Rows and columns count
// from 1, as in the cursor codes.
struct CellCase {
    const char* name;
    // A string with its own length, since the repeat-of-zero case holds a NUL byte that would end
    // a plain C string early.
    std::string bytes;
    int row, col;
    const char* glyph;  // UTF-8
    // The low four bits are the foreground, with 8 for bright, the next three the background, and
    // 0x80 is blink. So 0x1F is bright white on blue.
    int attribute;      // PC attribute; -1: not checked
};

// GoogleTest prints a parameter with this operator; without it a failure would show the struct as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const CellCase& c) {
    return os << c.name;
}

void expect_cell(const Screen& screen, const CellCase& c) {
    Cell got = screen.cell(c.row, c.col);
    EXPECT_EQ(got.text(), c.glyph) << c.name << "\n" << screen.dump();
    if (c.attribute >= 0) {
        EXPECT_EQ(got.attribute(), c.attribute) << c.name << " glyph " << got.text();
    }
}

class CallerTerminalCase : public ::testing::TestWithParam<CellCase> {};

TEST_P(CallerTerminalCase, ShowsTheCell) {
    // The first argument goes with the input's encoding: true here for code page 437 bytes, false
    // in the UTF-8 test further down.
    TerminalScreen screen(true, true);
    screen.feed(GetParam().bytes);
    expect_cell(screen, GetParam());
}

// ANSI colour numbers come back as the PC's: red is 4 there, blue 1.
std::string cell_case_name(const ::testing::TestParamInfo<CellCase>& info) {
    // GoogleTest takes only letters, digits and underscores in these names, so the spaced
    // descriptions can't be used as they stand.
    return case_name(info.param.name);
}

// Blinking yellow adds up as 6 for ANSI 33, plus 8 for bright, plus 0x80 for blink, which is 0x8E.
// In the last case the cursor goes back to column 3 and the background turns green before the
// erase, so column 5 must be a blank in 0x27 and not in the old 0x07.
INSTANTIATE_TEST_SUITE_P(
    Ansi, CallerTerminalCase,
    ::testing::Values(CellCase{"plain text is light grey on black", "abc", 1, 2, "b", 0x07},
                      CellCase{"red is PC colour 4", "\x1b[31mR", 1, 1, "R", 0x04},
                      CellCase{"bright white on blue", "\x1b[1;37;44mW", 1, 1, "W", 0x1F},
                      CellCase{"blinking yellow", "\x1b[1;5;33mY", 1, 1, "Y", 0x8E},
                      CellCase{"reset drops bright and blink", "\x1b[1;5;31m\x1b[0;31mr", 1, 1, "r", 0x04},
                      CellCase{"cursor position", "\x1b[5;10HX", 5, 10, "X", 0x07},
                      CellCase{"form feed clears and homes", "junk\x0cZ", 1, 1, "Z", 0x07},
                      CellCase{"form feed leaves no junk", "junk\x0c", 1, 2, " ", -1},
                      CellCase{"line feed keeps the column", "ab\ncd", 2, 3, "c", 0x07},
                      CellCase{"code page 437 box corner", "\xc9\xcd", 1, 1, "\u2554", 0x07},
                      CellCase{"code page 437 shade", "\xb0", 1, 1, "\u2591", 0x07},
                      CellCase{"clear to end of line in the colour", "abcdef\x1b[1;3H\x1b[42m\x1b[K", 1, 5,
                               " ", 0x27}),
    cell_case_name);

class AvatarCase : public ::testing::TestWithParam<CellCase> {};

TEST_P(AvatarCase, ShowsTheCell) {
    AvatarScreen screen;
    screen.feed(GetParam().bytes);
    expect_cell(screen, GetParam());
}

// The same bytes split at every point and fed in two pieces give the same screen.
TEST_P(AvatarCase, SplitAnywhereGivesTheSameScreen) {
    const std::string& bytes = GetParam().bytes;
    AvatarScreen whole;
    whole.feed(bytes);
    // Starting at 1 and stopping before the size keeps both pieces non-empty. A cut may fall
    // inside a control sequence, so the screen has to remember a half-read code between two feeds.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        // A new screen for each cut, so that nothing left by the previous one can hide a
        // difference.
        AvatarScreen split;
        split.feed(std::string_view(bytes).substr(0, cut));
        split.feed(std::string_view(bytes).substr(cut));
        ASSERT_EQ(split.dump(), whole.dump()) << "cut at " << cut;
        for (int row = 1; row <= kScreenRows; ++row) {
            for (int col = 1; col <= kScreenColumns; ++col) {
                ASSERT_EQ(split.cell(row, col).attribute(), whole.cell(row, col).attribute())
                    << "cut at " << cut << " cell " << row << "," << col;
            }
        }
    }
}

// Some literals are broken in two because a hex escape swallows every hex digit after it: "\x8c"
// followed directly by B would be read as one oversized number. In the repeat case, 0x19 takes a
// character and a count, so ten dashes fill columns 1 to 10 and the mark lands in column 11. A
// code byte given as the character is data: 0x16 repeated three times puts the mark in column 4.
// In the scroll case the text starts on row 25 and the line feed moves it up to row 24.
INSTANTIATE_TEST_SUITE_P(
    Avatar, AvatarCase,
    ::testing::Values(
        CellCase{"plain text", "abc", 1, 3, "c", 0x07},
        CellCase{"attribute",
                 "\x16\x01\x1f"
                 "W",
                 1, 1, "W", 0x1F},
        CellCase{"attribute with blink bit",
                 "\x16\x01\x8c"
                 "B",
                 1, 1, "B", 0x8C},
        CellCase{"blink on",
                 "\x16\x01\x0e\x16\x02"
                 "b",
                 1, 1, "b", 0x8E},
        CellCase{"row and column",
                 "\x16\x08\x05\x0a"
                 "X",
                 5, 10, "X", 0x07},
        CellCase{"up", "\x16\x08\x05\x0a\x16\x03U", 4, 10, "U", 0x07},
        CellCase{"down",
                 "\x16\x08\x05\x0a\x16\x04"
                 "D",
                 6, 10, "D", 0x07},
        CellCase{"left", "\x16\x08\x05\x0a\x16\x05L", 5, 9, "L", 0x07},
        CellCase{"right", "\x16\x08\x05\x0a\x16\x06R", 5, 11, "R", 0x07},
        CellCase{"clear to end of line", "abcdef\x16\x08\x01\x03\x16\x01\x20\x16\x07", 1, 4, " ", 0x20},
        CellCase{"clear to end of line keeps the start", "abcdef\x16\x08\x01\x03\x16\x07", 1, 2, "b", 0x07},
        CellCase{"repeat", "\x19-\x0a!", 1, 11, "!", 0x07},
        CellCase{"repeat of zero", std::string("\x19-\x00!", 4), 1, 1, "!", 0x07},
        CellCase{"repeat of a code byte value", "\x19\x16\x03!", 1, 4, "!", 0x07},
        CellCase{"form feed clears to attribute 3", "\x16\x01\x1fjunk\x0cZ", 1, 1, "Z", 0x03},
        CellCase{"code page 437", "\xc9", 1, 1, "\u2554", 0x07},
        CellCase{"ansi cursor position", "\x1b[5;10HX", 5, 10, "X", 0x07},
        CellCase{"ansi colours", "\x1b[1;31;44mR", 1, 1, "R", 0x1C},
        CellCase{"ansi reset", "\x1b[1;5;31m\x1b[0;32mG", 1, 1, "G", 0x02},
        CellCase{"ansi cursor right", "ab\x1b[3CX", 1, 6, "X", 0x07},
        CellCase{"ansi clear to end of line", "abcdef\x1b[1;3H\x1b[K", 1, 3, " ", 0x07},
        CellCase{"escape without a bracket is dropped", "\x1bZab", 1, 1, "a", 0x07},
        CellCase{"wraps after column 80", std::string(80, 'x') + "W", 2, 1, "W", 0x07},
        CellCase{"scrolls at row 25", "\x16\x08\x19\x01last\n\rnew", 24, 1, "l", 0x07}),
    cell_case_name);

TEST(Utf8CallerTerminal, TakesUtf8AndClearsOnFormFeed) {
    TerminalScreen screen(false, true);
    screen.feed("junk\x0c\xe2\x95\x94x");  // form feed, then U+2554 in UTF-8
    EXPECT_EQ(screen.cell(1, 1).text(), "\u2554");
    // The three UTF-8 bytes must fill one cell, which leaves column 2 for the next letter.
    EXPECT_EQ(screen.cell(1, 2).text(), "x");
    EXPECT_EQ(screen.row_text(2), "");
}

TEST(Cp437Text, GivesTheGlyphs) {
    EXPECT_EQ(cp437_to_utf8("a\xc4\xb3"), "a\u2500\u2502");
}

// Sessions with a shell child: the line, the console, the outputs and the exit.
SessionOptions shell(const std::string& script, Line line = Line::Socket, Console console = Console::Pty) {
    SessionOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", script};
    // Scripts reach the caller differently on each line: descriptor 3 for a socket, the path
    // before the first comma of DOOR_LINE for a pty, and standard input and output for stdio.
    o.line = line;
    o.console = console;
    return o;
}

struct LineCase {
    const char* name;
    Line line;
    const char* script;  // shows "\033[31mhello" to the caller, echoes one line, exits 7
};

std::ostream& operator<<(std::ostream& os, const LineCase& c) {
    return os << c.name;
}

class SessionLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SessionLine, CarriesBothWaysAndReportsTheExit) {
    Node node;
    Session s(node, shell(GetParam().script, GetParam().line));
    // Waiting here also orders the pty case: its script switches to raw mode before it prints, so
    // the reply can't be sent while the terminal still echoes and edits lines.
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "hello")) << s.screen_dump(Side::Caller) << s.stderr_text();
    EXPECT_EQ(s.cell(Side::Caller, 1, 1).attribute(), 0x04);
    // With read, the line feed ends the line and ${x%?} cuts off the carriage return left in x.
    // The pty script instead reads six bytes, which are the five letters and the carriage return.
    ASSERT_TRUE(s.send("typed\r\n"));
    EXPECT_TRUE(s.wait_for_text(Side::Caller, "got typed"));
    EXPECT_EQ(s.wait_exit(), 7);
}

// The doubled backslashes leave \033 for the shell's printf, which turns it into the escape byte.
INSTANTIATE_TEST_SUITE_P(
    Lines, SessionLine,
    ::testing::Values(
        LineCase{"socket", Line::Socket,
                 "printf '\\033[31mhello\\r\\n' >&3; read -r x <&3; "
                 "printf 'got %s\\r\\n' \"${x%?}\" >&3; exit 7"},
        LineCase{"pty", Line::Pty,
                 "t=${DOOR_LINE%%,*}; stty raw -echo <$t; printf '\\033[31mhello\\r\\n' >$t; "
                 "x=$(dd bs=6 count=1 <$t 2>/dev/null); printf 'got %s\\r\\n' \"$x\" >$t; exit 7"},
        LineCase{"stdio", Line::Stdio,
                 "[ \"$DOOR_LINE\" = stdio ] || exit 1; printf '\\033[31mhello\\r\\n'; read -r x; "
                 "printf 'got %s\\r\\n' \"${x%?}\"; exit 7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Session, SysopConsoleShowsAndTakesKeys) {
    Node node;
    Session s(node, shell("c=$DOOR_CONSOLE; stty raw -echo <$c; printf '\\033[2;3H\\033[1;34mhi' >$c;"
                          "k=$(dd bs=3 count=1 <$c 2>/dev/null | od -An -c | tr -d ' '); "
                          "printf '\\033[3;1H%s' \"$k\" >$c; stty sane <$c; exit 0"));
    // The text appears only after stty raw, so the key below reaches dd at once instead of waiting
    // for a line end.
    ASSERT_TRUE(s.wait_for_row_text(Side::Sysop, 2, "hi")) << s.screen_dump(Side::Sysop);
    EXPECT_EQ(s.cell(Side::Sysop, 2, 3).text(), "h");
    EXPECT_EQ(s.cell(Side::Sysop, 2, 3).attribute(), 0x09);  // bright blue
    ASSERT_TRUE(s.send_keys(keys::kF9));
    // The child reads just the first three bytes of the key's sequence. od shows the escape byte
    // as 033, and with the spaces removed the row reads 033[2.
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 3, "033[2")) << s.screen_dump(Side::Sysop);
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Session, ConsoleRestoredIsCheckedAgainstTheStart) {
    Node node;
    Session changed(node, shell("stty raw <$DOOR_CONSOLE"));
    // The child ends with 0 although it leaves the console raw, so the exit status alone doesn't
    // reveal the change. Wait for the exit before asking, as the child may alter the settings
    // until then.
    EXPECT_EQ(changed.wait_exit(), 0);
    EXPECT_FALSE(changed.console_restored());
    // stty -g prints the settings in a form that stty takes back, so the script can undo its own
    // change.
    Session restored(node, shell("c=$DOOR_CONSOLE; old=$(stty -g <$c); stty raw <$c; stty $old <$c"));
    EXPECT_EQ(restored.wait_exit(), 0);
    EXPECT_TRUE(restored.console_restored());
}

TEST(Session, HangUpIsEndOfInputForTheChild) {
    Node node;
    // cat returns only at end of input, so status 3 shows that the hang-up got through.
    Session s(node, shell("printf ready >&3; cat <&3 >/dev/null; exit 3"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "ready"));
    s.hang_up();
    EXPECT_FALSE(s.send("x"));
    EXPECT_EQ(s.wait_exit(), 3);
}

TEST(Session, PtyHangUpReachesTheChild) {
    Node node;
    // The child opens the terminal as its controlling one, so the hang-up also sends it SIGHUP.
    Session s(node, shell("trap 'exit 3' HUP; t=${DOOR_LINE%%,*}; exec 4<>$t; stty raw -echo <&4;"
                          "printf ready >&4; cat <&4 >/dev/null; exit 3",
                          Line::Pty));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "ready"));
    s.hang_up();
    // The trap and the normal end both give 3, so the result is the same whether the signal or the
    // end of input comes first.
    EXPECT_EQ(s.wait_exit(), 3);
}

TEST(Session, CapturesOutputsEnvironmentAndNode) {
    Node node;
    // The script opens in.txt and out.txt by bare name, so the child has to run in the node's
    // directory.
    node.write("in.txt", "from the node\r\n");
    auto o = shell("cat in.txt; echo \"oops $DOOR_CONSOLE\" >&2; printf 'a\\r\\nb\\n' >out.txt; exit 2",
                   Line::Socket, Console::None);
    Session s(node, o);
    EXPECT_EQ(s.wait_exit(), 2);
    EXPECT_EQ(s.stdout_text(), "from the node\r\n");
    EXPECT_EQ(s.stderr_text(), "oops none\n");
    // lines() drops both kinds of line end, while the captured standard output above keeps its
    // carriage return.
    EXPECT_EQ(node.lines("out.txt"), (std::vector<std::string>{"a", "b"}));
}

TEST(Session, SignalEndsTheChild) {
    Node node;
    // exec puts sleep in the shell's own process, so the signal hits it directly and no sleeping
    // grandchild can be left behind.
    Session s(node, shell("printf ready >&3; exec sleep 30"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "ready"));
    s.signal(SIGTERM);
    // A death by signal is reported as the shell does it, 128 plus the signal number: 143 for
    // SIGTERM, which is 15.
    EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
}

TEST(Session, StoppedReadingBlocksTheChildUntilResumed) {
    Node node;
    // Two million letters are meant to be far more than the line can buffer, so the child stays
    // stuck in its write while nobody reads. They also fill an 80 by 25 screen a thousand times
    // over, so the test looks at bytes and not at the screen.
    Session s(node, shell("printf start >&3; head -c 2000000 /dev/zero | tr '\\0' x >&3;"
                          "printf ' done' >&3"));
    ASSERT_TRUE(s.wait_for_bytes("start"));
    s.stop_reading();
    size_t seen = s.caller_bytes().size();
    // Still running here means that the child has not got through its output.
    EXPECT_TRUE(s.running());
    s.resume_reading();
    EXPECT_TRUE(s.wait_for_bytes(" done"));
    EXPECT_GT(s.caller_bytes().size(), seen);
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Session, TimeOutKillsTheChildAndFails) {
    Node node;
    Session s(node, shell("exec sleep 30"));
    // wait_exit records a test failure itself when the time runs out. The macro catches it and
    // demands exactly one with this text, so the inner check for an empty result must pass.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(s.wait_exit(200ms).has_value()), "did not end within");
    EXPECT_FALSE(s.running());
}

TEST(Session, FaketimeSpeedsUpTheMonotonicClock) {
    // Skip before a session is started, since the speed-up depends on the library.
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
    Node node;
    SessionOptions o;
    o.program = test_program("clock_probe");
    o.console = Console::None;
    // No offset, but a clock running sixty times as fast: a minute for the child takes about one
    // real second.
    o.faketime = "+0 x60";
    Session s(node, o);
    // A real minute would far outlast the time-out.
    EXPECT_EQ(s.wait_exit(20s), 0);
    EXPECT_EQ(s.stdout_text(), "a minute passed\n");
}

TEST(NodeFiles, RemovedWithTheNode) {
    // Kept outside the block, because the path is still needed once the node is gone.
    std::filesystem::path dir;
    {
        Node node;
        dir = node.dir();
        node.write("sub/a.txt", "x");
        node.write_config({{"Board One", "555-1212", "Springfield", "LISTS\\ONE.TXT"}});
        EXPECT_EQ(node.read("zm3.cfg"), "Board One\r\n555-1212\r\nSpringfield\r\nLISTS\\ONE.TXT\r\n");
        // Without write permission an ordinary user can't delete entries from the directory, so
        // the node has to cope with that when it cleans up. Read and execute remain, so the file
        // below can still be found.
        std::filesystem::permissions(dir,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_TRUE(std::filesystem::exists(dir / "sub" / "a.txt"));
    }
    // The node's destructor has run at the closing brace, so the directory must be gone by now.
    EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
}  // namespace testing_support
