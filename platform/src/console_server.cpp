// The console served on a unix socket.
#include "console_server.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "attach_protocol.h"
#include "platform/diagnostics.h"

namespace platform {
namespace {

// A viewer that lets this much pile up unsent is not reading: it is dropped.
constexpr size_t kMaxPending = 4 * attach_protocol::kScreenBody;

// Reads errno, so it must be called before any other call can change it.
std::string reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Fills a unix socket address from path. False, with the reason in *error, when the path is empty
// or would leave no room for its terminating NUL.
bool make_address(const std::string& path, sockaddr_un* address, std::string* error) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    // With a sun_path of 108 bytes, as on Linux, a path of 107 characters fits and one of 108 is
    // rejected.
    if (path.empty() || path.size() >= sizeof address->sun_path) {
        *error = "the socket path is empty or too long";
        return false;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The directory part decides who may create the socket: "/run/zm/console" gives "/run/zm",
// "/console" gives "/", and a bare "console" gives ".".
std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends. Root is accepted besides this process's effective user.
bool peer_allowed(int fd, uid_t* uid, pid_t* pid) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
    *uid = cred.uid;
    *pid = cred.pid;
    return cred.uid == ::geteuid() || cred.uid == 0;
}

}  // namespace

// stat follows a symbolic link, so the checks apply to the directory it leads to.
bool socket_directory_is_safe(const std::string& directory, std::string* error) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) {
        *error = reason(directory.c_str());
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = directory + " is not a directory";
        return false;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        *error = directory + " belongs to another user";
        return false;
    }
    // Mode 0755 passes and 0775 does not. The sticky bit makes no difference, so a directory such
    // as /tmp with mode 1777 is refused as well.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *error = directory + " can be written by other users";
        return false;
    }
    return true;
}

// Checks run from the path's length to its directory to what already stands at the path. Only the
// last can set *stale, and the function itself removes nothing.
bool ConsoleServer::can_serve(const std::string& path, std::string* error, bool* stale) {
    if (stale) *stale = false;
    sockaddr_un address{};
    if (!make_address(path, &address, error)) return false;
    const std::string directory = directory_of(path);
    if (!socket_directory_is_safe(directory, error)) return false;
    // Making a directory entry needs both write and search permission. AT_EACCESS tests the
    // effective user, the same identity the ownership checks use.
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        *error = reason(directory.c_str());
        return false;
    }

    struct stat st {};
    // lstat does not follow links, so a symbolic link at the path is rejected below as not being a
    // socket, even if it points to one.
    if (::lstat(path.c_str(), &st) != 0) return true;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
        *error = path + " exists and is not a socket of this user";
        return false;
    }
    // Without waiting: a node that takes no connection now (its backlog full) still serves there.
    OwnedFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // A socket file with no listener behind it gives ECONNREFUSED, which falls through to the
    // stale case.
    if (probe && (::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
                  errno == EAGAIN || errno == EINPROGRESS)) {
        *error = "another node serves its console on " + path;
        return false;
    }
    if (stale) *stale = true;  // left behind by a node that ended
    return true;
}

// Builds everything in local variables and hands it to the members only at the end, so after a
// failure running() stays false. The socket file is removed again if a step after bind fails.
bool ConsoleServer::start(const std::string& path, std::string* error) {
    stop();
    sockaddr_un address{};
    bool stale = false;
    if (!make_address(path, &address, error) || !can_serve(path, error, &stale)) return false;
    // bind fails with EADDRINUSE while any file has this name, so the leftover must go first.
    if (stale) ::unlink(path.c_str());
    struct stat st {};

    OwnedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) {
        *error = reason("socket");
        return false;
    }
    // Owner-only from the moment it exists.
    const mode_t old_mask = ::umask(0177);
    const int bound = ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old_mask);
    if (bound != 0) {
        *error = reason(path.c_str());
        return false;
    }
    // lstat records which file bind made, so that stop() can recognise it later. listen comes
    // last: until then no client can connect, so none gets in before the mode is set.
    if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0 ||
        ::listen(listener.get(), 4) != 0) {
        *error = reason(path.c_str());
        ::unlink(path.c_str());
        return false;
    }
    OwnedFd events(::epoll_create1(EPOLL_CLOEXEC));
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listener.get();
    if (!events || ::epoll_ctl(events.get(), EPOLL_CTL_ADD, listener.get(), &ev) != 0) {
        *error = reason("epoll");
        ::unlink(path.c_str());
        return false;
    }
    listener_ = std::move(listener);
    events_ = std::move(events);
    path_ = path;
    // Device and inode together identify the file; the path alone could by then name a socket made
    // by another process.
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

