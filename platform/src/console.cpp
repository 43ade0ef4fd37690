// The sysop's console: where the virtual screen is drawn (DOOR_CONSOLE), the keys that come
// back, the terminal's raw mode and its restoration on every way out.
#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>

#include "attach_protocol.h"
#include "console_internal.h"
#include "console_server.h"
#include "console_setting.h"
#include "key_decoder.h"
#include "lasting.h"
#include "owned_fd.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/dos.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "terminal_renderer.h"

namespace platform::console {
namespace {

using setting::fall_back;
using setting::kNoKeyboard;
using setting::kNoSocketPath;
using setting::kUnknownForm;
using setting::refuse;
using setting::refused_unserved;

// Changes are drawn at most this long after the first undrawn one (or when the kit waits for a key).
constexpr uint64_t kUpdateDelayMs = 20;
// A terminal that does not take output (stopped, or nobody reads it) is given this long to take
// the last bytes when it is given back (for the shell, or as the door ends).
constexpr int kLastBytesMs = 300;
// Local lines kept to show on the terminal once it is given back (when standard error is that terminal).
constexpr size_t kMaxDeferredLines = 8;
constexpr size_t kMaxLineLength = 256;

// The coarse clock: cheap, and its few milliseconds of resolution are ample for the Escape timer
// and the drawing delay.
uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(clock::CoarseClock::now().time_since_epoch()).count());
}

// For the key check of every kernel pass: the reading the pass took as it started. Every
// kFreshEvery-th call reads the clock itself, for callers that look for keys without passes.
constexpr unsigned kFreshEvery = 32;
uint64_t recent_ms() {
    using namespace std::chrono;
    static unsigned calls = 0;
    if (++calls % kFreshEvery == 0) return now_ms();
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(clock::CoarseClock::recent().time_since_epoch()).count());
}

// The sysop's terminal, while one is in use.
struct Terminal {
    OwnedFd fd;
    termios saved{};
    winsize size{};      // as last seen: a change (the sysop resized the window) repaints all
    std::string unsent;  // what the terminal has not taken yet, written before anything else
    uint64_t size_checked_ms = 0;
    bool suspended = false;
    bool stderr_is_it = false;  // standard error writes to this terminal
    TerminalRenderer renderer;
    KeyDecoder decoder;
};

struct State {
    Terminal terminal;
    bool has_terminal = false;
    ConsoleServer server;
    std::string socket_directory;
    std::string socket_name = attach_protocol::kDefaultSocketName;
    std::deque<uint16_t> keys;
    bool change_pending = false;
    uint64_t first_change_ms = 0;
    uint64_t last_poll_ms = 0;
    std::deque<std::string> deferred;
    bool exit_registered = false;
    bool cells_for_tests = false;  // a test reads the cells of a console nobody can see
};

Lasting<State>& lasting_state() {
    static Lasting<State> s;
    return s;
}

// Made on first use, out of line: state() is asked for by every drawing and key call, and so
// stays a test of the guard and a load.
[[gnu::noinline, gnu::cold]] State& make_state() {
    return lasting_state().get();
}

State& state() {
    static State& s = make_state();
    return s;
}

// The terminal while it is in raw mode, and its modes before, for the crash handler below.
volatile std::sig_atomic_t raw_fd = -1;
termios raw_saved{};

// The terminal is gone (hung up): go on headless.
void lose_terminal() {
    State& s = state();
    raw_fd = -1;
    s.has_terminal = false;
    s.terminal.fd.reset();
    s.terminal.unsent.clear();
}

