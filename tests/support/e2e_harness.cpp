/*
 * Runs the door as a child process and plays both people around it, the caller at the far end of
 * its line and the sysop at its console. Starting a session builds the line, console, pipes and
 * environment and spawns the child; a reader thread then feeds what the child writes to the
 * screens and byte logs under one mutex and signals a condition variable. The waiting functions
 * mostly sleep on that variable and test their condition under the same mutex, while keys are
 * written straight from the test's thread. While a session runs, the reader alone closes the
 * descriptors it polls, so a hang-up is a request to it. Waiting for the exit reaps the child
 * first and then lets the reader drain the last output.
 */
#include "e2e_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include "spawn.h"
#include "waits.h"

namespace testing_support {
namespace {

constexpr int kLineFd = 3;  // the caller's line as the child sees it with DOOR_LINE=fd:3

// Leaves -1 behind, so a second close of the same field does nothing; the destructor relies on
// this for descriptors the reader has already closed.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void set_nonblocking(int fd) {
    // The flag belongs to the open file description, so setting it on our end leaves the child's
    // end of a pair or pipe blocking.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A pseudo-terminal of 80 x 25: the master (ours) and the slave's path.
int open_pty(std::string* slave_path, int* slave_fd) {
    // O_NOCTTY keeps the terminal from becoming the test program's own controlling terminal. The
    // slave can be opened after grantpt and unlockpt, not before.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        throw std::runtime_error("cannot open a pseudo-terminal");
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) throw std::runtime_error("ptsname failed");
    *slave_path = name;
    *slave_fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave is handed back open. While the parent holds it, the master does not report a
    // hang-up when the child closes its copies.
    if (*slave_fd < 0) throw std::runtime_error("cannot open the pseudo-terminal's slave");
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenColumns;
    // Set on the master, the size holds for the slave too, so a child that asks gets 25 rows of 80
    // columns.
    ioctl(master, TIOCSWINSZ, &size);
    set_nonblocking(master);
    return master;
}

// Writing to a line the child has closed then fails with EPIPE instead of killing the whole test
// program. The static makes it happen once, however many sessions are built.
void ignore_sigpipe() {
    static const bool done = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

}  // namespace

// A user other than root has nothing to drop. For root a forked child makes the attempt, since
// unshare changes the process that calls it; _exit keeps the child from running the test program's
// exit handlers. A failed fork counts as no.
bool can_drop_privileges() {
    if (geteuid() != 0) return true;
    pid_t pid = fork();
    if (pid == 0) _exit(unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string zm_binary() {
    return ZM_BINARY;
}

// The path is fixed at build time but looked for at run time. An empty result means the library is
// not there, and start() throws if a session asks for a false time.
std::string faketime_library() {
#ifdef ZM_FAKETIME_LIB
    if (std::filesystem::exists(ZM_FAKETIME_LIB)) return ZM_FAKETIME_LIB;
#endif
    return {};
}

// The order matters: the screen is there before any output, start() opens the descriptors, and the
// reader thread that uses both comes last.
Session::Session(const Node& node, SessionOptions options) : options_(std::move(options)) {
    ignore_sigpipe();
    if (options_.terminal == CallerTerminal::Avatar) {
        caller_screen_ = std::make_unique<AvatarScreen>();
    } else {
        auto terminal =
            std::make_unique<TerminalScreen>(!options_.caller_utf8, !options_.caller_vt_form_feed);
        // Fed before the child starts, so the door draws over what an earlier program left on the
        // screen. These bytes do not enter caller_bytes_.
        terminal->feed(options_.caller_leftovers);
        // A second, non-owning pointer to the screen moved on the next line. reader_loop() needs
        // the terminal's own type to fetch its answers; an AVATAR caller sends none.
        caller_terminal_ = terminal.get();
        caller_screen_ = std::move(terminal);
    }
    start(node);
    reader_ = std::thread([this] { reader_loop(); });
}

Session::~Session() {
    // The child leads its own session, so the negative pid reaches its process group as well. A
    // child not yet reaped is also waited for, or it would stay a zombie.
    if (pid_ > 0 && !exit_code_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    } else if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);  // whatever the child left running in its process group
    }
    {
        // The reader is told to stop, woken from its poll and joined before the descriptors are
        // closed, because it uses them until it returns.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake();
    if (reader_.joinable()) reader_.join();
    for (int* fd : {&caller_fd_, &console_master_, &console_slave_, &caller_pty_slave_, &stdout_fd_,
                    &stderr_fd_, &wake_read_, &wake_write_, &pidfd_, &child_line_view_}) {
        close_fd(*fd);
    }
}

void Session::start(const Node& node) {
    int wake[2];
    // Non-blocking at both ends: wake() cannot get stuck on a full pipe, and the reader's emptying
    // loop ends with EAGAIN once the pipe is empty.
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
    wake_read_ = wake[0];
    wake_write_ = wake[1];

    // The child's environment starts from these four entries and not from the test program's own,
    // so a DOOR_ setting in the developer's shell is not carried over.
    std::map<std::string, std::string> env = {
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOME", node.dir().string()},
        {"TERM", "xterm"},
        {"LANG", "C.UTF-8"},
    };

    // The caller's line.
    int child_line = -1;
    std::string door_line;
    if (options_.line == Line::Pty || options_.line == Line::StdioPty) {
        std::string slave;
        caller_fd_ = open_pty(&slave, &caller_pty_slave_);
        door_line = options_.line == Line::Pty ? slave + ",clocal" : "stdio";
        // Two names for one descriptor from here on. The close after the spawn checks for this,
        // since the slave has to stay open in the parent.
        if (options_.line == Line::StdioPty) child_line = caller_pty_slave_;
    } else {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            throw std::runtime_error("socketpair failed");
        }
        caller_fd_ = pair[0];
        child_line = pair[1];
        // A small buffer makes the door's writes block soon when the caller stops reading.
        if (options_.line_send_buffer > 0) {
            setsockopt(child_line, SOL_SOCKET, SO_SNDBUF, &options_.line_send_buffer,
                       sizeof options_.line_send_buffer);
            // A copy of the child's end, kept so that wait_for_blocked_output() can ask how full
            // it is. While it is open, the caller's end sees no end of file when the child exits.
            child_line_view_ = fcntl(child_line, F_DUPFD_CLOEXEC, 3);
        }
        set_nonblocking(caller_fd_);
        door_line = options_.line == Line::Stdio ? "stdio" : "fd:" + std::to_string(kLineFd);
    }
    // Options follow the line's name after a comma: a socket line with options "a" gives
    // DOOR_LINE=fd:3,a.
    if (!options_.line_options.empty()) door_line += "," + options_.line_options;
    if (options_.set_door_line) env["DOOR_LINE"] = door_line;

    // The sysop's console.
    if (options_.console == Console::Pty) {
        std::string slave;
        console_master_ = open_pty(&slave, &console_slave_);
        // Taken before the child can touch the terminal; console_restored() compares against it.
        tcgetattr(console_slave_, &console_termios_);
        if (options_.set_door_console) env["DOOR_CONSOLE"] = slave;
    } else if (options_.set_door_console) {
        env["DOOR_CONSOLE"] = "none";
    }

    // A sanitizer build's options reach the child too.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env[name] = value;
    }

