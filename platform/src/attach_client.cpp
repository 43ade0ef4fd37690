// zm-attach's work: the node's screen drawn with the console's renderer, keys decoded as on a
// local console and sent to the node, the terminal put back on every way out.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "attach_protocol.h"
#include "key_decoder.h"
#include "owned_fd.h"
#include "platform/attach.h"
#include "platform/links.h"
#include "terminal_renderer.h"

namespace platform::attach {
namespace {

// Runs one viewer's attachment to a node's console over a unix socket. run() checks the terminal,
// the path and who serves the socket, and exchanges hellos, all while the terminal is still in its
// own modes; then the two guards set signals and raw mode, and Session loops until an outcome
// turns into an exit code. In the loop, screens from the socket go through receive() and handle()
// to draw(), and typed bytes go through the decoder and keys_ to send_keys(). The signal handlers
// share just two flags with the loop, which looks at them at the top of each turn.
volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t resized = 0;

// Sets a flag and no more: the loop then returns normally, so the guards' destructors put the
// terminal and the signals back.
void on_stop(int) {
    stop_requested = 1;
}
void on_resize(int) {
    resized = 1;
}

// Steady time, so a change of the wall clock moves no key deadline. Feeding, settling and the poll
// timeout must all use this one scale.
uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Carries on after short writes and interrupted calls, so true means that every byte was taken.
// Empty text is true without a write.
bool write_all(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Raw mode and the alternate screen while attached; the sysop's terminal as it was afterwards.
class TerminalGuard {
  public:
    TerminalGuard(int in, int out) : in_(in), out_(out) {
        ::tcgetattr(in_, &saved_);
        // The raw modes are made from a copy, because saved_ must stay as it was for the
        // destructor.
        termios raw = saved_;
        cfmakeraw(&raw);
        ::tcsetattr(in_, TCSADRAIN, &raw);
        write_all(out_, "\x1b[?1049h\x1b[H\x1b[2J");
    }
    ~TerminalGuard() {
        // Colours and cursor are reset before the alternate screen is left, so the shell's screen
        // comes back with default colours and a visible cursor.
        write_all(out_, "\x1b[0m\x1b[?25h\x1b[?1049l");
        ::tcsetattr(in_, TCSADRAIN, &saved_);
    }
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

  private:
    int in_, out_;
    termios saved_{};
};

class SignalGuard {
  public:
    SignalGuard() {
        // With no SA_RESTART among the flags, an interrupted read returns EINTR, and the loop gets
        // round to the flags instead of sleeping on.
        struct sigaction sa {};
        sa.sa_handler = on_stop;
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, &old_[index(sig)]);
        sa.sa_handler = on_resize;
        ::sigaction(SIGWINCH, &sa, &old_[index(SIGWINCH)]);
        // Writing to a socket the node has closed then fails with an error, which send_keys()
        // reports, instead of ending the process before the terminal is restored.
        sa.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &sa, &old_[index(SIGPIPE)]);
    }
    ~SignalGuard() {
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGPIPE})
            ::sigaction(sig, &old_[index(sig)], nullptr);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

  private:
    // Gives each handled signal its slot in old_. SIGPIPE takes the default slot, so another
    // signal needs its own case and a larger array; otherwise the two would overwrite each other's
    // saved action.
    static int index(int sig) {
        switch (sig) {
            case SIGTERM:
                return 0;
            case SIGHUP:
                return 1;
            case SIGINT:
                return 2;
            case SIGWINCH:
                return 3;
            default:
                return 4;
        }
    }
    struct sigaction old_[5]{};
};

// Detached is the sysop's own key; Ended is a socket that closed or failed; Broken is a failed
// poll or an unknown message type; Stopped is a signal or the end of terminal input. Broken alone
// gives exit code 1.
enum class Outcome { Detached, Ended, Broken, Stopped };

