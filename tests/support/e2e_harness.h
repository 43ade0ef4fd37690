// The end-to-end harness: runs a built program (zm, or a test program) in a Node with the
// caller's line on a socket pair, a pseudo-terminal or standard input and output, the sysop's
// console on a pseudo-terminal (or none), and reads both screens as terminals would show them.
//
// A reader thread drains every output of the child as it comes (the caller's line, the console,
// standard output and standard error), so the child never blocks on the harness unless a test
// stops reading the caller's line on purpose. Every wait is a poll with a time-out; a wait for
// the screens or outputs also ends, unmet, once the child has ended and its output is drained.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "avatar_screen.h"
#include "terminal_screen.h"
#include "test_node.h"

namespace testing_support {

using namespace std::chrono_literals;
using Timeout = std::chrono::milliseconds;
inline constexpr Timeout kDefaultTimeout = 10s;

enum class Line {
    Socket,  // DOOR_LINE=fd:3, a socket pair
    Pty,     // DOOR_LINE=/dev/pts/N (with ,clocal), a pseudo-terminal
    Stdio,   // DOOR_LINE=stdio: the child's standard input and output are the socket
    // DOOR_LINE=stdio on a pseudo-terminal: the child's standard input and output, and its
    // controlling terminal, as a BBS that runs its doors on one
    StdioPty,
};
enum class Console { Pty, None };
enum class Side { Caller, Sysop };
enum class CallerTerminal { Ansi, Avatar };

// The path of the built zm.
std::string zm_binary();

struct SessionOptions {
    std::string program = zm_binary();  // path of the executable: zm unless a test names another
    std::vector<std::string> args;
    Line line = Line::Socket;
    std::string line_options;  // appended to DOOR_LINE after a comma, e.g. "telnet"
    // The child's standard error is the caller's line as well (one terminal or socket for all):
    // what the child writes there reaches the caller's screen, and stderr_text() stays empty.
    bool stderr_on_line = false;
    bool set_door_line = true;  // false: DOOR_LINE is left unset (or given in env)
    Console console = Console::Pty;
    bool set_door_console = true;
    CallerTerminal terminal = CallerTerminal::Ansi;
    bool caller_utf8 = false;  // the caller's bytes are UTF-8 (the line's utf8 option)
    // The caller's terminal is VT-style: a form feed does not clear it (only moves the cursor).
    bool caller_vt_form_feed = false;
    // What the caller's terminal shows before the program starts (the BBS's last screen).
    std::string caller_leftovers;
    std::string faketime;  // e.g. "+0 x60": run under libfaketime at that clock
    std::vector<std::pair<std::string, std::string>> env;  // more environment (overrides)
    // The child's current directory; empty: the node's.
    std::filesystem::path working_dir;
    // Bytes of the send buffer of the child's socket end (0: the system's default). When set, the
    // harness keeps a view of that end, so wait_for_blocked_output can tell when it is full.
    int line_send_buffer = 0;
    // Run without the right to override file permissions (for a root test runner, the child is
    // put in a user namespace of its own), so a read-only directory is read-only to it.
    bool without_privileges = false;
};

// True when a child can be run without_privileges here.
bool can_drop_privileges();

// The path of libfaketime, or empty when it is not installed.
std::string faketime_library();

// Builds the paths the e2e tests use from what CMake passes them.
#ifdef ZM_TEST_BIN_DIR
inline std::string test_program(std::string_view name) {
    return std::string(ZM_TEST_BIN_DIR) + "/" + std::string(name);
}
#endif
#ifdef ZM_FIXTURES_DIR
// A file under tests/fixtures.
inline std::filesystem::path fixture(std::string_view relative) {
    return std::filesystem::path(ZM_FIXTURES_DIR) / relative;
}
#endif

// Sysop keys as an xterm sends them.
namespace keys {
inline std::string alt(char letter) {
    return std::string("\x1b") + letter;
}
inline constexpr std::string_view kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D",
                                  kHome = "\x1b[H", kEnd = "\x1b[F", kPageUp = "\x1b[5~",
                                  kPageDown = "\x1b[6~", kF1 = "\x1bOP", kF2 = "\x1bOQ", kF3 = "\x1bOR",
                                  kF4 = "\x1bOS", kF5 = "\x1b[15~", kF6 = "\x1b[17~", kF7 = "\x1b[18~",
                                  kF8 = "\x1b[19~", kF9 = "\x1b[20~", kF10 = "\x1b[21~", kEscape = "\x1b",
                                  kEnter = "\r";
}  // namespace keys

class Session {
  public:
    Session(const Node& node, SessionOptions options = {});
    ~Session();  // kills the child if it still runs
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    pid_t pid() const { return pid_; }

    // The caller types bytes; the sysop presses keys. False when they could not be written.
    bool send(std::string_view bytes);
    bool send_keys(std::string_view bytes);
    // The caller hangs up: our end of the line is closed.
    void hang_up();
    // The caller stops reading (output to the caller backs up), and starts again.
    void stop_reading();
    void resume_reading();
    // The sysop's terminal stops taking output: its output is suspended (as Ctrl-S does on a
    // terminal that has flow control), or nobody reads it any more; and takes it again.
    void stop_console_output();
    void stop_reading_console();
    void resume_console();
    // Sends a signal to the child.
    void signal(int sig);