    if (!options_.faketime.empty()) {
        std::string lib = faketime_library();
        // Thrown rather than going on, as the test would otherwise run at the real time.
        if (lib.empty()) throw std::runtime_error("libfaketime is not installed");
        env["LD_PRELOAD"] = lib;
        // A sanitizer runtime wants to be loaded first; libfaketime before it is harmless.
        std::string& asan = env["ASAN_OPTIONS"];
        asan += (asan.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
        env["FAKETIME"] = options_.faketime;
        env["FAKETIME_NO_CACHE"] = "1";
        // A preloaded library comes before the address sanitizer's runtime in a sanitizer build.
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    }
    // Applied last, so a test can replace any value set above, DOOR_LINE included.
    for (const auto& [name, value] : options_.env) env[name] = value;

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    stdout_fd_ = out[0];
    stderr_fd_ = err[0];
    set_nonblocking(stdout_fd_);
    set_nonblocking(stderr_fd_);
    int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    std::vector<std::string> env_strings;
    for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
    std::vector<std::string> argv = {options_.program};
    argv.insert(argv.end(), options_.args.begin(), options_.args.end());
    const bool on_stdio = options_.line == Line::Stdio || options_.line == Line::StdioPty;
    // The descriptor that leads to the caller. With Line::Pty the child opens the device by its
    // path and child_line is -1, so standard error on the line needs the slave instead.
    const int line_end = options_.line == Line::Pty ? caller_pty_slave_ : child_line;
    test_core::ChildOptions child;
    child.argv = std::move(argv);
    child.env = std::move(env_strings);
    child.dir = options_.working_dir.empty() ? node.dir() : options_.working_dir;
    child.in = on_stdio ? child_line : devnull;
    child.out = on_stdio ? child_line : out[1];
    child.err = options_.stderr_on_line ? line_end : err[1];
    // On stdio the line is already descriptors 0 and 1, so no extra one is passed.
    child.line = on_stdio ? -1 : child_line;
    child.line_fd = kLineFd;
    child.new_session = true;
    // With the line as its controlling terminal, the child gets SIGHUP when the master is closed.
    child.controlling_terminal = options_.line == Line::StdioPty;
    child.new_user_namespace = options_.without_privileges && geteuid() == 0;
    pid_ = test_core::spawn(child);
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // The parent's copies of the child's ends have to go: with a pipe's write end still open here,
    // the reader would not see end of file after the child has ended.
    if (child_line != caller_pty_slave_) close_fd(child_line);
    close_fd(devnull);
    ::close(out[1]);
    ::close(err[1]);
    // Becomes readable when the child ends, so one poll can watch for that and for output. If the
    // call fails the value is -1, and wait_exit() looks every 5 ms instead.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

// A terminal's answers (cursor reports and the like) go back as a terminal sends them: at once,
// without waiting for a child that does not read them.
void Session::answer(int fd, const std::string& answers) {
    if (answers.empty()) return;
    // The descriptor is non-blocking, so a full line loses the answer instead of stopping the
    // reader, which holds mutex_ here.
    ssize_t ignored = ::write(fd, answers.data(), answers.size());
    (void)ignored;
}

void Session::wake() {
    if (wake_write_ >= 0) {
        // The result does not matter: if the pipe is full, the bytes in it already wake the
        // reader.
        ssize_t ignored = ::write(wake_write_, "x", 1);
        (void)ignored;
    }
}

void Session::reader_loop() {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        // The list is built anew each round, because stop_reading(), hang_up() and ends of file
        // change what is to be watched.
        std::vector<pollfd> fds;
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            // Closed here and not in hang_up(), so the number cannot be closed, and perhaps given
            // to another file, while this thread is polling or reading it.
            if (hangup_requested_ && caller_fd_ >= 0) {
                close_fd(caller_fd_);
                close_fd(caller_pty_slave_);
                changed_.notify_all();
            }
            fds.push_back({wake_read_, POLLIN, 0});
            // After end of file the descriptor stays open but is left out: it would be ready at
            // once in every round and the loop would spin.
            if (caller_fd_ >= 0 && reading_caller_ && !caller_eof_) {
                fds.push_back({caller_fd_, POLLIN, 0});
            }
            if (console_master_ >= 0 && reading_console_) fds.push_back({console_master_, POLLIN, 0});
            if (stdout_fd_ >= 0) fds.push_back({stdout_fd_, POLLIN, 0});
            if (stderr_fd_ >= 0) fds.push_back({stderr_fd_, POLLIN, 0});
            if (pidfd_ >= 0 && !child_gone_) fds.push_back({pidfd_, POLLIN, 0});
        }
        // Polled without the lock, so tests can look at the screens meanwhile. The 20 ms limit
        // also sets the pace of the idle rounds counted below.
        int ready = ::poll(fds.data(), fds.size(), 20);
        bool got_any = false;
        for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            int fd = fds[i].fd;
            if (fd == pidfd_) {
                std::lock_guard lock(mutex_);
                // A pidfd stays readable once the child has ended, so the flag takes it out of the
                // next round's list.
                child_gone_ = true;
                continue;
            }
            if (fd == wake_read_) {
                while (::read(wake_read_, buffer.data(), buffer.size()) > 0) {
                }
                continue;
            }
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            std::lock_guard lock(mutex_);
            // A pseudo-terminal's master reports a hang-up as an error (EIO) and not as a read of
            // 0, so both count as the end.
            if (n <= 0) {
                // End of output: the child (and its children) closed it, or the terminal hung up.
                if (fd == caller_fd_) {
                    caller_eof_ = true;
                } else if (fd == stdout_fd_) {
                    close_fd(stdout_fd_);
                } else if (fd == stderr_fd_) {
                    close_fd(stderr_fd_);
                } else if (fd == console_master_) {
                    close_fd(console_master_);
                }
                changed_.notify_all();
                continue;
            }
            got_any = true;
            std::string_view bytes(buffer.data(), static_cast<size_t>(n));
            if (fd == caller_fd_) {
                caller_bytes_.append(bytes);
                caller_screen_->feed(bytes);
                if (caller_terminal_) answer(caller_fd_, caller_terminal_->take_answers());
            } else if (fd == console_master_) {
                sysop_screen_.feed(bytes);
                answer(console_master_, sysop_screen_.take_answers());
            } else if (fd == stdout_fd_) {
                stdout_.append(bytes);
            } else if (fd == stderr_fd_) {
                stderr_.append(bytes);
            }
            changed_.notify_all();
        }
        // A round that brought no output is idle, even if it saw a wake-up, an end of file or the
        // child's end. The notification also makes waiters look again at things no output
        // announces, such as how full a socket is.
        if (!got_any) {
            std::lock_guard lock(mutex_);
            ++idle_rounds_;
            if (child_gone_) ++gone_idle_rounds_;
            changed_.notify_all();
        }
    }
}

