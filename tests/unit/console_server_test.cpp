// The console served on a unix socket: owner-only socket in a checked directory, the screen sent
// to viewers, keys from the viewer with the keyboard only, peers of other users refused.
#include "console_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "attach_protocol.h"
#include "owned_fd.h"
#include "platform/conio.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/test_reset.h"
#include "process_exit.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::OwnedFd;

// Runs a console served on a unix socket and its viewers in one test process. The fixture makes a
// temporary directory, points DOOR_CONSOLE at a socket in it and opens the console; a Viewer
// connects there and speaks the protocol byte by byte. Both ends mostly share one thread, so a
// viewer's wait alternates between giving the console a turn and reading its own socket, and
// parses what arrives into the screen text, role and message types that the tests check. The
// console and the environment are process-wide, so each test must leave them reset for the next.
int connect_to(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // On a listening unix stream socket connect returns once the connection is queued, before any
    // accept, so the thread that also serves the console can connect first and serve afterwards.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The braces build a string of exactly these two characters, so version 0 gives a second byte of
// NUL and a size of 2, where a C string would end early.
std::string hello(uint8_t version) {
    return {static_cast<char>(platform::attach_protocol::kHello), static_cast<char>(version)};
}

// A viewer speaking the protocol directly; the console is served while it waits. It opens with
// the given bytes, by default the hello of this version.
class Viewer {
  public:
    // An empty opening connects without greeting. Otherwise the bytes wait in the socket until the
    // console is next served.
    explicit Viewer(const std::string& path,
                    const std::string& opening = hello(platform::attach_protocol::kVersion))
        : fd_(connect_to(path)) {
        if (fd_ && !opening.empty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
            // would end the test run. The check is EXPECT because ASSERT returns from its
            // function, which a constructor does not allow.
            EXPECT_EQ(::send(fd_.get(), opening.data(), opening.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(opening.size()));
        }
    }
    bool connected() const { return static_cast<bool>(fd_); }

    void send_key(uint16_t code) {
        const char message[3] = {'K', static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
        ASSERT_EQ(::send(fd_.get(), message, 3, MSG_NOSIGNAL), 3);
    }
    // Serves the console and reads messages until the condition holds or 5 s pass.
    template <typename Condition>
    bool wait_for(Condition condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            platform::conio::bioskey(1);
            platform::console::update();
            pollfd pfd{fd_.get(), POLLIN, 0};
            if (::poll(&pfd, 1, 5) > 0) {
                char buf[8192];
                const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
                if (n <= 0) {
                    closed_ = true;
                } else {
                    in_.append(buf, static_cast<size_t>(n));
                    parse();
                }
            }
        }
        return true;
    }
    bool shows(const std::string& text) const { return screen_text_.find(text) != std::string::npos; }
    int role() const { return role_; }
    // The types of the messages received, in order.
    const std::string& types() const { return types_; }
    int node_version() const { return node_version_; }
    bool closed() const { return closed_; }
    int screens() const { return screens_; }
    void close() { fd_.reset(); }
    int descriptor() const { return fd_.get(); }

  private:
    void parse() {
        for (;;) {
            if (in_.empty()) return;
            // The size leaves out the type byte. A negative one fails the test and ends parsing,
            // since without a length the start of the next message cannot be found.
            const long body = platform::attach_protocol::body_size(static_cast<uint8_t>(in_[0]));
            ASSERT_GE(body, 0);
            // An incomplete message stays in the buffer until a later receive brings the rest.
            if (in_.size() < static_cast<size_t>(body) + 1) return;
            types_ += in_[0];
            if (in_[0] == 'H') {
                node_version_ = static_cast<uint8_t>(in_[1]);
            } else if (in_[0] == 'S') {
                screen_text_.clear();
                // Each cell takes two bytes with its character first: cell 0 is at byte 1, cell 1
                // at byte 3. The second byte of the cell is not kept.
                for (int i = 0; i < platform::kScreenCells; ++i) screen_text_ += in_[1 + 2 * i];
                ++screens_;
            } else if (in_[0] == 'R') {
                role_ = in_[1];
            }
            in_.erase(0, static_cast<size_t>(body) + 1);
        }
    }

    OwnedFd fd_;
    std::string in_;
    std::string screen_text_;
    std::string types_;
    // A version is one unsigned byte, 0 to 255, so -1 can only mean that no hello has come.
    int node_version_ = -1;
    int role_ = -1;
    int screens_ = 0;
    bool closed_ = false;
};

class ConsoleServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_);
        dir_ = tmp_.path().string();
        platform::console::reset_for_tests();
        test_core::catch_exits();
    }
    void TearDown() override {
        platform::console::close();
        platform::console::set_socket_directory("");
        platform::console::reset_for_tests();
        test_core::let_exits_end();
        unsetenv("DOOR_CONSOLE");
    }
    std::string listen_on(const std::string& name) {
        const std::string path = dir_ + "/" + name;
        setenv("DOOR_CONSOLE", ("listen:" + path).c_str(), 1);
        platform::console::open(true);
        return path;
    }
    test_core::TempDir tmp_{"zm-console"};
    std::string dir_;
};