// Can be called when nothing is running: start() calls it first and the destructor calls it last.
// The path and file identity are still needed for the removal, so path_ is cleared after it.
void ConsoleServer::stop() {
    viewers_.clear();
    greeting_.clear();
    if (listener_) {
        // Remove the socket only while it is still the one this server made.
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) {
            ::unlink(path_.c_str());
        }
    }
    listener_.reset();
    events_.reset();
    path_.clear();
    screen_.clear();
}

// Ends greetings older than kHelloTimeout, measured on the steady clock so that a change of the
// wall clock neither shortens nor extends the wait.
void ConsoleServer::drop_silent_greetings() {
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < greeting_.size();) {
        Viewer& viewer = *greeting_[i];
        // A hello that came while the node was busy is still taken (below, in service).
        char byte;
        // MSG_PEEK leaves the byte in place for read_hello. A closed connection (result 0) or
        // another error also stays in the list, and read_hello then refuses it. Only EAGAIN,
        // meaning nothing at all to read, counts as silence.
        if (now - viewer.connected < kHelloTimeout ||
            ::recv(viewer.fd.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0 || errno != EAGAIN) {
            ++i;
            continue;
        }
        diagnostics::print("console: dropped a connection that sent no hello within %lld seconds\n",
                           static_cast<long long>(kHelloTimeout.count()));
        forget(viewer.fd.get());
        greeting_.erase(greeting_.begin() + static_cast<long>(i));
    }
}

// Accepts until accept4 has nothing more to give; the listener is non-blocking, so the loop ends
// instead of waiting.
void ConsoleServer::accept_connections() {
    for (;;) {
        OwnedFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd) return;
        uid_t uid = 0;
        pid_t pid = 0;
        if (!peer_allowed(fd.get(), &uid, &pid)) {
            diagnostics::print("console: refused a viewer of user %u (process %d)\n",
                               static_cast<unsigned>(uid), static_cast<int>(pid));
            continue;
        }
        // Connections still greeting count too: with 6 viewers and 2 greetings the sum is 8, and
        // the next connection is refused.
        const size_t connected = viewers_.size() + greeting_.size();
        if (connected >= kMaxViewers) {
            diagnostics::print("console: refused a viewer: %zu are watching already\n", connected);
            continue;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd.get();
        if (::epoll_ctl(events_.get(), EPOLL_CTL_ADD, fd.get(), &ev) != 0) continue;
        auto viewer = std::make_unique<Viewer>();
        viewer->fd = std::move(fd);
        viewer->connected = std::chrono::steady_clock::now();
        // The hello is only queued here; service() flushes it before it reads the peer's answer.
        viewer->out.push_back(static_cast<char>(attach_protocol::kHello));
        viewer->out.push_back(static_cast<char>(attach_protocol::kVersion));
        greeting_.push_back(std::move(viewer));
    }
}

// May be called over several service() passes: a hello that arrives one byte at a time stays in
// viewer.in, and Awaited is returned until both bytes are there.
ConsoleServer::Hello ConsoleServer::read_hello(Viewer& viewer) {
    while (viewer.in.size() < 2) {
        char buf[512];
        const ssize_t n = ::recv(viewer.fd.get(), buf, sizeof buf, 0);
        if (n == 0) return Hello::Refused;  // gone before saying anything: nothing to log
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Hello::Awaited : Hello::Refused;
        }
        viewer.in.append(buf, static_cast<size_t>(n));
        // Checked as soon as one byte is there, so a peer speaking something else is refused
        // without waiting for a second.
        if (static_cast<uint8_t>(viewer.in[0]) != attach_protocol::kHello) {
            diagnostics::print(
                "console: refused a viewer that sent no hello (a zm-attach of another release?)\n");
            return Hello::Refused;
        }
    }
    const unsigned version = static_cast<uint8_t>(viewer.in[1]);
    if (version != attach_protocol::kVersion) {
        diagnostics::print("console: refused a viewer speaking protocol version %u; this node speaks %u\n",
                           version, static_cast<unsigned>(attach_protocol::kVersion));
        return Hello::Refused;
    }
    viewer.in.erase(0, 2);  // what follows (keys typed at once) is read as a viewer's
    return Hello::Matches;
}

