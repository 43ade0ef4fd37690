// The sysop's console of a headless node, reached with zm-attach: the door's screen and status
// rows, the sysop's keys (chat, hang up), detaching and attaching again, and other users kept out.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace testing_support {
namespace {

std::string attach_binary() {
    return std::string(ZM_BIN_DIR) + "/zm-attach";
}

sockaddr_un unix_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    return address;
}

// Reads from a socket until it closes or 5 s pass; what came.
std::string read_until_closed(int fd) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + kDefaultTimeout;
    while (std::chrono::steady_clock::now() < until) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0) continue;
        char buf[8192];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// zm-attach on a pseudo-terminal of 80 x 25, read through libvterm.
class Attach {
  public:
    // uid: run zm-attach as this user (-1: as we are); program: the zm-attach to run.
    explicit Attach(const std::string& socket, int uid = -1, const std::string& program = attach_binary()) {
        winsize size{25, 80, 0, 0};
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (uid >= 0 &&
                (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0)) {
                ::_exit(99);
            }
            ::execl(program.c_str(), "zm-attach", socket.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Attach() {
        if (pid_ > 0 && !exit_code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    Attach(const Attach&) = delete;
    Attach& operator=(const Attach&) = delete;

    bool send(const std::string& bytes) {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    bool wait_for(const std::function<bool(const TerminalScreen&)>& condition,
                  Timeout timeout = kDefaultTimeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!condition(screen_)) {
            if (std::chrono::steady_clock::now() > until) return false;
            pump(10);
        }
        return true;
    }
    bool wait_for_text(const std::string& text) {
        return wait_for([&](const TerminalScreen& s) { return s.contains(text); });
    }
    std::optional<int> wait_exit(Timeout timeout = kDefaultTimeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!exit_code_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            pump(10);
        }
        return exit_code_;
    }
    const TerminalScreen& screen() const { return screen_; }
    const std::string& output() const { return output_; }

  private:
    void pump(int timeout_ms) {
        pollfd pfd{master_, POLLIN, 0};
        if (::poll(&pfd, 1, timeout_ms) <= 0) return;
        char buf[8192];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            output_.append(buf, static_cast<size_t>(n));
            screen_.feed(std::string_view(buf, static_cast<size_t>(n)));
        } else {
            ::poll(nullptr, 0, timeout_ms);  // the child is gone: nothing more to read
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::optional<int> exit_code_;
    TerminalScreen screen_{false};
    std::string output_;
};

class HeadlessNode : public ::testing::Test {
  protected:
    void SetUp() override {
        node_.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60));
        node_.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
        node_.write_lines("LISTS/B1.BBS", {"ZM.ZIP  1024  01-02-94  a door"});
        socket_ = node_.path("zm-console.sock").string();
        SessionOptions o;
        o.console = Console::None;
        o.set_door_console = false;
        o.env = {{"DOOR_CONSOLE", "listen:" + socket_}};
        session_ = std::make_unique<Session>(node_, o);
        ASSERT_TRUE(session_->wait_for_text(Side::Caller, "START"))
            << session_->screen_dump(Side::Caller) << session_->stderr_text();
    }

    static bool shows_door(const TerminalScreen& s) {
        return s.contains("START") && s.row_text(24).find("John Doe of") != std::string::npos &&
               s.row_text(25).find("Security:") != std::string::npos;
    }

    Node node_;
    std::string socket_;
    std::unique_ptr<Session> session_;
};

TEST_F(HeadlessNode, AttachedSysopSeesTheDoorChatsAndHangsUp) {
    auto first = std::make_unique<Attach>(socket_);
    ASSERT_TRUE(first->wait_for(shows_door)) << first->screen().dump();

    // Alt-C breaks in for chat; both sides see what either types.
    ASSERT_TRUE(first->send(keys::alt('c')));
    ASSERT_TRUE(session_->wait_for_text(Side::Caller, "Sysop breaking in for chat"))
        << session_->screen_dump(Side::Caller);
    ASSERT_TRUE(first->wait_for_text("Sysop breaking in for chat")) << first->screen().dump();
    ASSERT_TRUE(first->send("hello caller"));
    EXPECT_TRUE(session_->wait_for_text(Side::Caller, "hello caller")) << session_->screen_dump(Side::Caller);
    ASSERT_TRUE(session_->send("hi sysop"));
    EXPECT_TRUE(first->wait_for_text("hi sysop")) << first->screen().dump();
    ASSERT_TRUE(first->send(keys::alt('c')));
    ASSERT_TRUE(first->wait_for_text("Chat mode ended")) << first->screen().dump();

    // Detaching leaves the node running; attaching again repaints the whole screen.
    ASSERT_TRUE(first->send("\x1d"));
    EXPECT_EQ(first->wait_exit(), 0);
    first.reset();
    EXPECT_TRUE(session_->running());
    Attach again(socket_);
    ASSERT_TRUE(again.wait_for([](const TerminalScreen& s) {
        return s.contains("Chat mode ended") && s.row_text(25).find("Security:") != std::string::npos;
    })) << again.screen().dump();

    // Alt-H hangs up: errorlevel 2, and the viewer sees the console close.
    ASSERT_TRUE(again.send(keys::alt('h')));
    EXPECT_EQ(session_->wait_exit(), 2) << session_->stderr_text();
    EXPECT_EQ(again.wait_exit(), 0);
}

TEST_F(HeadlessNode, SecondViewerWatchesUntilTheKeyboardIsFree) {
    Attach first(socket_);
    ASSERT_TRUE(first.wait_for(shows_door)) << first.screen().dump();
    Attach second(socket_);
    ASSERT_TRUE(second.wait_for(shows_door)) << second.screen().dump();
    const auto sysop_next = [](const TerminalScreen& s) {
        return s.row_text(25).find("[SN]") != std::string::npos;
    };
    const auto no_sysop_next = [](const TerminalScreen& s) {
        return s.row_text(25).find("Security:") != std::string::npos &&
               s.row_text(25).find("[SN]") == std::string::npos;
    };
    ASSERT_TRUE(second.send(keys::alt('h')));  // ignored: the first viewer has the keyboard
    ASSERT_TRUE(first.send(keys::alt('n')));   // sysop next: shown at once as [SN]
    ASSERT_TRUE(second.wait_for(sysop_next)) << second.screen().dump();
    // The watcher has drawn [SN], so it has passed its Alt-H on by now; the node reads every
    // viewer in the pass that takes the first viewer's next key, so the Alt-H is read (and
    // dropped) while the first viewer still has the keyboard, not after it leaves.
    ASSERT_TRUE(first.send(keys::alt('n')));
    ASSERT_TRUE(second.wait_for(no_sysop_next)) << second.screen().dump();
    ASSERT_TRUE(first.send(keys::alt('n')));
    ASSERT_TRUE(second.wait_for(sysop_next)) << second.screen().dump();
    EXPECT_TRUE(session_->running());

    ASSERT_TRUE(first.send("\x1d"));
    EXPECT_EQ(first.wait_exit(), 0);
    // The first viewer's end of the socket is closed once it has exited, and the node reads the
    // viewers in the order they came: it sees the first one go before any key the watcher sends
    // now, so the watcher has the keyboard for its Alt-N, which takes [SN] away again.
    ASSERT_TRUE(second.send(keys::alt('n')));
    EXPECT_TRUE(second.wait_for(no_sysop_next)) << second.screen().dump();
    ASSERT_TRUE(second.send(keys::alt('h')));
    EXPECT_EQ(session_->wait_exit(), 2);
}

// A BBS that hands the caller over a socket (the door connects to it, or inherits it) starts the
// door without a terminal: with DOOR_CONSOLE unset the node serves its console in the
// drop-file directory, as a headless node on stdio does.
TEST(SocketModeNode, ServesItsConsoleWithoutDoorConsole) {
    Node node;
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60));
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
    SessionOptions o;
    o.line = Line::Socket;
    o.console = Console::None;
    o.set_door_console = false;
    Session session(node, o);
    ASSERT_TRUE(session.wait_for_text(Side::Caller, "START")) << session.stderr_text();
    ASSERT_TRUE(node.exists("zm-console.sock")) << session.stderr_text();
    Attach viewer(node.path("zm-console.sock").string());
    ASSERT_TRUE(viewer.wait_for([](const TerminalScreen& s) {
        return s.contains("START") && s.row_text(24).find("John Doe of") != std::string::npos;
    })) << viewer.screen().dump();
    ASSERT_TRUE(viewer.send(keys::alt('h')));
    EXPECT_EQ(session.wait_exit(), 2) << session.stderr_text();
}