TEST_F(ConsoleServerTest, ViewersSeeTheScreenAndOnlyTheFirstTypes) {
    const std::string path = listen_on("node.sock");
    EXPECT_EQ(platform::console::socket_path(), path);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(platform::console::has_terminal());  // no shell without a terminal of our own
    EXPECT_GE(platform::console::input_descriptor(), 0);

    platform::conio::cputs("Zelko - Marva");
    Viewer first(path);
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(first.wait_for([&] { return first.shows("Zelko - Marva") && first.role() == 1; }));

    first.send_key(0x2E00);
    ASSERT_TRUE(first.wait_for([] { return platform::conio::bioskey(1) != 0; }));
    EXPECT_EQ(platform::conio::bioskey(0), 0x2E00);

    Viewer second(path);
    ASSERT_TRUE(second.wait_for([&] { return second.shows("Zelko - Marva") && second.role() == 0; }));
    second.send_key(0x1E61);  // watching: ignored
    first.send_key(0x3062);
    ASSERT_TRUE(first.wait_for([] { return platform::conio::bioskey(1) != 0; }));
    EXPECT_EQ(platform::conio::bioskey(0), 0x3062);
    EXPECT_EQ(platform::conio::bioskey(1), 0);

    platform::conio::cputs(" watched");
    ASSERT_TRUE(second.wait_for([&] { return second.shows("Zelko - Marva watched"); }));
    ASSERT_TRUE(first.wait_for([&] { return first.shows("Zelko - Marva watched"); }));

    // The keyboard passes on when its viewer leaves.
    first.close();
    ASSERT_TRUE(second.wait_for([&] { return second.role() == 1; }));
    second.send_key(0x2300);
    ASSERT_TRUE(second.wait_for([] { return platform::conio::bioskey(1) != 0; }));
    EXPECT_EQ(platform::conio::bioskey(0), 0x2300);

    // A viewer that comes back gets the whole screen at once.
    Viewer again(path);
    ASSERT_TRUE(again.wait_for([&] { return again.shows("Zelko - Marva watched") && again.role() == 0; }));

    platform::console::close();
    EXPECT_NE(::lstat(path.c_str(), &st), 0);
    ASSERT_TRUE(second.wait_for([&] { return second.closed(); }));
}

// A screen a viewer has not taken yet goes out only as the console is served again: while one is
// queued a wait must stay short.
TEST_F(ConsoleServerTest, AScreenQueuedForAViewerKeepsWaitsShort) {
    auto sees_changes = [] {
        platform::console::input_descriptor();
        return platform::console::wait_sees_changes();
    };
    const std::string path = listen_on("node.sock");
    Viewer viewer(path);
    ASSERT_TRUE(viewer.wait_for([&] { return viewer.role() == 1 && viewer.screens() > 0; }));
    EXPECT_TRUE(sees_changes());
    // The viewer reads nothing meanwhile: screens fill its socket until one stays queued.
    for (int i = 0; i < 5000 && sees_changes(); ++i) {
        platform::conio::gotoxy(1, 1);
        platform::conio::cprintf("screen %d", i);
        platform::console::update();
    }
    EXPECT_FALSE(sees_changes());
    ASSERT_TRUE(viewer.wait_for([&] { return viewer.shows("screen") && sees_changes(); }));
    EXPECT_FALSE(viewer.closed());
}