bool Session::write_all(int fd, std::string_view bytes) {
    return test_core::write_all(fd, bytes, test_core::Deadline(kDefaultTimeout));
}

bool Session::send(std::string_view bytes) {
    int fd;
    {
        std::lock_guard lock(mutex_);
        // The descriptor is copied under the lock and written to without it. The write may wait
        // for a slow child, and the reader must be able to take that child's output meanwhile.
        // After a hang-up it is -1 and the result is false.
        fd = caller_fd_;
    }
    return fd >= 0 && write_all(fd, bytes);
}

bool Session::send_keys(std::string_view bytes) {
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = console_master_;
    }
    return fd >= 0 && write_all(fd, bytes);
}

void Session::hang_up() {
    {
        std::lock_guard lock(mutex_);
        hangup_requested_ = true;
    }
    wake();
    // Waits for the reader to close the line, so the test's next step does not run ahead of the
    // hang-up.
    wait_until([this] { return caller_fd_ < 0; }, kDefaultTimeout);
}

// Takes effect from the reader's next round; one already polling may still read once. After that
// the output piles up in the kernel until the door's writes block.
void Session::stop_reading() {
    std::lock_guard lock(mutex_);
    reading_caller_ = false;
}

void Session::resume_reading() {
    {
        std::lock_guard lock(mutex_);
        reading_caller_ = true;
    }
    // Without this the reader would notice the change at the end of its current poll, up to 20 ms
    // later.
    wake();
}