// Reads exactly size bytes from a blocking socket; false when it closes or fails first.
bool read_exactly(int fd, uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Sends this viewer's hello and checks the node's, before the terminal is touched. 0 when both
// speak this version, else the exit code after one line on standard error.
int exchange_hellos(int fd, const std::string& socket_path) {
    const std::string hello{static_cast<char>(attach_protocol::kHello),
                            static_cast<char>(attach_protocol::kVersion)};
    uint8_t answer[2] = {};
    // A node that refuses this user closes the connection before its hello.
    if (!write_all(fd, hello) || !read_exactly(fd, answer, 1)) {
        std::fprintf(stderr, "zm-attach: the node refused this connection\n");
        return 1;
    }
    // The type byte is read and judged alone. A peer that opens with some other message is
    // reported at once, without waiting for a second byte that might not come.
    if (answer[0] != attach_protocol::kHello) {
        std::fprintf(stderr,
                     "zm-attach: %s speaks no versioned console protocol (a zm of an older release?); "
                     "this zm-attach speaks version %u\n",
                     socket_path.c_str(), static_cast<unsigned>(attach_protocol::kVersion));
        return 1;
    }
    if (!read_exactly(fd, answer + 1, 1)) {
        std::fprintf(stderr, "zm-attach: the connection to the node broke\n");
        return 1;
    }
    if (answer[1] != attach_protocol::kVersion) {
        std::fprintf(stderr,
                     "zm-attach: the node speaks console protocol version %u, this zm-attach version %u; "
                     "use the zm-attach of the node's release\n",
                     static_cast<unsigned>(answer[1]), static_cast<unsigned>(attach_protocol::kVersion));
        return 1;
    }
    return 0;
}

// Compares with the effective user, not the real one. The socket file's owner and the serving
// process's user both go through this test.
bool trusted_user(uid_t uid) {
    return uid == ::geteuid() || uid == 0;
}

// The sysop's keys (a password typed in chat among them) go only to a console of the sysop's
// own user or root's: the socket file must be theirs, reached through no link another user
// planted. False after one line on standard error.
bool socket_is_trusted(const std::string& socket_path) {
    if (!links::may_follow(socket_path)) {
        std::fprintf(stderr,
                     "zm-attach: %s is a link another user made in a shared directory; not followed\n",
                     socket_path.c_str());
        return false;
    }
    struct stat st {};
    // stat follows links, so the owner tested is that of the file the path leads to, not that of a
    // link on the way.
    if (::stat(socket_path.c_str(), &st) == 0 && !trusted_user(st.st_uid)) {
        std::fprintf(stderr, "zm-attach: %s belongs to user %u, not to you or root; no key is sent to it\n",
                     socket_path.c_str(), static_cast<unsigned>(st.st_uid));
        return false;
    }
    return true;  // missing, or no socket: connect says why
}

// The process serving the socket must be of the sysop's own user or root's too (its peer
// credentials), before a byte is sent. False after one line on standard error.
bool server_is_trusted(int fd, const std::string& socket_path) {
    ucred cred{};
    socklen_t size = sizeof cred;
    // The kernel supplies these credentials, not the peer's messages, so they can be had before
    // the hello.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) {
        std::fprintf(stderr, "zm-attach: cannot tell who serves %s: %s\n", socket_path.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (!trusted_user(cred.uid)) {
        std::fprintf(
            stderr,
            "zm-attach: %s is served by user %u (process %d), not by you or root; no key is sent to it\n",
            socket_path.c_str(), static_cast<unsigned>(cred.uid), static_cast<int>(cred.pid));
        return false;
    }
    return true;
}

// Borrows the three descriptors and closes none of them; the caller keeps them open until run()
// returns.
class Session {
  public:
    Session(int socket, int in, int out) : socket_(socket), in_(in), out_(out) {}

    Outcome run() {
        for (;;) {
            if (stop_requested) return Outcome::Stopped;
            if (resized) {
                // Cleared before the redraw, so a resize that arrives during the drawing sets it
                // again and is handled on the next turn.
                resized = 0;
                renderer_.invalidate();
                info_due_ = true;
                draw();
            }
            // Waits without limit unless the decoder holds an unfinished sequence. With a deadline
            // of 1050 and a clock at 1030 the wait is 20 ms; with the deadline past it is 0.
            int timeout = -1;
            if (decoder_.holding()) {
                const uint64_t now = now_ms();
                timeout = decoder_.deadline() > now ? static_cast<int>(decoder_.deadline() - now) : 0;
            }
            pollfd fds[2] = {{socket_, POLLIN, 0}, {in_, POLLIN, 0}};
            if (::poll(fds, 2, timeout) < 0) {
                if (errno == EINTR) continue;
                return Outcome::Broken;
            }
            const uint64_t now = now_ms();
            // Any event counts, not just POLLIN: a hangup or error also leads to the read, which
            // tells how the session ends.
            if (fds[0].revents != 0) {
                if (const std::optional<Outcome> end = receive()) return *end;
            }
            if (fds[1].revents != 0) {
                uint8_t bytes[256];
                const ssize_t n = ::read(in_, bytes, sizeof bytes);
                if (n <= 0 && !(n < 0 && errno == EINTR)) return Outcome::Stopped;
                for (ssize_t i = 0; i < n; ++i) {
                    // Tested ahead of the decoder, so detaching works even in the middle of a held
                    // sequence, and the byte is never sent as a key.
                    if (bytes[i] == kDetachByte) return Outcome::Detached;
                    decoder_.feed(bytes[i], now, keys_);
                }
            }
            // Runs on every turn, also when poll timed out with nothing read; that is when a held
            // sequence whose deadline has passed can be resolved.
            decoder_.settle(now, keys_);
            if (!send_keys()) return Outcome::Ended;
            draw();
        }
    }

  private:
    // Reads what the node sent; an outcome when the session ends.
    std::optional<Outcome> receive() {
        char buf[8192];
        const ssize_t n = ::read(socket_, buf, sizeof buf);
        if (n == 0) return Outcome::Ended;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) return std::nullopt;
            return Outcome::Ended;
        }
        in_buffer_.append(buf, static_cast<size_t>(n));
        // Takes every complete message out of the buffer. A screen is 4003 bytes with its type, so
        // a full 8192-byte read into an empty buffer can hold two screens and 186 bytes of a
        // third, which wait for the next read. Drawing comes after this, so only the later of the
        // two is shown.
        size_t used = 0;
        while (used < in_buffer_.size()) {
            const uint8_t type = static_cast<uint8_t>(in_buffer_[used]);
            const long body = attach_protocol::body_size(type);
            // Without a known size there is no telling where the next message starts, so the
            // stream cannot be picked up again.
            if (body < 0) return Outcome::Broken;
            if (in_buffer_.size() - used < static_cast<size_t>(body) + 1) break;
            const uint8_t* p = reinterpret_cast<const uint8_t*>(in_buffer_.data() + used + 1);
            handle(type, p);
            used += static_cast<size_t>(body) + 1;
        }
        in_buffer_.erase(0, used);
        return std::nullopt;
    }

    // The body is complete when this is called. A type that has a size but no branch here, such as
    // a second hello, is skipped without effect.
    void handle(uint8_t type, const uint8_t* body) {
        if (type == attach_protocol::kScreen) {
            for (size_t i = 0; i < cells_.size(); ++i) {
                // Character in the low byte, attribute in the high one: bytes 0x41, 0x1F become
                // 0x1F41.
                cells_[i] = static_cast<uint16_t>(body[2 * i] | body[2 * i + 1] << 8);
            }
            const int column = body[2 * kScreenCells];
            const int row = body[2 * kScreenCells + 1];
            // A cursor position off the screen falls back to 1, so column 0 or 81 becomes 1 and
            // draw() gets coordinates within the screen.
            column_ = column >= 1 && column <= conio::kColumns ? column : 1;
            row_ = row >= 1 && row <= conio::kRows ? row : 1;
            have_screen_ = true;
        } else if (type == attach_protocol::kBell) {
            write_all(out_, "\a");
        } else if (type == attach_protocol::kRole) {
            // The role changes just the text of the info row; send_keys() sends keys in either
            // role.
            keyboard_ = body[0] != 0;
            info_due_ = true;
        }
    }

    // Packs all waiting keys into one write, three bytes each: F1, 0x3B00, goes out as 'K', 0x00,
    // 0x3B. The queue is emptied whether or not the write succeeds.
    bool send_keys() {
        std::string out;
        for (uint16_t key : keys_) {
            out.push_back(static_cast<char>(attach_protocol::kKey));
            out.push_back(static_cast<char>(key & 0xFF));
            out.push_back(static_cast<char>(key >> 8));
        }
        keys_.clear();
        return out.empty() || write_all(socket_, out);
    }

    void draw() {
        if (!have_screen_) return;
        std::string out = renderer_.update(cells_, column_, row_);
        // This prefix must match the bytes with which the renderer opens a full repaint. If they
        // change there and not here, the info row stays blank after a repaint.
        if (out.rfind("\x1b[0m\x1b[2J", 0) == 0) info_due_ = true;  // a full repaint cleared the info row
        if (info_due_) {
            info_due_ = false;
            winsize size{};
            // The info row is row 26, below the 25 console rows, so a 25-row terminal goes without
            // it. A later resize makes it due again.
            if (::ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_row > conio::kRows) {
                out += "\x1b[26;1H\x1b[0m\x1b[2K";
                out += keyboard_ ? "zm-attach: you have the keyboard.  Ctrl-] detaches."
                                 : "zm-attach: watching; another sysop has the keyboard.  Ctrl-] detaches.";
                // Writing the info row moved the cursor, so it goes back to the console's
                // position, where the renderer left it.
                out += "\x1b[" + std::to_string(row_) + ";" + std::to_string(column_) + "H";
            }
        }
        write_all(out_, out);
    }

    int socket_, in_, out_;
    TerminalRenderer renderer_;
    KeyDecoder decoder_;
    std::deque<uint16_t> keys_;
    // Between reads this holds at most one incomplete message, always starting at its type byte.
    std::string in_buffer_;
    Cells cells_{};
    int column_ = 1, row_ = 1;
    // Keeps draw() from showing the empty cells_ before the node's first screen has come.
    bool have_screen_ = false;
    bool keyboard_ = false;
    bool info_due_ = true;
};

}  // namespace