    // Waits until the screen shows the text (UTF-8) anywhere, or on the row (from 1).
    bool wait_for_text(Side side, std::string_view text, Timeout timeout = kDefaultTimeout);
    bool wait_for_row_text(Side side, int row, std::string_view text, Timeout timeout = kDefaultTimeout);
    // Waits until the predicate holds for the screen; it runs with the screen locked.
    bool wait_for_screen(Side side, const std::function<bool(const Screen&)>& predicate,
                         Timeout timeout = kDefaultTimeout);
    // Waits until the predicate holds for the caller's and the sysop's screens together.
    bool wait_for_screens(const std::function<bool(const Screen& caller, const Screen& sysop)>& predicate,
                          Timeout timeout = kDefaultTimeout);
    // Waits until the bytes the caller received contain the bytes.
    bool wait_for_bytes(std::string_view bytes, Timeout timeout = kDefaultTimeout);
    // Waits until the bytes the caller received end with the bytes: the child's output has come
    // to a sequence it is known to send last (before it waits for a key, say).
    bool wait_for_last_bytes(std::string_view bytes, Timeout timeout = kDefaultTimeout);
    bool wait_for_stderr(std::string_view text, Timeout timeout = kDefaultTimeout);
    // Waits until the caller's bytes from offset `from` on hold one of the texts; returns the
    // index of the one that comes first and sets *end to the offset just after it, or returns -1.
    int wait_for_any_bytes(const std::vector<std::string>& texts, size_t from, size_t* end,
                           Timeout timeout = kDefaultTimeout);
    size_t caller_byte_count() const;
    // Waits until the child's next send on the line must wait: its send buffer is full
    // (needs line_send_buffer, and the caller to have stopped reading).
    bool wait_for_blocked_output(Timeout timeout = kDefaultTimeout);
    // Waits until the child has read every byte the caller sent (a socket line only), so that
    // what is sent next comes in a read of its own.
    bool wait_until_read(Timeout timeout = kDefaultTimeout);
    // Waits until at least `bytes` wait unread on our end of the caller's line.
    bool wait_for_unread_bytes(int bytes, Timeout timeout = kDefaultTimeout);

    Cell cell(Side side, int row, int col) const;
    std::string row_text(Side side, int row) const;
    std::string screen_dump(Side side) const;

    std::string caller_bytes() const;  // every byte received on the caller's line, in order
    // Bytes the child has sent that wait unread on our end (while reading is stopped): their
    // number, and a copy of them (a socket line only; they stay unread).
    int unread_caller_bytes() const;
    std::string peek_unread_caller_bytes() const;
    // Processes the child has started and that still run (the sysop's shell, for instance).
    std::vector<pid_t> child_processes() const;
    std::string stdout_text() const;  // empty when the caller is on standard output
    std::string stderr_text() const;

    // Waits for the child to end and returns its exit code (128 + signal for a signal); on
    // time-out kills it, records a test failure and returns nullopt. The outputs are drained.
    std::optional<int> wait_exit(Timeout timeout = kDefaultTimeout);
    bool running();

    // True when the console's terminal settings are what they were before the child started.
    bool console_restored() const;

  private:
    void start(const Node& node);
    void reader_loop();
    bool wait_until(const std::function<bool()>& condition, Timeout timeout);
    bool write_all(int fd, std::string_view bytes);
    void wake();
    static void answer(int fd, const std::string& answers);
    void reap(int status);
    Screen& screen(Side side);
    const Screen& screen(Side side) const;

    SessionOptions options_;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;

    // Descriptors of our side, -1 when closed. The reader thread owns closing the caller's.
    int caller_fd_ = -1;
    int console_master_ = -1;
    int console_slave_ = -1;  // held so the terminal survives the child and can be inspected
    int caller_pty_slave_ = -1;
    int child_line_view_ = -1;  // a copy of the child's socket end, for its send-queue size
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    int wake_read_ = -1, wake_write_ = -1;
    termios console_termios_{};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<Screen> caller_screen_;
    TerminalScreen* caller_terminal_ = nullptr;  // caller_screen_ when it is a TerminalScreen
    TerminalScreen sysop_screen_{false, false};
    std::string caller_bytes_, stdout_, stderr_;
    bool reading_caller_ = true;
    bool reading_console_ = true;
    bool hangup_requested_ = false;
    bool stop_ = false;
    bool caller_eof_ = false;
    bool child_gone_ = false;             // the child has ended (not yet reaped)
    unsigned long gone_idle_rounds_ = 0;  // idle reader rounds since then
    int pidfd_ = -1;
    unsigned long idle_rounds_ = 0;  // reader rounds that found nothing to read
    std::thread reader_;
};

}  // namespace testing_support