void Session::stop_console_output() {
    std::lock_guard lock(mutex_);
    // Halts the terminal itself, so the child's writes to the console are held up at once.
    // stop_reading_console() leaves them going until the terminal's buffer is full.
    if (console_slave_ >= 0) tcflow(console_slave_, TCOOFF);
}

void Session::stop_reading_console() {
    std::lock_guard lock(mutex_);
    reading_console_ = false;
}

void Session::resume_console() {
    {
        std::lock_guard lock(mutex_);
        // Undoes either way of stalling the console, so a test need not say which one it used.
        if (console_slave_ >= 0) tcflow(console_slave_, TCOON);
        reading_console_ = true;
    }
    wake();
}

void Session::signal(int sig) {
    // Once the child is reaped its pid may belong to another process, so no signal is sent then.
    if (pid_ > 0 && !exit_code_) ::kill(pid_, sig);
}

bool Session::wait_until(const std::function<bool()>& condition, Timeout timeout) {
    std::unique_lock lock(mutex_);
    // Gives up early once the child has ended and two idle rounds have passed: nothing more will
    // come, so a 60 s wait on a dead door ends in about 40 ms. The condition runs with mutex_
    // held, so it must read fields directly and not call a member that locks.
    changed_.wait_for(lock, timeout, [&] { return condition() || gone_idle_rounds_ >= 2; });
    return condition();
}

// Takes no lock; the callers hold mutex_ already. The casts give both branches of the choice one
// type.
Screen& Session::screen(Side side) {
    return side == Side::Caller ? *caller_screen_ : static_cast<Screen&>(sysop_screen_);
}

const Screen& Session::screen(Side side) const {
    return side == Side::Caller ? *caller_screen_ : static_cast<const Screen&>(sysop_screen_);
}