// Writes what the terminal has not taken yet, without waiting; true when all of it went.
bool write_unsent() {
    State& s = state();
    std::string& unsent = s.terminal.unsent;
    size_t done = 0;
    while (s.has_terminal && done < unsent.size()) {
        const ssize_t n = ::write(s.terminal.fd.get(), unsent.data() + done, unsent.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        lose_terminal();
        return false;
    }
    if (!s.has_terminal) return false;
    unsent.erase(0, done);
    return unsent.empty();
}

// Writes text to the terminal without ever waiting for it: a terminal whose output is stopped or
// that nobody reads must not hold up the caller. What it does not take now is written first
// next time; meanwhile no screen is drawn, and the next drawing is of the screen as it is then.
void write_terminal(const std::string& text) {
    State& s = state();
    if (!s.has_terminal || text.empty()) return;
    s.terminal.unsent += text;
    write_unsent();
}

// Gives the terminal a short while to take what it has not taken yet; then it is dropped.
void write_last_bytes() {
    State& s = state();
    const uint64_t end = now_ms() + kLastBytesMs;
    while (s.has_terminal && !write_unsent()) {
        const uint64_t now = now_ms();
        if (now >= end) break;
        pollfd pfd{s.terminal.fd.get(), POLLOUT, 0};
        ::poll(&pfd, 1, static_cast<int>(end - now));
    }
    if (s.has_terminal) s.terminal.unsent.clear();
}

void set_nonblocking(int fd, bool on) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// A crash leaves no chance to run the exit functions: its signal handler puts the terminal's
// modes back itself (async-signal-safe calls only), then lets the signal take its course.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction crash_previous[std::size(kCrashSignals)];

void on_crash(int sig) {
    const int fd = raw_fd;
    if (fd >= 0) {
        static const char kReset[] = "\x1b[0m\x1b[?25h\r\n";
        const ssize_t n = ::write(fd, kReset, sizeof kReset - 1);
        static_cast<void>(n);
        ::tcsetattr(fd, TCSANOW, &raw_saved);
    }
    for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
        if (kCrashSignals[i] == sig) ::sigaction(sig, &crash_previous[i], nullptr);
    }
    ::raise(sig);
}

void watch_for_crashes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa {};
    sa.sa_handler = on_crash;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kCrashSignals); ++i)
        ::sigaction(kCrashSignals[i], &sa, &crash_previous[i]);
}

void leave_raw(const Terminal& t) {
    raw_fd = -1;
    ::tcsetattr(t.fd.get(), TCSANOW, &t.saved);
}

void set_raw(const Terminal& t) {
    termios raw = t.saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_saved = t.saved;
    watch_for_crashes();
    ::tcsetattr(t.fd.get(), TCSANOW, &raw);
    raw_fd = t.fd.get();
}

bool same_terminal(int fd, int other, bool other_is_controlling) {
    if (!::isatty(fd)) return false;
    if (other_is_controlling) return ::tcgetsid(fd) != -1;
    struct stat a {
    }, b{};
    if (::fstat(fd, &a) != 0 || ::fstat(other, &b) != 0) return false;
    return a.st_rdev == b.st_rdev;
}

void register_close() {
    State& s = state();
    if (!s.exit_registered) {
        process::at_exit(&close);
        s.exit_registered = true;
    }
}

bool start_terminal(OwnedFd fd, const std::string& value, bool controlling, settings::Unusable* unusable) {
    State& s = state();
    Terminal& t = s.terminal;
    if (::tcgetattr(fd.get(), &t.saved) != 0) return refuse(unusable, value, "not a terminal");
    t.fd = std::move(fd);
    set_nonblocking(t.fd.get(), true);  // our own open of the terminal: its writes never wait
    t.unsent.clear();
    t.suspended = false;
    t.stderr_is_it = same_terminal(STDERR_FILENO, t.fd.get(), controlling);
    t.renderer.invalidate();
    t.decoder.reset();
    s.has_terminal = true;
    register_close();
    winsize& size = t.size;
    size = winsize{};
    if (::ioctl(t.fd.get(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
        (size.ws_row < conio::kRows || size.ws_col < conio::kColumns)) {
        char note[96];
        std::snprintf(note, sizeof note,
                      "console: the terminal has %u x %u cells; the console needs 80 x 25\n",
                      static_cast<unsigned>(size.ws_col), static_cast<unsigned>(size.ws_row));
        // Written over by the first drawing when standard error is that terminal: shown at the end then.
        if (t.stderr_is_it) {
            s.deferred.emplace_back(note);
        } else {
            diagnostics::write(note);
        }
    }
    set_raw(t);
    update();
    return true;
}

// A resized terminal window may have lost or moved what it showed: it is repainted.
void check_size(uint64_t now) {
    constexpr uint64_t kSizeCheckMs = 500;
    Terminal& t = state().terminal;
    if (now - t.size_checked_ms < kSizeCheckMs) return;
    t.size_checked_ms = now;
    winsize size{};
    if (::ioctl(t.fd.get(), TIOCGWINSZ, &size) != 0) return;
    if (size.ws_row == t.size.ws_row && size.ws_col == t.size.ws_col) return;
    t.size = size;
    t.renderer.invalidate();
    update();
}

// Reads what the terminal has sent (at most once a millisecond unless forced) into the key queue.
void poll_input(bool force) {
    State& s = state();
    const uint64_t now = force ? now_ms() : recent_ms();
    if (s.server.running() && (force || now != s.last_poll_ms) && s.server.service(s.keys)) update();
    if (!s.has_terminal || s.terminal.suspended) {
        s.last_poll_ms = now;
        return;
    }
    if (force || now != s.last_poll_ms) {
        s.last_poll_ms = now;
        pollfd pfd{s.terminal.fd.get(), POLLIN, 0};
        if (::poll(&pfd, 1, 0) > 0) {
            uint8_t bytes[256];
            const ssize_t n = ::read(s.terminal.fd.get(), bytes, sizeof bytes);
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i) s.terminal.decoder.feed(bytes[i], now, s.keys);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                lose_terminal();  // hung up: no more keys, no more drawing
                return;
            }
        }
    }
    s.terminal.decoder.settle(now, s.keys);
    check_size(now);
}

