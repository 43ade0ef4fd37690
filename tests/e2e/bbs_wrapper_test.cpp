// The per-node wrapper of the BBS packages (examples/zm-node), run as a BBS runs it: from
// anywhere, with an environment of the BBS's making, and the node's drop file as its argument.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace testing_support {
namespace {

// The program a process runs now.
std::string exe_of(pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

TEST(NodeWrapper, RunsTheDoorInItsDirectoryForTheNodesDropFile) {
    Node node;  // the door's directory: zm3.cfg and the lists; the node's drop files in node1/
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"ZM.ZIP        1024  01-02-94  a door"});
    node.write_lines("node1/door.sys", door_sys_short("JOHN DOE", 45));
    SessionOptions o;
    o.program = "/bin/sh";
    o.args = {std::string(ZM_SOURCE_DIR) + "/examples/zm-node", node.path("node1/door.sys").string()};
    o.working_dir = "/";
    o.env = {{"PATH", ""}, {"HOME", ""}, {"ZM", zm_binary()}, {"ZM_DIR", node.dir().string()}};
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "START")) << s.screen_dump(Side::Caller) << s.stderr_text();
    EXPECT_TRUE(s.wait_for_text(Side::Caller, "Board One")) << s.screen_dump(Side::Caller);
    // The wrapper has become the door, so what the BBS signals is the door itself.
    EXPECT_EQ(std::filesystem::path(exe_of(s.pid())), std::filesystem::canonical(zm_binary()));
    ASSERT_TRUE(s.send("q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    // The node's drop file came back; nothing was left in the wrong directory.
    EXPECT_EQ(node.lines("node1/door.sys").at(3), "45");
    EXPECT_FALSE(node.exists("door.sys"));
}

// WWIV leaves six drop files in the instance's temp directory and passes the chain the one it
// means (%C for CHAIN.TXT): given that file, the wrapper has the door read and rewrite it alone,
// though a DORINFO1.DEF, which the door's own search would take first, lies beside it.
TEST(NodeWrapper, GivenADropFileTheDoorReadsThatFileAlone) {
    Node node;
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"ZM.ZIP        1024  01-02-94  a door"});
    node.write_lines("temp/DORINFO1.DEF", dorinfo("DORA", "INFO", 20));
    node.write_lf_lines("temp/DOOR.SYS", door_sys_52("30"));
    const std::vector<std::string> chain = {
        "1",  "CHAINED", "CHAIN USER", "",  "42", "M",    "0.00", "03/13/26", "80", "25",
        "25", "0",       "1",          "1", "1",  "2700", "G",    "D",        "L",  "38400",
        "1",  "BBS",     "SYSOP",      "0", "0",  "0",    "0",    "0",        "0",  "8N1"};
    node.write_lf_lines("temp/CHAIN.TXT", chain);
    const auto before = node.snapshot();
    SessionOptions o;
    o.program = "/bin/sh";
    o.args = {std::string(ZM_SOURCE_DIR) + "/examples/zm-node", node.path("temp/CHAIN.TXT").string()};
    o.working_dir = "/";
    o.env = {{"PATH", ""}, {"HOME", ""}, {"ZM", zm_binary()}, {"ZM_DIR", node.dir().string()}};
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "START")) << s.screen_dump(Side::Caller) << s.stderr_text();
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 24, "Chain User of")) << s.screen_dump(Side::Sysop);
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "Time: 45 mins")) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    EXPECT_EQ(node.read("temp/CHAIN.TXT"), crlf_lines(chain));  // rewritten, as it was
    EXPECT_EQ(node.read("temp/DORINFO1.DEF"), before.at("temp/DORINFO1.DEF"));
    EXPECT_EQ(node.read("temp/DOOR.SYS"), before.at("temp/DOOR.SYS"));
}

// ENiGMA½ and WWIV run a stdio door on one pseudo-terminal for standard input, output and error.
// The wrapper appends the door's standard error to the node's log, so the system's reason for a
// list that does not open is there and not on the caller's screen.
TEST(NodeWrapper, StdioOnAPseudoTerminalLogsStandardErrorInTheNode) {
    Node node;
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\MISSING.BBS"},
                       {"Board Two", "555-0102", "Town Two", "LISTS\\B2.BBS"}});
    node.write_lines("LISTS/B2.BBS", {"ZM.ZIP        1024  01-02-94  a door"});
    node.write_lines("node1/DOOR.SYS", door_sys_short("JOHN DOE", 45));
    SessionOptions o;
    o.program = "/bin/sh";
    o.args = {std::string(ZM_SOURCE_DIR) + "/examples/zm-node", node.path("node1/DOOR.SYS").string()};
    o.working_dir = "/";
    o.line = Line::StdioPty;
    o.stderr_on_line = true;
    o.set_door_line = false;
    o.console = Console::None;
    o.set_door_console = false;
    o.env = {{"PATH", ""}, {"HOME", ""}, {"ZM", zm_binary()}, {"ZM_DIR", node.dir().string()}};
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Board One")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send("s"));
    ASSERT_TRUE(s.wait_for_row_text(Side::Caller, 4, "ENTER SEARCH STRING:")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send("zm\r"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "SEARCH COMPLETED")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send(" q"));
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_NE(s.caller_bytes().find("ERROR: I could not open LISTS\\MISSING.BBS"), std::string::npos);
    EXPECT_EQ(s.caller_bytes().find("MS-DOS Error"), std::string::npos);
    EXPECT_NE(node.read("node1/zm-stderr.log").find("MS-DOS Error: No such file or directory"),
              std::string::npos)
        << node.read("node1/zm-stderr.log");
}