TEST_F(HeadlessNode, AnotherUserCannotAttach) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run zm-attach as another user";
    // The build tree may lie where other users cannot enter (a checkout in a private home), so
    // the stranger runs a copy of zm-attach from a directory anyone may enter.
    Node open_dir;
    namespace fs = std::filesystem;
    const fs::path program = open_dir.path("zm-attach");
    ASSERT_TRUE(open_dir.copy_in(attach_binary(), "zm-attach"));
    fs::permissions(open_dir.dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    Attach stranger(socket_, 65534, program.string());
    const auto code = stranger.wait_exit();
    if (code == 127)
        GTEST_SKIP() << "user 65534 cannot run " << program << " (is the temporary directory noexec?)";
    EXPECT_EQ(code, 1) << stranger.output();
    EXPECT_FALSE(stranger.screen().contains("START"));
    EXPECT_TRUE(session_->running());
    Attach sysop(socket_);
    EXPECT_TRUE(sysop.wait_for(shows_door)) << sysop.screen().dump();
}

TEST_F(HeadlessNode, ViewerOfAnotherVersionIsRefusedAndLogged) {
    struct Case {
        const char* name;
        std::string opening;
        const char* logged;
    };
    const Case cases[] = {
        {"a newer zm-attach", std::string("H\x02", 2),
         "console: refused a viewer speaking protocol version 2"},
        {"an older zm-attach: a key first", std::string("K\x00\x2e", 3),
         "console: refused a viewer that sent no hello"},
    };
    for (const Case& c : cases) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = unix_address(socket_);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << c.name;
        ASSERT_EQ(::send(fd, c.opening.data(), c.opening.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.opening.size()));
        EXPECT_EQ(read_until_closed(fd), std::string("H\x01", 2))
            << c.name << ": the node's hello, then nothing";
        ::close(fd);
        EXPECT_TRUE(session_->wait_for_stderr(c.logged)) << c.name << ": " << session_->stderr_text();
    }
    // The door goes on; the sysop's own zm-attach gets in and has the keyboard.
    EXPECT_TRUE(session_->running());
    Attach sysop(socket_);
    ASSERT_TRUE(sysop.wait_for(shows_door)) << sysop.screen().dump();
    ASSERT_TRUE(sysop.send(keys::alt('h')));
    EXPECT_EQ(session_->wait_exit(), 2) << session_->stderr_text();
}