void draw_if_due() {
    State& s = state();
    if (s.change_pending && recent_ms() - s.first_change_ms >= kUpdateDelayMs) update();
}

}  // namespace

namespace {

// Serves the console on a unix socket; false, with the reason, when it cannot.
bool serve(const std::string& path, std::string* error) {
    if (!state().server.start(path, error)) return false;
    register_close();
    update();
    return true;
}

// The console DOOR_CONSOLE names, its default filled in (*implicit: it was unset), and the
// node's socket in the drop-file directory (empty when that is not known).
std::string setting_in_force(bool caller_on_stdio, bool* implicit, std::string* node_socket) {
    State& s = state();
    // Until start-up names the drop-file directory, DOOR_DROP_DIR stands for it.
    if (s.socket_directory.empty() && !settings::get("DOOR_DROP_DIR").empty()) {
        set_socket_directory(settings::get("DOOR_DROP_DIR"));
    }
    return setting::in_force(caller_on_stdio, s.socket_directory, s.socket_name, implicit, node_socket);
}

}  // namespace

bool open(bool caller_on_stdio, bool local_logon, settings::Unusable* unusable,
          settings::Unusable* headless) {
    close();
    bool implicit = false;
    std::string node_socket;
    const std::string value = setting_in_force(caller_on_stdio, &implicit, &node_socket);

    console_internal::screen().keep_cells(true);
    if (value == "none") {
        if (local_logon && !implicit) return refuse(unusable, value, kNoKeyboard);
        // Set so, or by default (a caller on stdio and no node directory for a socket), nothing
        // can ever show the screen: no terminal, no socket for a viewer. Its cells are not kept,
        // only where the cursor is, unless a test is to read them.
        console_internal::screen().keep_cells(state().cells_for_tests);
        return true;
    }
    if (value.rfind("listen:", 0) == 0) {
        const std::string path = value.substr(7);
        if (path.empty()) return refuse(unusable, value, kNoSocketPath);
        std::string error;
        if (serve(path, &error)) return true;
        if (refused_unserved(local_logon))
            return refuse(unusable, value, "cannot serve the console: " + error + "; " + kNoKeyboard);
        return fall_back(headless, value, "cannot serve the console: " + error);
    }
    if (value == "tty") {
        OwnedFd fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!fd) {
            if (!implicit)
                return refuse(unusable, value,
                              std::string("cannot open the terminal: ") + std::strerror(errno));
            // No terminal of its own (a BBS that hands the caller over a socket): the node's
            // socket, as on stdio.
            std::string why = std::strerror(errno);
            std::string error;
            if (!node_socket.empty()) {
                if (serve(node_socket, &error)) return true;
                why += "; cannot serve the console on " + node_socket + ": " + error;
            }
            if (local_logon) return refuse(unusable, value, "no terminal (" + why + "); " + kNoKeyboard);
            return fall_back(headless, value, "no terminal (" + why + ")");
        }
        return start_terminal(std::move(fd), value, true, unusable);
    }
    if (value[0] == '/') {
        OwnedFd fd(::open(value.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!fd) return refuse(unusable, value, std::string("cannot open: ") + std::strerror(errno));
        if (!::isatty(fd.get())) return refuse(unusable, value, "not a terminal");
        return start_terminal(std::move(fd), value, false, unusable);
    }
    return refuse(unusable, value, kUnknownForm);
}