bool Session::wait_for_text(Side side, std::string_view text, Timeout timeout) {
    return wait_until([&] { return screen(side).contains(text); }, timeout);
}

bool Session::wait_for_row_text(Side side, int row, std::string_view text, Timeout timeout) {
    return wait_until([&] { return screen(side).row_text(row).find(text) != std::string::npos; }, timeout);
}

bool Session::wait_for_screen(Side side, const std::function<bool(const Screen&)>& predicate,
                              Timeout timeout) {
    return wait_until([&] { return predicate(screen(side)); }, timeout);
}

bool Session::wait_for_screens(
    const std::function<bool(const Screen& caller, const Screen& sysop)>& predicate, Timeout timeout) {
    // Both screens are shown under one lock, so the predicate compares them as they stood at the
    // same moment.
    return wait_until([&] { return predicate(*caller_screen_, sysop_screen_); }, timeout);
}

bool Session::wait_for_bytes(std::string_view bytes, Timeout timeout) {
    // Searches everything received since the start, so bytes that came before the call match at
    // once.
    return wait_until([&] { return caller_bytes_.find(bytes) != std::string::npos; }, timeout);
}

bool Session::wait_for_last_bytes(std::string_view bytes, Timeout timeout) {
    return wait_until([&] { return std::string_view(caller_bytes_).ends_with(bytes); }, timeout);
}

bool Session::wait_for_stderr(std::string_view text, Timeout timeout) {
    return wait_until([&] { return stderr_.find(text) != std::string::npos; }, timeout);
}

// This and the other readers of screens and logs return copies made under the lock, which stay as
// they are while the reader goes on.
Cell Session::cell(Side side, int row, int col) const {
    std::lock_guard lock(mutex_);
    return screen(side).cell(row, col);
}

std::string Session::row_text(Side side, int row) const {
    std::lock_guard lock(mutex_);
    return screen(side).row_text(row);
}

std::string Session::screen_dump(Side side) const {
    std::lock_guard lock(mutex_);
    return screen(side).dump();
}

std::string Session::caller_bytes() const {
    std::lock_guard lock(mutex_);
    return caller_bytes_;
}

int Session::wait_for_any_bytes(const std::vector<std::string>& texts, size_t from, size_t* end,
                                Timeout timeout) {
    int found = -1;
    wait_until(
        [&] {
            size_t first = std::string::npos;
            for (size_t i = 0; i < texts.size(); ++i) {
                size_t at = caller_bytes_.find(texts[i], from);
                // The earliest text in the log wins, not the first in the list; a text not found
                // gives npos, which is less than nothing. With the log "abcXYZ" and the texts
                // "XYZ" and "bc", the first is at 3, then "bc" at 1 replaces it: the result is 1
                // and *end is 3, ready as the next from. On a timeout the result is -1 and *end is
                // untouched.
                if (at < first) {
                    first = at;
                    found = static_cast<int>(i);
                    *end = at + texts[i].size();
                }
            }
            return first != std::string::npos;
        },
        timeout);
    return found;
}

size_t Session::caller_byte_count() const {
    std::lock_guard lock(mutex_);
    return caller_bytes_.size();
}

bool Session::wait_for_blocked_output(Timeout timeout) {
    if (child_line_view_ < 0) {
        ADD_FAILURE() << "wait_for_blocked_output needs line_send_buffer";
        return false;
    }
    int limit = 0;
    socklen_t size = sizeof limit;
    // The limit is read back because Linux doubles the size asked for: a request for 8192 reads as
    // 16384.
    getsockopt(child_line_view_, SOL_SOCKET, SO_SNDBUF, &limit, &size);
    return wait_until(
        [&] {
            int queued = 0;
            return ioctl(child_line_view_, SIOCOUTQ, &queued) == 0 && queued >= limit;
        },
        timeout);
}

bool Session::wait_for_unread_bytes(int bytes, Timeout timeout) {
    return wait_until(
        [&] {
            int n = 0;
            // Counts what the kernel holds for the caller, so stop_reading() has to come first or
            // the reader thread takes the bytes away.
            return caller_fd_ >= 0 && ioctl(caller_fd_, FIONREAD, &n) == 0 && n >= bytes;
        },
        timeout);
}