// Queues the role and then the last published screen. The screen has to come from here because
// publish() sends nothing while the contents stay the same.
void ConsoleServer::admit(std::unique_ptr<Viewer> viewer) {
    viewer->out.push_back(static_cast<char>(attach_protocol::kRole));
    viewer->out.push_back(viewers_.empty() ? 1 : 0);
    queue_screen(*viewer);
    viewers_.push_back(std::move(viewer));
}

// Queues the latest screen, or marks it as due when it would push the backlog over kMaxPending.
// Before the first publish() there is nothing to queue.
void ConsoleServer::queue_screen(Viewer& viewer) {
    if (screen_.empty()) return;
    if (viewer.out.size() + screen_.size() > kMaxPending) {
        viewer.wants_screen = true;
        return;
    }
    viewer.out += screen_;
    viewer.wants_screen = false;
}

// Sends until the queue is empty or the socket takes no more. False means the viewer must be
// dropped: the connection failed, or more than kMaxPending bytes are still waiting.
bool ConsoleServer::flush(Viewer& viewer) {
    while (!viewer.out.empty()) {
        const ssize_t n = ::send(viewer.fd.get(), viewer.out.data(), viewer.out.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // send may take only part of the queue; the rest keeps its order for the next round.
            viewer.out.erase(0, static_cast<size_t>(n));
            // A screen that was held back goes out in this same call, since the loop condition
            // sees the refilled queue.
            if (viewer.out.empty() && viewer.wants_screen) queue_screen(viewer);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return viewer.out.size() <= kMaxPending;
        return false;
    }
    return true;
}

// Consumes the whole key messages in viewer.in, three bytes each: type, low byte, high byte. With
// 7 bytes buffered, two keys are consumed and the last byte waits for the rest of its message.
bool ConsoleServer::take_keys(Viewer& viewer, bool keyboard, std::deque<uint16_t>& keys) {
    size_t used = 0;
    while (used < viewer.in.size()) {
        const uint8_t type = static_cast<uint8_t>(viewer.in[used]);
        if (type != attach_protocol::kKey) return false;  // viewers send keys only
        if (viewer.in.size() - used < 3) break;
        // The low byte comes first: 0x0D followed by 0x1C gives 0x1C0D.
        const uint16_t code = static_cast<uint16_t>(static_cast<uint8_t>(viewer.in[used + 1]) |
                                                    static_cast<uint8_t>(viewer.in[used + 2]) << 8);
        // Only the viewer with the keyboard types; the others watch.
        if (keyboard && code != 0) keys.push_back(code);
        used += 3;
    }
    viewer.in.erase(0, used);
    return true;
}

bool ConsoleServer::read_viewer(Viewer& viewer, bool keyboard, std::deque<uint16_t>& keys) {
    // Keys that arrived together with the hello are already in viewer.in. If the socket has
    // nothing further, the loop below would return without looking at them.
    if (!take_keys(viewer, keyboard, keys)) return false;
    char buf[512];
    for (;;) {
        const ssize_t n = ::recv(viewer.fd.get(), buf, sizeof buf, 0);
        if (n == 0) return false;
        // Nothing more to read is the normal end. After an interruption the unread bytes wait for
        // the next service(), as the epoll registration is level-triggered.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        viewer.in.append(buf, static_cast<size_t>(n));
        if (!take_keys(viewer, keyboard, keys)) return false;
    }
}

// Must run while the descriptor is still open. Closing alone ends the registration only if no
// duplicate, such as one in a forked child, refers to the same connection.
void ConsoleServer::forget(int fd) {
    ::epoll_ctl(events_.get(), EPOLL_CTL_DEL, fd, nullptr);
}

// The viewer after the dropped one moves into this index, so callers look at the same index again
// instead of advancing.
void ConsoleServer::drop(size_t index) {
    forget(viewers_[index]->fd.get());
    viewers_.erase(viewers_.begin() + static_cast<long>(index));
    if (index == 0 && !viewers_.empty()) {
        // The keyboard passes to the viewer that has watched longest.
        Viewer& next = *viewers_.front();
        // Only queued here. The calling loops go on with this viewer at index 0 and flush it
        // there.
        next.out.push_back(static_cast<char>(attach_protocol::kRole));
        next.out.push_back(1);
    }
}

bool ConsoleServer::has_unsent() const {
    for (const auto* list : {&viewers_, &greeting_}) {
        for (const auto& viewer : *list) {
            if (!viewer->out.empty() || viewer->wants_screen) return true;
        }
    }
    return false;
}

// The order matters: a connection admitted in the greeting loop is in viewers_ by the time the
// second loop runs, so its role, its screen and any early keys are handled in the same call.
bool ConsoleServer::service(std::deque<uint16_t>& keys) {
    if (!running()) return false;
    // The epoll descriptor only wakes the waiter; each descriptor is read until it has nothing.
    // Connections silent for too long go first, so that they cannot keep a viewer out.
    drop_silent_greetings();
    accept_connections();
    bool joined = false;
    for (size_t i = 0; i < greeting_.size();) {
        // The node's hello goes out first, so that a refused viewer learns why.
        const Hello hello = flush(*greeting_[i]) ? read_hello(*greeting_[i]) : Hello::Refused;
        if (hello == Hello::Awaited) {
            ++i;
            continue;
        }
        std::unique_ptr<Viewer> viewer = std::move(greeting_[i]);
        greeting_.erase(greeting_.begin() + static_cast<long>(i));
        if (hello == Hello::Matches) {
            admit(std::move(viewer));
            joined = true;
        } else {
            forget(viewer->fd.get());
        }
    }
    for (size_t i = 0; i < viewers_.size();) {
        Viewer& viewer = *viewers_[i];
        // The keyboard flag follows the position. If viewer 0 is dropped, its successor is read at
        // index 0 with the keyboard in this same pass. A viewer that fails to read is not flushed.
        if (!read_viewer(viewer, i == 0, keys) || !flush(viewer)) {
            drop(i);
            continue;
        }
        ++i;
    }
    return joined;
}

// Builds one message of type, cells and cursor, and keeps it in screen_ both for comparison and
// for viewers that join later.
void ConsoleServer::publish(const Cells& cells, int cursor_column, int cursor_row) {
    if (!running()) return;
    std::string message;
    message.reserve(1 + attach_protocol::kScreenBody);
    message.push_back(static_cast<char>(attach_protocol::kScreen));
    for (uint16_t c : cells) {
        // Each cell goes out low byte first, so 0x1741 is sent as 0x41, 0x17.
        message.push_back(static_cast<char>(c & 0xFF));
        message.push_back(static_cast<char>(c >> 8));
    }
    message.push_back(static_cast<char>(cursor_column));
    message.push_back(static_cast<char>(cursor_row));
    // The cursor is part of the message, so moving it alone is enough to send the screen again.
    if (message == screen_) return;
    screen_ = std::move(message);
    for (size_t i = 0; i < viewers_.size();) {
        Viewer& viewer = *viewers_[i];
        if (viewer.out.empty()) {
            queue_screen(viewer);
        } else {
            viewer.wants_screen = true;  // sent once what is queued has gone: always the latest
        }
        if (!flush(viewer)) {
            drop(i);
            continue;
        }
        ++i;
    }
}

void ConsoleServer::bell() {
    for (size_t i = 0; i < viewers_.size();) {
        // Goes behind whatever is already queued, but ahead of a screen that is only marked as
        // due.
        viewers_[i]->out.push_back(static_cast<char>(attach_protocol::kBell));
        if (!flush(*viewers_[i])) {
            drop(i);
            continue;
        }
        ++i;
    }
}

}  // namespace platform