// A link in the node's directory where the log would be is not written through.
TEST(NodeWrapper, DoesNotLogThroughALinkInTheNode) {
    Node node;
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
    node.write_lines("node1/door.sys", door_sys_short("JOHN DOE", 45));
    std::filesystem::create_symlink(node.path("elsewhere.txt"), node.path("node1/zm-stderr.log"));
    SessionOptions o;
    o.program = "/bin/sh";
    o.args = {std::string(ZM_SOURCE_DIR) + "/examples/zm-node", node.path("node1").string()};
    o.working_dir = "/";
    o.env = {{"PATH", ""}, {"HOME", ""}, {"ZM", zm_binary()}, {"ZM_DIR", node.dir().string()}};
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Board One")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send("q"));
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_FALSE(node.exists("elsewhere.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(node.path("node1/zm-stderr.log")));
}

// A BBS in socket mode: it listens on a port of the loopback, the door connects, and what the
// door sends is read through a terminal emulator as the caller's terminal.
class SocketModeBbs {
  public:
    SocketModeBbs() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot listen on the loopback");
        }
        port_ = ntohs(address.sin_port);
    }
    ~SocketModeBbs() {
        for (int fd : {listener_, caller_}) {
            if (fd >= 0) ::close(fd);
        }
    }
    SocketModeBbs(const SocketModeBbs&) = delete;
    SocketModeBbs& operator=(const SocketModeBbs&) = delete;

    int port() const { return port_; }

    // Waits until the caller's screen satisfies the condition, taking the door's connection first.
    bool wait_for(const std::function<bool(const TerminalScreen&)>& condition,
                  Timeout timeout = kDefaultTimeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!condition(screen_)) {
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd pfd{caller_ >= 0 ? caller_ : listener_, POLLIN, 0};
            if (::poll(&pfd, 1, 20) <= 0) continue;
            if (caller_ < 0) {
                caller_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                continue;
            }
            char buf[8192];
            const ssize_t n = ::recv(caller_, buf, sizeof buf, 0);
            if (n <= 0) return condition(screen_);
            screen_.feed(std::string_view(buf, static_cast<size_t>(n)));
        }
        return true;
    }
    std::string dump() const { return screen_.dump(); }

  private:
    int listener_ = -1;
    int caller_ = -1;
    int port_ = 0;
    TerminalScreen screen_{true};
};

// ENiGMA½ starts a door on a pseudo-terminal of its own in socket mode as well, and throws away
// what the door writes there. The wrapper, given the port, serves the sysop's console on the
// node's socket instead of drawing it on that terminal, and sends standard error to the node's
// log: nothing at all reaches the terminal, and zm-attach shows the node's console.
TEST(NodeWrapper, SocketModeOnAPseudoTerminalServesTheConsoleSocket) {
    Node node;
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"ZM.ZIP        1024  01-02-94  a door"});
    node.write_lines("node1/DOOR.SYS", door_sys_short("JOHN DOE", 45));
    SocketModeBbs bbs;
    SessionOptions o;
    o.program = "/bin/sh";
    o.args = {std::string(ZM_SOURCE_DIR) + "/examples/zm-node", node.path("node1").string(),
              std::to_string(bbs.port())};
    o.working_dir = "/";
    o.line = Line::StdioPty;  // the BBS's pseudo-terminal: standard input, output and error
    o.stderr_on_line = true;
    o.set_door_line = false;
    o.console = Console::None;
    o.set_door_console = false;
    o.env = {{"PATH", ""}, {"HOME", ""}, {"ZM", zm_binary()}, {"ZM_DIR", node.dir().string()}};
    Session door(node, o);
    ASSERT_TRUE(bbs.wait_for([](const TerminalScreen& sc) { return sc.contains("Board One"); }))
        << bbs.dump();
    ASSERT_TRUE(node.exists("node1/zm-console.sock"));

    SessionOptions v;  // zm-attach on a terminal of its own
    v.program = std::string(ZM_BIN_DIR) + "/zm-attach";
    v.args = {node.path("node1/zm-console.sock").string()};
    v.line = Line::StdioPty;
    v.console = Console::None;
    v.set_door_console = false;
    Session viewer(node, v);
    ASSERT_TRUE(viewer.wait_for_screen(Side::Caller, [](const Screen& sc) {
        return sc.row_text(4).find("Board One") != std::string::npos &&
               sc.row_text(24).find("John Doe of") != std::string::npos;
    })) << viewer.screen_dump(Side::Caller);
    ASSERT_TRUE(viewer.send(keys::alt('h')));
    EXPECT_EQ(door.wait_exit(), 2);
    EXPECT_EQ(viewer.wait_exit(), 0);
    EXPECT_EQ(door.caller_bytes(), "");  // the terminal nobody sees got nothing
    EXPECT_TRUE(node.exists("node1/zm-stderr.log"));
}

}  // namespace
}  // namespace testing_support
