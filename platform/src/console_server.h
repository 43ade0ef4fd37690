// Serving the virtual console on a unix socket to zm-attach viewers. The socket is created with
// owner-only permissions in a directory only its owner (or root) can write; every connection's
// peer credentials must name this process's user or root, others are refused and logged. The
// first viewer has the keyboard, the others watch; when it leaves, the next one takes it. A new
// connection is a viewer only once its hello has named this node's protocol version; one that
// does not is refused and logged, and one that sends none within kHelloTimeout is dropped and
// logged, so silent connections cannot hold the viewers' places.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "owned_fd.h"
#include "screen.h"

namespace platform {

class ConsoleServer {
  public:
    static constexpr size_t kMaxViewers = 8;
    static constexpr std::chrono::seconds kHelloTimeout{5};

    ConsoleServer() = default;
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;
    ~ConsoleServer() { stop(); }

    // What start() checks before it makes the socket, for a set-up check that makes nothing: the
    // path fits, its directory is safe (socket_directory_is_safe), and nothing is there but a
    // socket of this user that no node serves (*stale, which start() removes). False with the
    // reason in *error.
    static bool can_serve(const std::string& path, std::string* error, bool* stale = nullptr);
    // Creates and listens on the socket; false with the reason in *error.
    bool start(const std::string& path, std::string* error);
    // Closes every connection and removes the socket.
    void stop();
    bool running() const { return static_cast<bool>(listener_); }
    bool has_viewers() const { return !viewers_.empty(); }
    // True while a connection has bytes its peer has not taken yet (sent by the next service()).
    bool has_unsent() const;
    const std::string& path() const { return path_; }

    // Readable when a viewer connects or sends (an epoll descriptor), or -1.
    int descriptor() const { return events_.get(); }

    // Takes new connections, admits those whose hello has come, reads the keyboard viewer's keys
    // into keys, sends what is queued. True when a viewer joined (it needs the screen as it
    // stands now).
    bool service(std::deque<uint16_t>& keys);
    // The screen as it now stands: sent to every viewer when it differs from the last one sent.
    void publish(const Cells& cells, int cursor_column, int cursor_row);
    void bell();

  private:
    struct Viewer {
        OwnedFd fd;
        std::string out;                                  // bytes not yet sent
        std::string in;                                   // part of a message not yet whole
        bool wants_screen = false;                        // a screen is due once out has drained
        std::chrono::steady_clock::time_point connected;  // when it was accepted
    };

    enum class Hello { Awaited, Matches, Refused };

    void drop_silent_greetings();
    void accept_connections();
    Hello read_hello(Viewer& viewer);
    void admit(std::unique_ptr<Viewer> viewer);
    bool read_viewer(Viewer& viewer, bool keyboard, std::deque<uint16_t>& keys);
    bool take_keys(Viewer& viewer, bool keyboard, std::deque<uint16_t>& keys);
    bool flush(Viewer& viewer);
    void queue_screen(Viewer& viewer);
    void drop(size_t index);
    void forget(int fd);

    OwnedFd listener_;
    OwnedFd events_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::vector<std::unique_ptr<Viewer>> viewers_;   // the first has the keyboard
    std::vector<std::unique_ptr<Viewer>> greeting_;  // connected, their hello not yet read
    std::string screen_;                             // the last screen published, as a message
};

// Checks that a directory may hold the console's socket: a directory owned by this user or root
// that nobody else can write. false with the reason in *error.
bool socket_directory_is_safe(const std::string& directory, std::string* error);

}  // namespace platform