TEST_F(ConsoleServerTest, ViewersOfAnotherVersionAreRefusedAndTheNodeGoesOn) {
    using platform::attach_protocol::kVersion;
    const std::string path = listen_on("node.sock");
    platform::conio::cputs("versioned screen");
    struct Case {
        const char* name;
        std::string opening;
        const char* logged;
    };
    const Case cases[] = {
        {"a newer viewer", hello(kVersion + 1), "speaking protocol version 2; this node speaks 1"},
        {"version 0", hello(0), "speaking protocol version 0;"},
        {"an older viewer: a key first", std::string("K\x00\x2e", 3), "sent no hello"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Viewer wrong(path, c.opening);
        const bool closed = wrong.wait_for([&] { return wrong.closed(); });
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(closed) << c.name;
        EXPECT_EQ(wrong.types(), "H") << c.name << ": nothing but the node's hello";
        EXPECT_EQ(wrong.node_version(), kVersion) << c.name;
        EXPECT_NE(err.find(c.logged), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
        EXPECT_EQ(platform::conio::bioskey(1), 0) << c.name;
    }

    // A connection that has not greeted yet gets the node's hello only, and does not take the
    // keyboard from a viewer that greets after it.
    Viewer silent(path, "");
    ASSERT_TRUE(silent.wait_for([&] { return silent.types() == "H"; }));
    // Keys sent in the same write as the hello are read.
    Viewer typist(path, hello(kVersion) + std::string("K\x00\x23", 3));
    ASSERT_TRUE(typist.wait_for(
        [&] { return typist.shows("versioned screen") && platform::conio::bioskey(1) != 0; }));
    EXPECT_EQ(typist.types().substr(0, 3), "HRS");
    EXPECT_EQ(typist.role(), 1);
    EXPECT_EQ(platform::conio::bioskey(0), 0x2300);
    EXPECT_EQ(silent.types(), "H");

    ASSERT_EQ(::send(silent.descriptor(), hello(kVersion).data(), 2, MSG_NOSIGNAL), 2);
    ASSERT_TRUE(silent.wait_for([&] { return silent.shows("versioned screen"); }));
    EXPECT_EQ(silent.role(), 0);
}

TEST_F(ConsoleServerTest, DefaultSocketIsInTheDropFileDirectory) {
    unsetenv("DOOR_CONSOLE");
    platform::console::set_socket_directory(dir_ + "\\");  // as a drop-file directory is written
    platform::console::open(true);
    const std::string path = dir_ + "/" + platform::attach_protocol::kDefaultSocketName;
    EXPECT_EQ(platform::console::socket_path(), path);
    EXPECT_TRUE(fs::is_socket(path));
    platform::console::close();
    EXPECT_FALSE(fs::exists(path));

    // Before start-up names it, DOOR_DROP_DIR does.
    platform::console::set_socket_directory("");
    setenv("DOOR_DROP_DIR", dir_.c_str(), 1);
    platform::console::open(true);
    unsetenv("DOOR_DROP_DIR");
    EXPECT_EQ(platform::console::socket_path(), path);
    platform::console::close();

    // A caller not on stdio leaves the default to the terminal: no socket.
    platform::console::set_socket_directory(dir_);
    setenv("DOOR_CONSOLE", "none", 1);
    platform::console::open(true);
    EXPECT_EQ(platform::console::socket_path(), "");
}

// The screen is kept wherever something may show it, now or later: a viewer that attaches after
// the text was written sees it. A console nothing can ever show keeps no cells, unless a test that
// reads them asks for them.
TEST_F(ConsoleServerTest, TheScreenIsKeptWhereAViewerMayAttach) {
    struct Case {
        const char* name;
        const char* setting;  // DOOR_CONSOLE, a socket's path after "listen:" in the test's directory
        bool node_directory;  // the drop-file directory is known: the default serves a socket there
        bool tests_ask;       // platform::keep_console_cells() before the console opens
        bool served;
        bool kept;
    };
    const Case cases[] = {
        {"none", "none", true, false, false, false},
        {"the default of a caller on stdio outside a node", "", false, false, false, false},
        {"the default of a caller on stdio in a node", "", true, false, true, true},
        {"a socket", "listen:node.sock", false, false, true, true},
        {"a socket that cannot be served (headless)", "listen:missing/node.sock", false, false, false, true},
        {"none, for a test that reads the cells", "none", false, true, false, true},
    };
    for (const Case& c : cases) {
        platform::console::reset_for_tests();
        if (c.tests_ask) platform::keep_console_cells();
        platform::console::set_socket_directory(c.node_directory ? dir_ : "");
        std::string setting = c.setting;
        if (setting.starts_with("listen:")) setting = "listen:" + dir_ + "/" + setting.substr(7);
        if (setting.empty()) {
            unsetenv("DOOR_CONSOLE");
        } else {
            setenv("DOOR_CONSOLE", setting.c_str(), 1);
        }
        platform::settings::Unusable headless;
        ASSERT_TRUE(platform::console::open(true, false, nullptr, &headless)) << c.name;
        platform::conio::cputs("written before anyone looked");
        EXPECT_EQ((platform::console::cell(1, 1) & 0xFF) == 'w', c.kept) << c.name;
        const std::string served = platform::console::socket_path();
        EXPECT_EQ(!served.empty(), c.served) << c.name;
        if (!served.empty()) {
            Viewer late(served);
            ASSERT_TRUE(late.connected()) << c.name;
            EXPECT_TRUE(late.wait_for([&] { return late.shows("written before anyone looked"); })) << c.name;
        }
        platform::console::close();
    }
}

TEST_F(ConsoleServerTest, UnsafePlacesLeaveTheNodeHeadless) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> prepare;  // returns the socket path
    };
    const Case cases[] = {
        {"directory others can write",
         [](const std::string& dir) {
             fs::create_directory(dir + "/open");
             fs::permissions(dir + "/open", fs::perms::all);
             return dir + "/open/node.sock";
         }},
        {"a file that is no socket",
         [](const std::string& dir) {
             OwnedFd fd(::open((dir + "/file").c_str(), O_CREAT | O_WRONLY, 0600));
             return dir + "/file";
         }},
        {"no such directory", [](const std::string& dir) { return dir + "/missing/node.sock"; }},
        {"path too long", [](const std::string& dir) { return dir + "/" + std::string(120, 'x'); }},
    };
    for (const Case& c : cases) {
        const std::string path = c.prepare(dir_);
        setenv("DOOR_CONSOLE", ("listen:" + path).c_str(), 1);
        platform::settings::Unusable headless;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(platform::console::open(true, false, nullptr, &headless)) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(platform::console::socket_path(), "") << c.name;
        // Said by start-up, not by the platform.
        EXPECT_EQ(err, "") << c.name;
        EXPECT_EQ(headless.name, "DOOR_CONSOLE") << c.name;
        EXPECT_EQ(headless.value, "listen:" + path) << c.name;
        EXPECT_EQ(headless.reason.rfind("cannot serve the console: ", 0), 0u)
            << c.name << ": " << headless.reason;
        EXPECT_TRUE(headless.reason.ends_with("; running headless")) << c.name << ": " << headless.reason;
        EXPECT_EQ(headless.exit_code, 0) << c.name;
        EXPECT_EQ(platform::console::input_descriptor(), -1) << c.name;
    }
    EXPECT_TRUE(fs::is_regular_file(dir_ + "/file"));  // nothing of anyone's removed

    setenv("DOOR_CONSOLE", "listen:", 1);
    platform::settings::Unusable unusable;
    EXPECT_FALSE(platform::console::open(true, false, &unusable));
    EXPECT_EQ(unusable.reason, "the socket path is missing");
    EXPECT_EQ(unusable.exit_code, platform::settings::kExitBadConsole);
}

