// Socket line backends the door connects itself: tcp:HOST:PORT and unix:PATH.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "line_fd.h"

namespace platform::serial {
namespace {

// How long a TCP connection may take to come up before the line counts as unusable.
constexpr int kConnectTimeoutMs = 10000;

// Lets unique_ptr release the whole getaddrinfo list on every return path.
struct AddrInfoFree {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

// Connects a non-blocking socket, waiting for the handshake; returns 0 or an errno value.
int connect_within(int fd, const sockaddr* address, socklen_t length) {
    if (::connect(fd, address, length) == 0) return 0;
    // EINPROGRESS means the handshake has begun; other errors are final and go back as they are.
    if (errno != EINPROGRESS) return errno;
    pollfd p{fd, POLLOUT, 0};
    int r;
    do {
        r = ::poll(&p, 1, kConnectTimeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return ETIMEDOUT;
    // The socket becomes writable when the handshake fails as well as when it succeeds, so
    // SO_ERROR tells which: 0 for connected, otherwise the reason.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

std::unique_ptr<Backend> socket_line(UniqueFd fd) {
    // One number serves both directions, while the UniqueFd handed over keeps it open for the life
    // of the line.
    const int raw = fd.get();
    return std::make_unique<FdLine>(raw, raw, FdLine::HangUp::Shutdown, std::move(fd));
}

}  // namespace

std::unique_ptr<Backend> open_tcp_line(const std::string& host, const std::string& port, std::string* error) {
    addrinfo hints{};
    // Accepts IPv4 and IPv6 addresses alike, tried below in the order the resolver gives.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        *error = "cannot find " + host + " port " + port + ": " + gai_strerror(rc);
        return nullptr;
    }
    std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    int last_error = ECONNREFUSED;
    for (const addrinfo* a = list.get(); a; a = a->ai_next) {
        // Declared inside the loop so that a failed attempt closes its socket before the next
        // address is tried.
        UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (fd.get() < 0) {
            // A family the system does not support fails here, and the next address may still
            // work.
            last_error = errno;
            continue;
        }
        // The time limit applies to each address, so a host with three silent ones can take about
        // 30 seconds. The message at the end gives the last address's error.
        last_error = connect_within(fd.get(), a->ai_addr, a->ai_addrlen);
        if (last_error != 0) continue;
        const int on = 1;
        setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // the driver coalesces itself
        return socket_line(std::move(fd));
    }
    *error = "cannot connect to " + host + " port " + port + ": " + std::strerror(last_error);
    return nullptr;
}

std::unique_ptr<Backend> open_unix_line(const std::string& path, std::string* error) {
    // Zero-filling supplies the terminating NUL, since the memcpy below copies the path's
    // characters alone.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Refusing a path as long as the array keeps one byte for that NUL; with a 108-byte array the
    // longest path is 107.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        *error =
            "unix socket path must have 1 to " + std::to_string(sizeof address.sun_path - 1) + " characters";
        return nullptr;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0 ||
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = "cannot connect to " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Set after connecting, so that connect() above gives its final result directly and needs no
    // wait like connect_within's.
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    return socket_line(std::move(fd));
}

}  // namespace platform::serial