bool check_setting(bool caller_on_stdio, bool local_logon, std::string* setting,
                   settings::Unusable* unusable) {
    bool implicit = false;
    std::string node_socket;
    const std::string value = setting_in_force(caller_on_stdio, &implicit, &node_socket);
    if (setting) *setting = value;
    const std::string reason = setting::check(value, implicit, local_logon);
    if (reason.empty()) return true;
    return refuse(unusable, value, reason);
}

void update() {
    State& s = state();
    s.change_pending = false;
    const Screen& screen = console_internal::screen();
    s.server.publish(screen.cells(), screen.cursor_column(), screen.cursor_row());
    if (!s.has_terminal || s.terminal.suspended) return;
    if (!s.terminal.unsent.empty() && !write_unsent()) {
        // The terminal has not taken the last drawing yet: the screen is drawn once it has, as it
        // is then. Until then it is looked at again after the update delay.
        if (s.has_terminal) {
            s.change_pending = true;
            s.first_change_ms = now_ms();
        }
        return;
    }
    write_terminal(s.terminal.renderer.update(screen.cells(), screen.cursor_column(), screen.cursor_row()));
    // What the terminal did not take of this drawing is tried again after the update delay, as
    // the rest of a drawing, even when nothing more changes.
    if (s.has_terminal && !s.terminal.unsent.empty()) {
        s.change_pending = true;
        s.first_change_ms = now_ms();
    }
}

void suspend() {
    State& s = state();
    if (!s.has_terminal || s.terminal.suspended) return;
    update();
    write_terminal("\x1b[0m\x1b[?25h");
    write_last_bytes();
    if (!s.has_terminal) return;
    leave_raw(s.terminal);
    set_nonblocking(s.terminal.fd.get(), false);  // the shell gets the terminal as it expects it
    s.terminal.suspended = true;
}

void resume() {
    State& s = state();
    if (!s.has_terminal || !s.terminal.suspended) return;
    s.terminal.suspended = false;
    set_nonblocking(s.terminal.fd.get(), true);
    set_raw(s.terminal);
    ::tcflush(s.terminal.fd.get(), TCIFLUSH);  // what was typed for the shell is not ours
    s.terminal.decoder.reset();
    s.terminal.renderer.invalidate();
    update();
}

namespace {

// A row of blanks (any attribute other than a coloured background shows nothing).
bool screen_row_blank(int row) {
    for (int column = 1; column <= conio::kColumns; ++column) {
        const uint16_t c = cell(column, row);
        const uint8_t ch = c & 0xFF;
        const uint8_t background = (c >> 12) & 0x7;
        if ((ch != ' ' && ch != 0) || background != 0) return false;
    }
    return true;
}

}  // namespace

void close() {
    State& s = state();
    if (s.has_terminal) {
        if (!s.terminal.suspended) {
            update();
            // Leave the door's last screen in view, the cursor on the line below its last text;
            // only a screen written to its bottom row is scrolled by one line for the shell.
            // Local lines kept for standard error follow below, so then the screen scrolls.
            int last = conio::kRows;
            const bool lines_follow = s.terminal.stderr_is_it && !s.deferred.empty();
            while (!lines_follow && last > 0 && screen_row_blank(last)) --last;
            char tail[32];
            if (last < conio::kRows)
                std::snprintf(tail, sizeof tail, "\x1b[0m\x1b[%d;1H\x1b[?25h", last + 1);
            else
                std::snprintf(tail, sizeof tail, "\x1b[0m\x1b[%d;1H\r\n\x1b[?25h", conio::kRows);
            write_terminal(tail);
            write_last_bytes();
        }
        if (s.has_terminal) {
            leave_raw(s.terminal);
            if (s.terminal.stderr_is_it) {
                // Through our own descriptor, not standard error: that one may wait for ever on a
                // terminal that does not take output.
                for (const std::string& line : s.deferred) write_terminal(line);
                write_last_bytes();
            }
        }
    }
    s.has_terminal = false;
    s.terminal.fd.reset();
    s.terminal.suspended = false;
    s.deferred.clear();
    s.server.stop();
}