// zm-attach against a node that speaks another version of the console protocol: one line that
// says so, exit 1, and the terminal left alone.
TEST(AttachVersion, NodeOfAnotherVersionEndsZmAttachWithOneLine) {
    struct Case {
        const char* name;
        std::string node_sends;
        const char* line;
    };
    std::string old_screen = "R\x01S" + std::string(4000, ' ') + "\x01\x01";
    const Case cases[] = {
        {"a newer node", std::string("H\x07", 2),
         "zm-attach: the node speaks console protocol version 7, this zm-attach version 1"},
        {"an older node: no hello", old_screen, "speaks no versioned console protocol"},
    };
    for (const Case& c : cases) {
        Node node;
        const std::string path = node.path("fake.sock").string();
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = unix_address(path);
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        Attach viewer(path);
        pollfd pfd{listener, POLLIN, 0};
        ASSERT_EQ(::poll(&pfd, 1, 5000), 1) << c.name;
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(peer, 0);
        ASSERT_EQ(::send(peer, c.node_sends.data(), c.node_sends.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.node_sends.size()));
        EXPECT_EQ(viewer.wait_exit(), 1) << c.name << ": " << viewer.output();
        EXPECT_EQ(read_until_closed(peer), std::string("H\x01", 2))
            << c.name << ": zm-attach greets, sends no key";
        EXPECT_TRUE(viewer.wait_for_text(c.line)) << c.name << ": " << viewer.output();
        const std::string out = viewer.output();
        size_t lines = 0;
        for (size_t at = out.find("zm-attach:"); at != std::string::npos; at = out.find("zm-attach:", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << c.name << ": " << out;
        EXPECT_EQ(out.find("\x1b["), std::string::npos) << c.name << ": the terminal was touched";
        ::close(peer);
        ::close(listener);
    }
}

// A console socket another user serves: a forked child makes the socket as one user and listens
// as another (the peer credentials are the listener's), then, told that zm-attach is done, says
// what reached it.
class ForeignConsole {
  public:
    ForeignConsole(const std::string& path, uid_t maker, uid_t server) {
        int ready[2], stop[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) return;
        const sockaddr_un address = unix_address(path);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            const auto become = [](uid_t uid) {
                return uid == ::geteuid() ||
                       (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0);
            };
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (!become(maker) ||
                ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                ::chmod(address.sun_path, 0777) != 0 || !become(server) || ::listen(fd, 4) != 0)
                ::_exit(1);
            if (::write(ready[1], "R", 1) != 1) ::_exit(1);
            char go = 0;
            if (::read(stop[0], &go, 1) != 1) ::_exit(1);
            // zm-attach has ended: a connection it made waits here, its bytes all sent.
            const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            long got = -1;
            if (peer >= 0) {
                got = 0;
                char buf[512];
                ssize_t n;
                while ((n = ::recv(peer, buf, sizeof buf, 0)) > 0) got += n;
            }
            char report[32];
            const int len = std::snprintf(report, sizeof report, "%ld", got);
            ::_exit(::write(ready[1], report, static_cast<size_t>(len)) == len ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        report_ = ready[0];
        stop_ = stop[1];
        char byte = 0;
        pollfd pfd{report_, POLLIN, 0};
        listening_ = pid_ > 0 && ::poll(&pfd, 1, 10000) == 1 && ::read(report_, &byte, 1) == 1 && byte == 'R';
    }
    ~ForeignConsole() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (report_ >= 0) ::close(report_);
        if (stop_ >= 0) ::close(stop_);
    }
    ForeignConsole(const ForeignConsole&) = delete;
    ForeignConsole& operator=(const ForeignConsole&) = delete;

    bool listening() const { return listening_; }
    // What reached the socket once zm-attach has ended: "-1" no connection, else the bytes' count.
    std::string received() {
        if (::write(stop_, "S", 1) != 1) return "?";
        std::string text;
        char buf[32];
        ssize_t n;
        pollfd pfd{report_, POLLIN, 0};
        while (::poll(&pfd, 1, 10000) == 1 && (n = ::read(report_, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        return text;
    }

  private:
    pid_t pid_ = -1;
    int report_ = -1, stop_ = -1;
    bool listening_ = false;
};

// zm-attach sends the sysop's keys only to a console of the sysop's own user or root's: a socket
// another user made or serves (or reached through a link another user planted in a shared
// directory) ends it with one line and exit code 1, before a byte goes out.
TEST(AttachToAnotherUser, EndsWithOneLineBeforeAByteIsSent) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to serve a console as another user (uid 65534)";
    struct Case {
        const char* name;
        uid_t maker, server;
        bool through_planted_link;
        const char* line;
        const char* received;  // what the socket got: "-1" no connection at all
    };
    const Case cases[] = {
        {"made and served by another user", 65534, 65534, false, "belongs to user 65534, not to you or root",
         "-1"},
        {"a socket of root's, served by another user", 0, 65534, false, "is served by user 65534 (process ",
         "0"},
        {"root's, through another user's link", 0, 0, true,
         "is a link another user made in a shared directory; not followed", "-1"},
    };
    for (const Case& c : cases) {
        Node shared;
        ASSERT_EQ(::chmod(shared.dir().c_str(), 01777), 0);
        const std::string socket = shared.path("console.sock").string();
        ForeignConsole server(socket, c.maker, c.server);
        if (!server.listening()) GTEST_SKIP() << "user 65534 cannot make a socket in " << shared.dir();
        std::string path = socket;
        if (c.through_planted_link) {
            path = shared.path("zm-console.sock").string();
            const pid_t pid = ::fork();
            if (pid == 0)
                ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                                ::symlink(socket.c_str(), path.c_str()) == 0
                            ? 0
                            : 1);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": no link planted";
        }
        Attach viewer(path);
        EXPECT_EQ(viewer.wait_exit(), 1) << c.name << ": " << viewer.output();
        EXPECT_EQ(server.received(), c.received) << c.name;
        const std::string out = viewer.output();
        EXPECT_NE(out.find(std::string("zm-attach: ") + path), std::string::npos) << c.name << ": " << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(out.find("zm-attach:"), out.rfind("zm-attach:")) << c.name << ": one line only: " << out;
        EXPECT_EQ(out.find("\x1b["), std::string::npos) << c.name << ": the terminal was touched";
    }
}

// Connections that never send a hello (eight of them fill every viewer's place) are dropped
// after a few seconds and logged, so the sysop's own zm-attach gets in.
TEST_F(HeadlessNode, SilentConnectionsGiveTheirPlacesBack) {
    std::vector<int> silent;
    for (size_t i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = unix_address(socket_);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << i;
        silent.push_back(fd);
    }
    // Each hears the node's hello, then the node closes it.
    const auto until = std::chrono::steady_clock::now() + 3 * kDefaultTimeout;
    for (const int fd : silent) {
        std::string got;
        bool closed = false;
        while (!closed && std::chrono::steady_clock::now() < until) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                closed = true;
            } else {
                got.append(buf, static_cast<size_t>(n));
            }
        }
        EXPECT_TRUE(closed) << "a silent connection is still held";
        EXPECT_EQ(got, std::string("H\x01", 2));
        ::close(fd);
    }
    EXPECT_TRUE(session_->wait_for_stderr("console: dropped a connection that sent no hello within"))
        << session_->stderr_text();
    EXPECT_TRUE(session_->running());
    Attach sysop(socket_);
    ASSERT_TRUE(sysop.wait_for(shows_door)) << sysop.screen().dump();
    ASSERT_TRUE(sysop.send(keys::alt('h')));
    EXPECT_EQ(session_->wait_exit(), 2) << session_->stderr_text();
}

// The node's default console socket cannot be made: another node's socket is there and takes no
// connection (that node is stopped and its backlog full), or the drop-file directory can be
// written by others. A remote caller's door starts at once and runs headless, saying why; a
// local log-on, whose only keyboard the console is, is refused with exit code 91 and one line.
struct UnservableConsole {
    const char* name;
    bool local_logon;
    std::function<void(const Node&, std::vector<int>& held)> prepare;
    const char* why;  // on standard error
};

std::ostream& operator<<(std::ostream& os, const UnservableConsole& c) {
    return os << c.name;
}

void stopped_node_socket(const Node& node, std::vector<int>& held) {
    const std::string path = node.path("zm-console.sock").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unix_address(path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    held.push_back(listener);
    // Connections nobody accepts, until the backlog takes no more.
    for (int i = 0; i < 256; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        held.push_back(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ASSERT_EQ(errno, EAGAIN);
            return;
        }
    }
    FAIL() << "the backlog never filled";
}

void shared_drop_directory(const Node& node, std::vector<int>&) {
    std::filesystem::permissions(node.dir(), std::filesystem::perms::all);
}

class ConsoleSocketCannotBeMade : public ::testing::TestWithParam<UnservableConsole> {};

TEST_P(ConsoleSocketCannotBeMade, RemoteRunsHeadlessLocalIsRefused) {
    const UnservableConsole& c = GetParam();
    Node node;
    auto lines = dorinfo("JOHN", "DOE", 60, c.local_logon ? 0 : 38400);
    if (c.local_logon) lines[3] = "COM0";
    node.write_lines("DORINFO1.DEF", lines);
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"ZM.ZIP  1024  01-02-94  a door"});
    std::vector<int> held;
    c.prepare(node, held);
    SessionOptions o;
    o.line = Line::Stdio;
    o.console = Console::None;
    o.set_door_console = false;
    Session s(node, o);
    if (c.local_logon) {
        EXPECT_EQ(s.wait_exit(5s), 91) << s.stderr_text();
        const std::string err = s.stderr_text();
        EXPECT_EQ(err.rfind("zm: DOOR_CONSOLE \"listen:", 0), 0u) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(s.caller_bytes(), "");
    } else {
        EXPECT_TRUE(s.wait_for_text(Side::Caller, "START", 5s)) << s.stderr_text();
        EXPECT_TRUE(s.wait_for_stderr(c.why)) << s.stderr_text();
        s.hang_up();
        EXPECT_EQ(s.wait_exit(5s), 1) << s.stderr_text();
    }
    for (const int fd : held) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, ConsoleSocketCannotBeMade,
    ::testing::Values(UnservableConsole{"remote_beside_a_stopped_node", false, stopped_node_socket,
                                        "another node serves its console"},
                      UnservableConsole{"local_beside_a_stopped_node", true, stopped_node_socket,
                                        "another node serves its console"},
                      UnservableConsole{"remote_in_a_shared_directory", false, shared_drop_directory,
                                        "can be written by other users"},
                      UnservableConsole{"local_in_a_shared_directory", true, shared_drop_directory,
                                        "can be written by other users"}),
    [](const ::testing::TestParamInfo<UnservableConsole>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testing_support
