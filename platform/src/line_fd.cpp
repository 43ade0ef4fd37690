// Descriptor line backends: standard input and output, and an inherited descriptor.
#include "line_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform::serial {
namespace {

// Moves bytes over descriptors without letting a stalled peer block the door, whether the
// descriptor is a socket, a terminal, a pipe or a file. The constructor probes each descriptor
// once, and reads and writes then choose their non-blocking method from those results. The alive_
// flag ties the methods together: end of input, a hard error or a hang-up clears it, nothing sets
// it again, and later reads and writes return -1. The openers check their descriptors first and
// choose how the line hangs up.
bool is_socket(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool is_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    // A failed fcntl returns -1, which has every bit set, so the sign is tested before the flag.
    return flags >= 0 && (flags & O_NONBLOCK);
}

// Waits up to timeout_ms for the descriptor to be ready; true when it is (or has an error to report).
bool ready(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    // A hang-up or error also counts as ready, so the read or write that follows gets to report
    // it; an interrupted poll counts as not ready.
    return ::poll(&p, 1, timeout_ms) > 0;
}

bool transient(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // release() leaves the source at -1, so the number has one owner and is closed once.
    if (this != &other) reset(other.release());
    return *this;
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

FdLine::FdLine(int in_fd, int out_fd, HangUp hang_up, UniqueFd owned)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      hang_up_(hang_up),
      owned_(std::move(owned)),
      in_socket_(is_socket(in_fd)),
      out_socket_(is_socket(out_fd)),
      in_nonblock_(is_nonblocking(in_fd)),
      out_nonblock_(is_nonblocking(out_fd)) {}

FdLine::~FdLine() {
    // Runs before the members are destroyed, so an owned descriptor is still open here. After
    // close_line nothing is saved and this is skipped.
    if (saved_terminal_) tcsetattr(in_fd_, TCSANOW, &*saved_terminal_);
}

void FdLine::make_raw_terminal() {
    termios t{};
    // A pipe or socket leaves saved_terminal_ empty, so nothing is put back later.
    if (!isatty(in_fd_) || tcgetattr(in_fd_, &t) != 0) return;
    saved_terminal_ = t;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(in_fd_, TCSANOW, &t);
}

ssize_t FdLine::write_now(const uint8_t* bytes, size_t size) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE that would end
    // the process.
    if (out_socket_) return ::send(out_fd_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (out_nonblock_) return ::write(out_fd_, bytes, size);
    // A descriptor the BBS shares with us stays blocking for it: it is made non-blocking for
    // this one write only, so that a peer that stops reading cannot hold the write up.
    const int flags = fcntl(out_fd_, F_GETFL);
    if (flags >= 0) fcntl(out_fd_, F_SETFL, flags | O_NONBLOCK);
    const ssize_t n = ::write(out_fd_, bytes, size);
    // write_some judges the failure by errno, which the restoring fcntl could overwrite.
    const int err = errno;
    if (flags >= 0) fcntl(out_fd_, F_SETFL, flags);
    errno = err;
    return n;
}

// Returns the bytes taken, possibly fewer than size, 0 when none could be taken now, or -1 once
// the line is lost. The caller has to send the remainder again.
long FdLine::write_some(const uint8_t* bytes, size_t size, int timeout_ms) {
    if (!alive_) return -1;
    if (size == 0) return 0;
    // Tried at once, and waited on (at most timeout_ms) only when the line has no room.
    bool waited = false;
    for (;;) {
        const ssize_t n = write_now(bytes, size);
        if (n >= 0) return static_cast<long>(n);
        if (!transient(errno)) {
            lost();
            return -1;
        }
        // One wait per call: with a timeout of 50, a full line is tried, waited on for up to 50
        // ms, tried once more, and then gives 0.
        if (waited || errno == EINTR || timeout_ms <= 0) return 0;
        waited = true;
        if (!ready(out_fd_, POLLOUT, timeout_ms)) return 0;
    }
}

long FdLine::read_some(uint8_t* bytes, size_t size) {
    if (!alive_) return -1;
    // A zero-length read would return 0 and be mistaken for end of input below.
    if (size == 0) return 0;
    // A blocking descriptor that is not a socket is polled first, as read() would otherwise wait
    // for input.
    if (!(in_socket_ || in_nonblock_) && !ready(in_fd_, POLLIN, 0)) return 0;
    const ssize_t n = in_socket_ ? ::recv(in_fd_, bytes, size, MSG_DONTWAIT) : ::read(in_fd_, bytes, size);
    if (n > 0) return static_cast<long>(n);
    if (n < 0 && transient(errno)) return 0;
    lost();  // end of input, a hang-up or an error
    return -1;
}

void FdLine::close_line() {
    if (saved_terminal_) {
        // The terminal is restored before owned_ closes, while the number is still valid.
        tcsetattr(in_fd_, TCSANOW, &*saved_terminal_);
        saved_terminal_.reset();
    }
    owned_.reset();
}

void FdLine::drop_dtr() {
    switch (hang_up_) {
        case HangUp::Shutdown:
            ::shutdown(out_fd_, SHUT_RDWR);
            // Shutdown acts on the connection itself, so it ends even if another process holds a
            // copy of the descriptor. Standard input may be a separate socket and needs its own.
            if (in_fd_ != out_fd_ && in_socket_) ::shutdown(in_fd_, SHUT_RDWR);
            break;
        case HangUp::Close:
            close_line();
            break;
        case HangUp::NullStdout:
            if (const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null_fd >= 0) {
                ::dup2(null_fd, out_fd_);
                ::close(null_fd);
            }
            break;
    }
    lost();
}

std::unique_ptr<Backend> open_stdio_line(std::string* error) {
    if (fcntl(STDIN_FILENO, F_GETFD) < 0 || fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        *error = "standard input or output is closed";
        return nullptr;
    }
    const auto hang_up = is_socket(STDOUT_FILENO) ? FdLine::HangUp::Shutdown : FdLine::HangUp::NullStdout;
    // No owner is passed, so the line does not close descriptors 0 and 1.
    auto line = std::make_unique<FdLine>(STDIN_FILENO, STDOUT_FILENO, hang_up);
    line->make_raw_terminal();
    return line;
}

std::unique_ptr<Backend> open_fd_line(int fd, std::string* error) {
    if (fcntl(fd, F_GETFD) < 0) {
        *error = "descriptor " + std::to_string(fd) + " is not open";
        return nullptr;
    }
    // The access mode is a value within a mask, not a single flag, so it is masked before
    // comparing.
    if ((fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) {
        *error = "descriptor " + std::to_string(fd) + " is not open for reading and writing";
        return nullptr;
    }
    // Keeps programs started through exec from inheriting the line and holding it open after a
    // hang-up.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    const auto hang_up = is_socket(fd) ? FdLine::HangUp::Shutdown : FdLine::HangUp::Close;
    // Ownership passes here; on the failures above the descriptor stays open and the caller's.
    return std::make_unique<FdLine>(fd, fd, hang_up, UniqueFd(fd));
}

}  // namespace platform::serial
