// DOOR_CONSOLE and the sysop's terminal: a pseudo-terminal stands in for it, read back through
// libvterm; keys typed on it come back as BIOS codes; its modes are put back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "owned_fd.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/wait.h"
#include "process_exit.h"

namespace {

// A pseudo-terminal plays the sysop's terminal: the console under test opens the slave side by its
// path, and the fixture holds the master side as screen and keyboard. What the console writes
// comes out of the master in pump(), which feeds it to a libvterm screen that row_text() reads
// back; type() sends keys the other way. Nothing runs in the background, so a test must both serve
// the console, for example with update() or bioskey(1), and pump the master before drawn text can
// be seen. The modes are compared before and after to see that the terminal is given back.
class ConsoleTerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::console::reset_for_tests();
        test_core::catch_exits();
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        master_.reset(master);
        slave_.reset(slave);
        // The terminal gets the same 25 rows and 80 columns as the libvterm screen, so positions
        // agree on both sides.
        winsize size{25, 80, 0, 0};
        ioctl(slave, TIOCSWINSZ, &size);
        vt_.reset(vterm_new(25, 80));
        // With UTF-8 decoding on, a line-drawing character sent as several bytes fills one cell,
        // which row_text() can map back to its CP437 byte.
        vterm_set_utf8(vt_.get(), 1);
        vterm_screen_reset(vterm_obtain_screen(vt_.get()), 1);
    }
    // The console closes while both pseudo-terminal descriptors are still open, since the members
    // are destroyed only after this.
    void TearDown() override {
        platform::console::close();
        platform::console::reset_for_tests();
        test_core::let_exits_end();
        unsetenv("DOOR_CONSOLE");
    }

    // An explicit device path gives a terminal even with the caller on stdio (true); without a
    // setting the same call stays headless, as HeadlessReadsNoKeys checks.
    void open_on_pty() {
        setenv("DOOR_CONSOLE", ttyname(slave_.get()), 1);
        platform::console::open(true);
        ASSERT_TRUE(platform::console::has_terminal());
    }

    // Reads what the console wrote until the terminal's row shows text (or 5 s pass).
    bool wait_for_row(int row, const std::string& text) {
        // The row is compared before each pump, so the text of the last pump needs the extra
        // comparison after the loop. This only reads the master and never serves the console: the
        // text must already be on its way out.
        for (int i = 0; i < 500; ++i) {
            if (row_text(row) == text) return true;
            pump(10);
        }
        return row_text(row) == text;
    }
    // Does at most one read per call and returns without error when nothing arrives in time, so
    // callers loop.
    void pump(int timeout_ms) {
        pollfd pfd{master_.get(), POLLIN, 0};
        if (poll(&pfd, 1, timeout_ms) <= 0) return;
        char buf[4096];
        const ssize_t n = read(master_.get(), buf, sizeof buf);
        if (n > 0) {
            raw_.append(buf, static_cast<size_t>(n));
            vterm_input_write(vt_.get(), buf, static_cast<size_t>(n));
        }
    }
    // Rows count from 1 as in conio, while libvterm counts from 0. Empty cells become blanks and
    // characters outside CP437 become '?'. Trailing blanks are dropped, so an expected text must
    // not end in one.
    std::string row_text(int row) {
        std::string text;
        for (int column = 0; column < 80; ++column) {
            VTermScreenCell c{};
            vterm_screen_get_cell(vterm_obtain_screen(vt_.get()), VTermPos{row - 1, column}, &c);
            const int b = c.chars[0] == 0 ? ' ' : platform::cp437::from_unicode(c.chars[0]);
            text += static_cast<char>(b < 0 ? '?' : b);
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(write(master_.get(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Modes belong to the terminal, not to a descriptor, so the fixture's own slave descriptor
    // shows what the console set through another.
    termios modes() {
        termios t{};
        tcgetattr(slave_.get(), &t);
        return t;
    }

    // Holding slave_ open keeps the terminal alive after the console closes, so its modes and last
    // output can still be read.
    platform::OwnedFd master_, slave_;
    std::unique_ptr<VTerm, decltype(&vterm_free)> vt_{nullptr, &vterm_free};
    // Every byte read, kept because a bell leaves no mark in the cells.
    std::string raw_;
};

TEST_F(ConsoleTerminalTest, UnusableSettingsAreReportedNotActedOn) {
    // The cases cover an unknown word, a device that opens but is no terminal, a path that cannot
    // be opened, and a known word in the wrong case.
    const std::pair<const char*, const char*> cases[] = {
        {"bogus", "expected tty, none, a terminal device path or listen:PATH"},
        {"/dev/null", "not a terminal"},
        {"/nonexistent/tty", "cannot open: No such file or directory"},
        {"TTY", "expected tty, none, a terminal device path or listen:PATH"},
    };
    for (const auto& [value, reason] : cases) {
        setenv("DOOR_CONSOLE", value, 1);
        testing::internal::CaptureStderr();
        platform::settings::Unusable unusable;
        EXPECT_FALSE(platform::console::open(false, false, &unusable)) << value;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << value << ": start-up reports it";
        EXPECT_EQ(unusable.name, "DOOR_CONSOLE");
        EXPECT_EQ(unusable.value, value);
        EXPECT_EQ(unusable.reason, reason) << value;
        EXPECT_EQ(unusable.exit_code, platform::settings::kExitBadConsole);
        EXPECT_FALSE(platform::console::has_terminal());
    }
}

TEST_F(ConsoleTerminalTest, HeadlessReadsNoKeys) {
    setenv("DOOR_CONSOLE", "none", 1);
    platform::console::open(false);
    EXPECT_FALSE(platform::console::has_terminal());
    EXPECT_EQ(platform::console::input_descriptor(), -1);
    // The keys do reach the pseudo-terminal, but the console has not taken it and must not see
    // them.
    type("abc");
    EXPECT_EQ(platform::conio::bioskey(1), 0);
    unsetenv("DOOR_CONSOLE");
    platform::console::open(true);  // the caller on stdio: headless by default
    EXPECT_FALSE(platform::console::has_terminal());
}

TEST_F(ConsoleTerminalTest, DrawsTheScreenAndPutsTheTerminalBack) {
    const termios before = modes();
    open_on_pty();
    // Line buffering, echo and signal keys must all be off, so each key arrives at once, unechoed
    // and as a plain byte.
    EXPECT_EQ(modes().c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_GE(platform::console::input_descriptor(), 0);

    platform::conio::textattr(0x1F);
    platform::conio::gotoxy(3, 2);
    platform::conio::cputs("Zelko \xCD\xCD Marva");
    platform::console::update();
    EXPECT_TRUE(wait_for_row(2, "  Zelko \xCD\xCD Marva")) << row_text(2);

    platform::console::bell();
    for (int i = 0; i < 100 && raw_.find('\a') == std::string::npos; ++i) pump(10);
    EXPECT_NE(raw_.find('\a'), std::string::npos);

    platform::console::close();
    const termios after = modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_FALSE(platform::console::has_terminal());
}

TEST_F(ConsoleTerminalTest, ChangesAreDrawnWhileTheKitLooksForKeys) {
    open_on_pty();
    platform::conio::cputs("drawn without asking");
    bool shown = false;
    for (int i = 0; i < 500 && !shown; ++i) {
        // bioskey(1) only looks for a key, yet it must also draw: update() is not called here.
        platform::conio::bioskey(1);
        pump(10);
        shown = row_text(1) == "drawn without asking";
    }
    EXPECT_TRUE(shown);
}

// A terminal whose output is stopped holds nothing up: the screens drawn meanwhile are skipped,
// and the one shown once it takes output again is the latest.
TEST_F(ConsoleTerminalTest, AStoppedTerminalHoldsNothingUpAndGetsTheLatestScreen) {
    open_on_pty();
    ASSERT_EQ(tcflow(slave_.get(), TCOOFF), 0);
    for (int i = 0; i < 2000; ++i) {  // far more than the terminal holds unread
        // Rows 1 to 23 are filled in turn with 79 characters, one short of the width, so no write
        // reaches the right edge and wraps.
        platform::conio::gotoxy(1, 1 + i % 23);
        platform::conio::cputs(std::string(79, static_cast<char>('a' + i % 26)).c_str());
        platform::console::update();
    }
    platform::conio::gotoxy(1, 1);
    platform::conio::cputs("the latest screen");
    platform::console::update();
    ASSERT_EQ(tcflow(slave_.get(), TCOON), 0);
    bool shown = false;
    for (int i = 0; i < 500 && !shown; ++i) {
        platform::conio::bioskey(1);
        pump(10);
        // Only the start is compared, because older text remains behind it: row 1 was last filled
        // at i = 1978 with 79 letters 'c', and the 17 characters written later leave 62 of them.
        shown = row_text(1).rfind("the latest screen", 0) == 0;
    }
    EXPECT_TRUE(shown) << row_text(1);
}

// A wait is woken by the terminal's keys and hang-up, not by its taking output again or by a lone
// Escape's time running out: while either is pending a wait must stay short.
TEST_F(ConsoleTerminalTest, AWaitCanBeLongOnlyWithNothingUnsentAndNoEscapeHeld) {
    auto sees_changes = [] {
        platform::console::input_descriptor();  // draws what is pending, as a wait does
        return platform::console::wait_sees_changes();
    };
    open_on_pty();
    EXPECT_TRUE(sees_changes());
    ASSERT_EQ(tcflow(slave_.get(), TCOOFF), 0);
    // Each sees_changes() call draws, so the loop ends once output stays unsent; the limit only
    // stops a test that would never get there.
    for (int i = 0; i < 2000 && sees_changes(); ++i) {
        platform::conio::gotoxy(1, 1 + i % 23);
        platform::conio::cputs(std::string(79, static_cast<char>('a' + i % 26)).c_str());
    }
    EXPECT_FALSE(sees_changes());
    ASSERT_EQ(tcflow(slave_.get(), TCOON), 0);
    bool taken = false;
    for (int i = 0; i < 500 && !taken; ++i) {
        // Reading the master makes room, and the sees_changes() call after it lets the console
        // send the rest.
        pump(10);
        taken = sees_changes();
    }
    EXPECT_TRUE(taken);

    type("\x1b");
    // Runs until the Escape byte has been read: then either the console holds it and waits must be
    // short, or it has already become a key, which the next check would report.
    for (int i = 0; i < 500 && platform::conio::bioskey(1) == 0 && sees_changes(); ++i) pump(1);
    EXPECT_FALSE(sees_changes());  // the Escape is held until its time has passed
    EXPECT_EQ(platform::conio::bioskey(0), 0x011B);
    EXPECT_TRUE(sees_changes());
}

TEST_F(ConsoleTerminalTest, WhatWasDrawnIsShownBeforeAPause) {
    open_on_pty();
    platform::conio::cputs("Paging Sysop for Chat.");
    // The target is the current tick, so there is hardly any time to pass; the text must be sent
    // by the call itself, as wait_for_row() does not serve the console.
    platform::sleep_until_tick(platform::clock::ticks());  // the page's rings sleep like this
    EXPECT_TRUE(wait_for_row(1, "Paging Sysop for Chat."));
}

TEST_F(ConsoleTerminalTest, AResizedTerminalIsRepainted) {
    open_on_pty();
    platform::conio::cputs("before the resize");
    platform::console::update();
    ASSERT_TRUE(wait_for_row(1, "before the resize"));
    const std::string wiped = "\x1b[2J";
    // The wipe goes straight into libvterm, so the console does not know its text is gone. The
    // text itself has not changed, so only a full repaint brings it back.
    vterm_input_write(vt_.get(), wiped.data(), wiped.size());
    winsize size{40, 120, 0, 0};
    ASSERT_EQ(ioctl(slave_.get(), TIOCSWINSZ, &size), 0);
    bool shown = false;
    for (int i = 0; i < 500 && !shown; ++i) {
        platform::conio::bioskey(1);
        pump(10);
        shown = row_text(1) == "before the resize";
    }
    EXPECT_TRUE(shown);
}

TEST_F(ConsoleTerminalTest, KeysTypedOnTheTerminalAreBiosCodes) {
    open_on_pty();
    // Up arrow, q, F1 and Alt+H in one write. An Escape with a byte right behind it starts a
    // sequence or an Alt key, not a lone Escape.
    type(
        "\x1b[A"
        "q"
        "\x1bOP"
        "\x1b"
        "h");
    EXPECT_EQ(platform::conio::bioskey(0), 0x4800);
    // The high byte is the scan code and the low byte the character: 0x10 and 0x71 for q. Keys
    // without a character, such as 0x4800 for the up arrow, have a low byte of zero.
    EXPECT_EQ(platform::conio::bioskey(0), 0x1071);
    EXPECT_EQ(platform::conio::bioskey(0), 0x3B00);
    EXPECT_EQ(platform::conio::bioskey(0), 0x2300);
    type("\x1b");  // a lone Escape arrives once the wait has passed
    EXPECT_EQ(platform::conio::bioskey(0), 0x011B);
    EXPECT_EQ(platform::conio::bioskey(1), 0);
}

TEST_F(ConsoleTerminalTest, ACrashPutsTheTerminalBack) {
    const termios before = modes();
    const std::string name = ttyname(slave_.get());
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DOOR_CONSOLE", name.c_str(), 1);
        platform::console::open(true);
        // _exit(2) makes a child that never got the terminal fail the WIFSIGNALED check below,
        // which prints the code.
        if (!platform::console::has_terminal()) _exit(2);
        std::abort();
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    // Putting the modes back must not swallow the crash: the child still ends by SIGABRT.
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_EQ(modes().c_lflag, before.c_lflag);
    EXPECT_EQ(modes().c_iflag, before.c_iflag);
}

// The terminal and its modes before the console took it, for the exit function below.
int exit_check_terminal = -1;
termios exit_check_modes{};

// Reports on standard error, where the death test matches it. A failed tcgetattr counts as not put
// back.
void say_whether_the_terminal_is_back() {
    termios now{};
    const bool back = tcgetattr(exit_check_terminal, &now) == 0 && now.c_lflag == exit_check_modes.c_lflag &&
                      now.c_iflag == exit_check_modes.c_iflag;
    std::fputs(back ? "put back;" : "left raw;", stderr);
}

void exit_with_the_console_made_last() {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) _exit(2);
    exit_check_terminal = slave;
    tcgetattr(slave, &exit_check_modes);
    // Must come before the first use of the console, or the order under test is lost. The slave
    // stays open until the process ends because this function still reads its modes.
    platform::process::at_exit(say_whether_the_terminal_is_back);
    setenv("DOOR_CONSOLE", ttyname(slave), 1);
    platform::console::open(true);
    if (!platform::console::has_terminal()) _exit(3);
    std::exit(0);
}

// An exit function registered before the console is first used (a trace opened at start-up
// does that) runs after the console's own close, and the console is still whole for it: the
// terminal is put back. A fresh process, so that the console is made only after that exit
// function.
TEST(ConsoleExitDeathTest, TheTerminalIsPutBackWhenAnExitFunctionCameFirst) {
    // The threadsafe style runs the test binary anew instead of only forking, so no console made
    // by an earlier test is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_with_the_console_made_last(), ::testing::ExitedWithCode(0), "^put back;$");
}

TEST_F(ConsoleTerminalTest, SuspendGivesTheTerminalBackAndResumeRepaints) {
    const termios before = modes();
    open_on_pty();
    platform::conio::cputs("door screen");
    platform::console::update();
    ASSERT_TRUE(wait_for_row(1, "door screen"));

    platform::console::suspend();
    EXPECT_EQ(modes().c_lflag, before.c_lflag);
    EXPECT_EQ(platform::console::input_descriptor(), -1);
    const std::string shell = "\x1b[2J\x1b[Hshell output";
    // Stands in for a shell's output and, like the wipe above, bypasses the console, so resume()
    // has to repaint text it had already drawn.
    vterm_input_write(vt_.get(), shell.data(), shell.size());
    ASSERT_EQ(row_text(1), "shell output");

    platform::console::resume();
    EXPECT_EQ(modes().c_lflag & ICANON, 0u);
    EXPECT_TRUE(wait_for_row(1, "door screen"));
}

TEST_F(ConsoleTerminalTest, LocalLinesShowOnTheScreenAndOnStandardError) {
    open_on_pty();
    platform::conio::window(1, 1, 80, 23);
    testing::internal::CaptureStderr();
    platform::console::local_line("MS-DOS Error: No such file or directory\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "MS-DOS Error: No such file or directory\n");
    platform::console::update();
    EXPECT_TRUE(wait_for_row(1, "MS-DOS Error: No such file or directory"));
    // The line feed alone moves the cursor to the first column of the next row.
    EXPECT_EQ(platform::conio::wherex(), 1);
    EXPECT_EQ(platform::conio::wherey(), 2);
}

}  // namespace

TEST_F(ConsoleTerminalTest, ClosingLeavesAShortLastScreenInView) {
    open_on_pty();
    platform::conio::gotoxy(1, 1);
    platform::conio::cputs("Critical Error [Brevannic]: Door caller information file missing.");
    platform::console::update();
    ASSERT_TRUE(wait_for_row(1, "Critical Error [Brevannic]: Door caller information file missing."));
    platform::console::close();
    // A fixed number of pumps, because the text is already shown and wait_for_row() would return
    // before the output of close() was read.
    for (int i = 0; i < 20; ++i) pump(10);
    // Nothing scrolled the text away, and the cursor waits on the row below it.
    EXPECT_EQ(row_text(1), "Critical Error [Brevannic]: Door caller information file missing.");
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &cursor);
    // libvterm counts from 0, so row 1 is the second line of the screen.
    EXPECT_EQ(cursor.row, 1);
    EXPECT_EQ(cursor.col, 0);
}