int run(const std::string& socket_path, int in_fd, int out_fd) {
    if (!::isatty(in_fd) || !::isatty(out_fd)) {
        std::fprintf(stderr, "zm-attach: needs a terminal\n");
        return 2;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte is kept for the terminating zero, which the copy below includes: with Linux's
    // 108-byte sun_path, 107 characters is the longest path.
    if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "zm-attach: the socket path is empty or too long\n");
        return 1;
    }
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    if (!socket_is_trusted(socket_path)) return 1;
    OwnedFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock || ::connect(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "zm-attach: cannot reach %s: %s\n", socket_path.c_str(), std::strerror(errno));
        return 1;
    }
    if (!server_is_trusted(sock.get(), socket_path)) return 1;
    {
        // The node may end at any moment: a write to its closed socket must not kill us.
        struct sigaction ignore {
        }, old{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &old);
        const int code = exchange_hellos(sock.get(), socket_path);
        ::sigaction(SIGPIPE, &old, nullptr);
        if (code != 0) return code;
    }

    winsize size{};
    // A size of 0 rows means the terminal does not know its size, and gives no warning. 80 x 24
    // counts as small.
    const bool small = ::ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
                       (size.ws_row < conio::kRows || size.ws_col < conio::kColumns);

    // Cleared before the handlers go in, so a flag left by an earlier run cannot end this one at
    // once.
    stop_requested = 0;
    resized = 0;
    Outcome outcome;
    {
        // The order matters: destructors run in reverse, so the terminal is put back while the
        // handlers are still in place, and a SIGTERM at that moment cannot cut the restoration
        // short.
        SignalGuard signals;
        TerminalGuard terminal(in_fd, out_fd);
        Session session(sock.get(), in_fd, out_fd);
        outcome = session.run();
    }
    // Said only now, because the alternate screen would have hidden it.
    if (small) {
        std::fprintf(stderr, "zm-attach: this terminal has %u x %u cells; the console needs 80 x 25\n",
                     static_cast<unsigned>(size.ws_col), static_cast<unsigned>(size.ws_row));
    }
    switch (outcome) {
        case Outcome::Detached:
            std::fprintf(stderr, "zm-attach: detached; the node goes on\n");
            return 0;
        case Outcome::Ended:
            std::fprintf(stderr, "zm-attach: the node closed its console\n");
            return 0;
        case Outcome::Broken:
            std::fprintf(stderr, "zm-attach: the connection to the node broke\n");
            return 1;
        case Outcome::Stopped:
            return 0;
    }
    return 0;
}

}  // namespace platform::attach
