// zm-demo as a sysop runs it right after installing: a new directory gets the demo node, socat
// listens on the loopback, and a telnet caller gets the door's screens, in code page 437 or,
// with --utf8, in UTF-8. A directory of other files is never written into, and a machine
// without socat is told what to install.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "spawn.h"
#include "temp_dir.h"
#include "terminal_screen.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(20);

const std::string kScript = std::string(ZM_SOURCE_DIR) + "/demo/zm-demo";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A loopback port nobody listens on now.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// zm-demo started with its output in files, in a session of its own so that socat and the doors
// it started go with it.
class Demo {
  public:
    Demo(const fs::path& dir, std::vector<std::string> args, std::map<std::string, std::string> env = {})
        : out_(dir / "demo.out"), err_(dir / "demo.err") {
        const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        test_core::ChildOptions child;
        child.argv = {"/bin/sh", kScript};
        child.argv.insert(child.argv.end(), args.begin(), args.end());
        env.emplace("ZM", zm_binary());
        child.env = test_core::environment_with(env);
        child.dir = dir;
        child.in = in;
        child.out = out;
        child.err = err;
        child.new_session = true;
        pid_ = test_core::spawn(child);
        ::close(out);
        ::close(err);
        ::close(in);
    }
    ~Demo() {
        if (pid_ <= 0 || status_) return;
        ::kill(-pid_, SIGTERM);  // socat and every door of its connections
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // Its exit code once it has ended, waiting up to the limit.
    std::optional<int> exit_code() {
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        pollfd p{pidfd, POLLIN, 0};
        if (pidfd >= 0 && ::poll(&p, 1, static_cast<int>(kLimit / std::chrono::milliseconds(1))) == 1)
            ended();
        if (pidfd >= 0) ::close(pidfd);
        return status_;
    }
    bool ended() {
        int status = 0;
        if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_.has_value();
    }
    std::string output() const { return read_file(out_) + read_file(err_); }

  private:
    fs::path out_, err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// A telnet caller: it connects once the listener is up, takes the telnet commands out of what
// arrives (answering none, as a raw client does) and shows the rest on its terminal.
class TelnetCaller {
  public:
    TelnetCaller(bool utf8_terminal) : screen_(!utf8_terminal, true) {}
    ~TelnetCaller() {
        if (fd_ >= 0) ::close(fd_);
    }
    TelnetCaller(const TelnetCaller&) = delete;
    TelnetCaller& operator=(const TelnetCaller&) = delete;

    // Tries to connect until it succeeds or the listener has gone.
    bool call(int port, Demo& demo) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        for (const auto end = Clock::now() + kLimit; Clock::now() < end && !demo.ended();) {
            fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
            ::close(fd_);
            fd_ = -1;
            ::poll(nullptr, 0, 10);  // socat is not listening yet
        }
        return false;
    }
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until the screen shows the text or the line closes.
    bool wait_for_text(const std::string& text) {
        for (const auto end = Clock::now() + kLimit; !screen_.contains(text);) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            char buffer[4096];
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) return false;
            screen_.feed(strip_telnet(std::string(buffer, static_cast<size_t>(got))));
        }
        return true;
    }
    std::string dump() const { return screen_.dump(); }

  private:
    // Telnet commands: IAC and a command byte, an option byte after WILL, WONT, DO and DONT,
    // a subnegotiation up to IAC SE; IAC IAC is a data byte 255. Commands may be cut anywhere.
    std::string strip_telnet(const std::string& bytes) {
        std::string data;
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            switch (state_) {
                case Data:
                    if (b == 255)
                        state_ = Command;
                    else
                        data.push_back(c);
                    break;
                case Command:
                    state_ = b == 255                 ? (data.push_back(c), Data)
                             : b == 250               ? Sub
                             : (b >= 251 && b <= 254) ? Option
                                                      : Data;
                    break;
                case Option:
                    state_ = Data;
                    break;
                case Sub:
                    state_ = b == 255 ? SubCommand : Sub;
                    break;
                case SubCommand:
                    state_ = b == 240 ? Data : Sub;
                    break;
            }
        }
        return data;
    }
    enum { Data, Command, Option, Sub, SubCommand } state_ = Data;
    TerminalScreen screen_;
    int fd_ = -1;
};