TEST_F(ConsoleServerTest, LeftoverSocketIsReplacedButALiveOneIsNot) {
    const std::string path = dir_ + "/node.sock";
    {
        // Closing a bound unix socket leaves its file behind, which gives a socket with nobody
        // listening.
        OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }  // a node that ended without removing its socket
    platform::ConsoleServer first;
    std::string error;
    ASSERT_TRUE(first.start(path, &error)) << error;
    platform::ConsoleServer second;
    EXPECT_FALSE(second.start(path, &error));
    EXPECT_NE(error.find("another node"), std::string::npos) << error;
    // The refused second server must not have removed the first one's socket.
    EXPECT_TRUE(fs::is_socket(path));
}

// Runs fn in a child under the user nobody; returns its exit code, serving the console meanwhile.
template <typename Fn>
int as_nobody(Fn fn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        ::_exit(fn());
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        platform::conio::bioskey(1);
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 5);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ConsoleServerTest, AnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0);
    const std::string path = listen_on("node.sock");
    ASSERT_EQ(platform::console::socket_path(), path);
    platform::conio::cputs("secret screen");
    platform::console::update();

    // As made, the socket is owner-only: the other user cannot even connect.
    EXPECT_EQ(as_nobody([&] { return connect_to(path) < 0 ? 0 : 1; }), 0);

    // Even through a socket opened up by mistake, the peer check refuses the other user.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    testing::internal::CaptureStderr();
    const int result = as_nobody([&] {
        const int fd = connect_to(path);
        if (fd < 0) return 2;
        char buf[64];
        return ::recv(fd, buf, sizeof buf, 0) == 0 ? 0 : 1;  // closed before any message
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_NE(err.find("refused a viewer of user 65534"), std::string::npos) << err;

    // The sysop still gets in.
    Viewer sysop(path);
    ASSERT_TRUE(sysop.wait_for([&] { return sysop.shows("secret screen") && sysop.role() == 1; }));
}

}  // namespace