void set_socket_directory(const std::string& directory) {
    if (directory.empty()) {
        state().socket_directory.clear();
        return;
    }
    std::string dir = dos::resolve(directory);  // the drop-file directory may be a DOS name
    if (dir.empty()) dir.push_back('.');
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    state().socket_directory = dir;
}

void set_socket_name(const std::string& name) {
    state().socket_name = name.empty() ? attach_protocol::kDefaultSocketName : name;
}

bool has_terminal() {
    return state().has_terminal;
}

std::string socket_path() {
    return state().server.path();
}

int input_descriptor() {
    State& s = state();
    // Asked for right before the program blocks: what it drew is shown before it waits.
    if (s.change_pending) update();
    if (s.has_terminal && !s.terminal.suspended) return s.terminal.fd.get();
    return s.server.descriptor();
}

bool wait_sees_changes() {
    const State& s = state();
    if (s.change_pending || s.server.has_unsent()) return false;
    const Terminal& t = s.terminal;
    return !s.has_terminal || t.suspended || (t.unsent.empty() && !t.decoder.holding());
}

void local_line(const char* text) {
    if (text == nullptr) return;
    std::string line(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    Screen& screen = console_internal::screen();
    for (char c : line) {
        if (c == '\n') screen.put('\r');  // a line ends as it does on the DOS screen: at column 1
        if (screen.put(static_cast<uint8_t>(c))) bell();
    }
    console_internal::changed();

    // Standard error that is the caller's line never gets it: it is on the console alone.
    if (diagnostics::stderr_reaches_caller()) return;
    State& s = state();
    if (s.has_terminal && s.terminal.stderr_is_it) {
        // Standard error would write over the drawn screen: show the line there once it is given back.
        if (line.size() > kMaxLineLength) {
            line.resize(kMaxLineLength);
            line.back() = '\n';
        }
        if (s.deferred.size() == kMaxDeferredLines) s.deferred.pop_front();
        s.deferred.push_back(std::move(line));
        return;
    }
    diagnostics::write(line.c_str());
}

void bell() {
    State& s = state();
    s.server.bell();
    if (!s.has_terminal || s.terminal.suspended || !s.terminal.unsent.empty()) return;
    update();
    write_terminal("\a");
}

uint16_t cell(int column, int row) {
    return console_internal::screen().cell(column, row);
}

void push_key(uint16_t code) {
    state().keys.push_back(code);
}

// The record made afresh, as at its first use: a terminal left open is let go (its modes put
// back) and a socket left served is stopped. The close is registered again at the next open,
// which registers it only once.
void reset_for_tests() {
    if (State& s = state(); s.has_terminal) leave_raw(s.terminal);
    lasting_state().remake();
    console_internal::screen().keep_cells(true);
    console_internal::screen().reset();
}

}  // namespace platform::console

namespace platform::console_internal {

void keep_cells_for_tests() {
    console::state().cells_for_tests = true;
    screen().keep_cells(true);
}

void changed() {
    console::State& s = console::state();
    if (!s.has_terminal && !s.server.has_viewers()) return;
    if (!s.change_pending) {
        s.change_pending = true;
        s.first_change_ms = console::now_ms();
        return;
    }
    console::draw_if_due();
}

uint16_t peek_key() {
    console::State& s = console::state();
    // Headless with no viewer (the usual remote node): nothing to draw or poll.
    if (s.change_pending || s.has_terminal || s.server.running()) {
        console::draw_if_due();
        console::poll_input(false);
    }
    return s.keys.empty() ? 0 : s.keys.front();
}

uint16_t next_key() {
    console::State& s = console::state();
    for (;;) {
        console::poll_input(true);
        if (!s.keys.empty()) {
            const uint16_t key = s.keys.front();
            s.keys.pop_front();
            return key;
        }
        const int fd = console::input_descriptor();
        // Nothing can arrive without a terminal or viewers: there is no key to wait for.
        if (fd < 0) return 0;
        console::update();
        int timeout = -1;
        if (s.has_terminal && s.terminal.decoder.holding()) {
            const uint64_t now = console::now_ms();
            const uint64_t due = s.terminal.decoder.deadline();
            timeout = due > now ? static_cast<int>(due - now) : 0;
        }
        pollfd pfd{fd, POLLIN, 0};
        ::poll(&pfd, 1, timeout);
    }
}

}  // namespace platform::console_internal