struct CallCase {
    const char* name;
    bool utf8;  // --utf8, and the caller's terminal takes UTF-8
};

class DemoCall : public testing::TestWithParam<CallCase> {};

bool socat_installed() {
    return std::system("command -v socat >/dev/null 2>&1") == 0;
}

TEST_P(DemoCall, ANewDirectoryGetsTheDemoNodeAndATelnetCallerItsScreens) {
    if (!socat_installed()) GTEST_SKIP() << "socat is not installed";
    test_core::TempDir dir("zm-demo-");
    ASSERT_TRUE(dir);
    const fs::path node = dir.path() / "first node";  // a directory name with a space
    const int port = free_port();
    ASSERT_GT(port, 0);
    std::vector<std::string> args;
    if (GetParam().utf8) args.push_back("--utf8");
    args.insert(args.end(), {node.string(), std::to_string(port)});
    Demo demo(dir.path(), args);
    TelnetCaller caller(GetParam().utf8);
    ASSERT_TRUE(caller.call(port, demo)) << demo.output();
    ASSERT_TRUE(caller.wait_for_text("START")) << caller.dump() << demo.output();
    EXPECT_TRUE(caller.wait_for_text("Night Owl BBS")) << caller.dump();
    // The help page's double frame: code page 437 bytes, or their UTF-8 form with --utf8.
    ASSERT_TRUE(caller.send("h"));
    EXPECT_TRUE(caller.wait_for_text("\u2554\u2550\u2550")) << caller.dump();
    // The node is the demo node, and the output says how to call it.
    for (const char* file : {"DORINFO1.DEF", "zm3.cfg", "LISTS/UTILS.BBS"})
        EXPECT_TRUE(fs::exists(node / file)) << file;
    EXPECT_NE(demo.output().find("telnet 127.0.0.1 " + std::to_string(port)), std::string::npos)
        << demo.output();
}

INSTANTIATE_TEST_SUITE_P(Terminals, DemoCall,
                         testing::Values(CallCase{"cp437", false}, CallCase{"utf8", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory of other files stays as it was; without socat nothing starts and the sysop is
// told what to install.
TEST(DemoRefusal, LeavesADirectoryOfOtherFilesAlone) {
    if (!socat_installed()) GTEST_SKIP() << "socat is not installed";
    test_core::TempDir dir("zm-demo-");
    ASSERT_TRUE(dir);
    const fs::path home = dir.path() / "home";
    fs::create_directory(home);
    std::ofstream(home / "notes.txt") << "mine\n";
    Demo demo(dir.path(), {home.string(), std::to_string(free_port())});
    EXPECT_EQ(demo.exit_code(), 1) << demo.output();
    EXPECT_NE(demo.output().find("holds no zm3.cfg"), std::string::npos) << demo.output();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"notes.txt"});
}

TEST(DemoRefusal, SaysHowToInstallSocatWhenItIsMissing) {
    test_core::TempDir dir("zm-demo-");
    ASSERT_TRUE(dir);
    // A PATH with the tools the script uses, and no socat.
    const fs::path bin = dir.path() / "bin";
    fs::create_directory(bin);
    for (const char* tool : {"dirname", "basename", "ls", "mkdir", "cp", "chmod"}) {
        for (const char* where : {"/usr/bin/", "/bin/"}) {
            if (fs::exists(std::string(where) + tool)) {
                fs::create_symlink(std::string(where) + tool, bin / tool);
                break;
            }
        }
    }
    const fs::path node = dir.path() / "node";
    Demo demo(dir.path(), {node.string()}, {{"PATH", bin.string()}});
    EXPECT_EQ(demo.exit_code(), 1) << demo.output();
    EXPECT_NE(demo.output().find("apt-get install socat"), std::string::npos) << demo.output();
    EXPECT_FALSE(fs::exists(node)) << "nothing is copied before socat is there";
}

}  // namespace
}  // namespace testing_support