bool Session::wait_until_read(Timeout timeout) {
    // The bytes a socket holds for its peer to read; the child reading them sends nothing, so
    // this is looked at every millisecond rather than waited for.
    const test_core::Deadline deadline(timeout);
    for (;;) {
        int queued = 0;
        {
            // Locked for one look at a time, so the reader can go on between them.
            std::lock_guard lock(mutex_);
            if (caller_fd_ < 0 || ioctl(caller_fd_, SIOCOUTQ, &queued) != 0) return false;
        }
        if (queued == 0) return true;
        if (deadline.passed()) return false;
        ::poll(nullptr, 0, 1);
    }
}

int Session::unread_caller_bytes() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    if (caller_fd_ < 0 || ioctl(caller_fd_, FIONREAD, &n) != 0) return 0;
    return n;
}

std::string Session::peek_unread_caller_bytes() const {
    std::lock_guard lock(mutex_);
    std::string out(1 << 20, '\0');
    // MSG_PEEK leaves the bytes in place for the reader. recv works on sockets, so a
    // pseudo-terminal line gives an empty string, as does a line that was hung up.
    ssize_t n = caller_fd_ < 0 ? -1 : ::recv(caller_fd_, out.data(), out.size(), MSG_PEEK | MSG_DONTWAIT);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::vector<pid_t> Session::child_processes() const {
    std::vector<pid_t> out;
    std::error_code ec;
    // The kernel lists children per thread, so each thread's entry is read. For a process that is
    // gone the directory cannot be opened, and the error code makes the result empty instead of
    // throwing.
    std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "children");
        pid_t child;
        while (in >> child) out.push_back(child);
    }
    return out;
}

std::string Session::stdout_text() const {
    std::lock_guard lock(mutex_);
    return stdout_;
}

std::string Session::stderr_text() const {
    std::lock_guard lock(mutex_);
    return stderr_;
}

// A signal gives 128 plus its number, as a shell reports it: SIGKILL, 9, becomes 137. Setting
// exit_code_ also marks pid_ as no longer ours to signal.
void Session::reap(int status) {
    if (WIFEXITED(status)) {
        exit_code_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exit_code_ = 128 + WTERMSIG(status);
    } else {
        exit_code_ = -1;
    }
}

bool Session::running() {
    if (exit_code_) return false;
    int status = 0;
    // This look reaps a child that has ended; wait_exit() then finds the stored code and does not
    // wait for the pid again.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reap(status);
        return false;
    }
    return true;
}

std::optional<int> Session::wait_exit(Timeout timeout) {
    const test_core::Deadline deadline(timeout);
    while (!exit_code_) {
        int status = 0;
        pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            reap(status);
            break;
        }
        // A child that overstays is killed with its group and reaped, so it does not outlive the
        // test. The result is empty, although reap() has stored the signal's code.
        if (deadline.passed()) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            reap(status);
            ADD_FAILURE() << options_.program << " did not end within " << timeout.count()
                          << " ms; killed.\ncaller's screen:\n"
                          << screen_dump(Side::Caller) << "sysop's screen:\n"
                          << screen_dump(Side::Sysop) << "stderr: " << stderr_text();
            return std::nullopt;
        }
        if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            ::poll(&p, 1, std::min(deadline.ms_left(), 1000));
        } else {
            ::poll(nullptr, 0, 5);
        }
    }
    // Drain what the child wrote before it ended: its pipes reach end of file, and the reader
    // finds nothing more on the terminals.
    unsigned long rounds;
    {
        std::lock_guard lock(mutex_);
        // Two more idle rounds are needed, because one may already have been polling when the
        // child ended. With the count at 10 the wait lasts until 12.
        rounds = idle_rounds_;
    }
    // The limit matters when a process the child left behind still holds the pipes open, which
    // keeps them from reaching end of file.
    wait_until([&] { return stdout_fd_ < 0 && stderr_fd_ < 0 && idle_rounds_ >= rounds + 2; }, 3s);
    return exit_code_;
}

bool Session::console_restored() const {
    // Without a console terminal there is nothing to restore. Otherwise the slave the parent kept
    // open lets the settings be read after the child has gone.
    if (console_slave_ < 0) return true;
    termios now{};
    if (tcgetattr(console_slave_, &now) != 0) return false;
    return now.c_iflag == console_termios_.c_iflag && now.c_oflag == console_termios_.c_oflag &&
           now.c_cflag == console_termios_.c_cflag && now.c_lflag == console_termios_.c_lflag &&
           std::memcmp(now.c_cc, console_termios_.c_cc, sizeof now.c_cc) == 0;
}

}  // namespace testing_support
