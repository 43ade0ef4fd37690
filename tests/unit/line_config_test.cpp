// DOOR_LINE: the forms and options it takes, the fallback, and the exit on a value that cannot be used.
#include "platform/line_config.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit_fixture.h"
#include "line_peer.h"
#include "platform/serial.h"
#include "platform/settings.h"

namespace serial = platform::serial;
using Kind = serial::LineSetting::Kind;
using testing_support::LineTest;
using testing_support::ProcessExit;

namespace {

// Each row states the whole result, so a form that fills a field of another kind fails too: unused
// descriptors stay at -1 and unused strings stay empty. "tcp:[::1]:23,telnet,utf8" gives host
// "::1" without its brackets and port "23" as text; the brackets keep the colons of the address
// apart from the one before the port.
TEST(LineSettingText, ParsesEveryFormAndOption) {
    struct Case {
        const char* text;
        Kind kind;
        int fd;
        const char* host;
        const char* port;
        const char* path;
        bool telnet, clocal, utf8;
    };
    const Case cases[] = {
        {"stdio", Kind::Stdio, -1, "", "", "", false, false, false},
        {"stdio,utf8", Kind::Stdio, -1, "", "", "", false, false, true},
        {"fd:3", Kind::Fd, 3, "", "", "", false, false, false},
        {"fd:17,telnet", Kind::Fd, 17, "", "", "", true, false, false},
        {"tcp:bbs.example.org:2323", Kind::Tcp, -1, "bbs.example.org", "2323", "", false, false, false},
        {"tcp:[::1]:23,telnet,utf8", Kind::Tcp, -1, "::1", "23", "", true, false, true},
        {"unix:/run/node1.sock", Kind::Unix, -1, "", "", "/run/node1.sock", false, false, false},
        {"/dev/ttyS0,clocal", Kind::Device, -1, "", "", "/dev/ttyS0", false, true, false},
        {"/dev/ttyUSB1,telnet,clocal,utf8", Kind::Device, -1, "", "", "/dev/ttyUSB1", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto setting = serial::parse_line_setting(c.text, &error);
        ASSERT_TRUE(setting) << error;
        EXPECT_EQ(setting->kind, c.kind);
        EXPECT_EQ(setting->fd, c.fd);
        EXPECT_EQ(setting->host, c.host);
        EXPECT_EQ(setting->port, c.port);
        EXPECT_EQ(setting->path, c.path);
        EXPECT_EQ(setting->telnet, c.telnet);
        EXPECT_EQ(setting->clocal, c.clocal);
        EXPECT_EQ(setting->utf8, c.utf8);
    }
}

// The match is exact: "STDIO" fails on its case, "fd:3x" on what follows the number, "stdio," and
// "stdio,,utf8" on an empty option. "tty/1" lacks the leading slash of the device paths above, so
// it is no device.
TEST(LineSettingText, RefusesWhatItCannotUse) {
    const char* cases[] = {
        "",        "bogus",     "STDIO", "fd:",   "fd:x",   "fd:-1",       "fd:3x",     "tcp:host",
        "tcp::23", "tcp:host:", "unix:", "tty/1", "stdio,", "stdio,,utf8", "stdio,fast"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // A new string for each text, so a reason left by an earlier refusal cannot pass for this
        // one's.
        std::string error;
        EXPECT_FALSE(serial::parse_line_setting(text, &error));
        EXPECT_FALSE(error.empty());
    }
}

class LineSetting : public LineTest {};

// The steps build on one another: the fallback "fd:5" stays in place while DOOR_LINE covers it,
// and each query must see the change made just before it.
TEST_F(LineSetting, DoorLineWinsOverTheFallbackWhichWinsOverStdio) {
    unsetenv("DOOR_LINE");
    EXPECT_EQ(serial::line_setting(), "stdio");
    EXPECT_TRUE(serial::line_is_stdio());
    serial::set_fallback_line("fd:5");
    EXPECT_EQ(serial::line_setting(), "fd:5");
    EXPECT_FALSE(serial::line_is_stdio());
    setenv("DOOR_LINE", "stdio,telnet", 1);
    EXPECT_EQ(serial::line_setting(), "stdio,telnet");
    EXPECT_TRUE(serial::line_is_stdio());

    // DOOR_LINE still holds "stdio,telnet", which is usable, so there is nothing to report and
    // null will do.
    EXPECT_TRUE(serial::check_line_setting(nullptr));
    setenv("DOOR_LINE", "modem", 1);
    platform::settings::Unusable unusable;
    EXPECT_FALSE(serial::check_line_setting(&unusable));
    EXPECT_EQ(unusable.name, "DOOR_LINE");
    EXPECT_EQ(unusable.value, "modem");
    EXPECT_FALSE(unusable.reason.empty());
    EXPECT_EQ(unusable.exit_code, platform::settings::kExitBadLine);
}

// A port nobody listens on: bound, then closed again.
std::string closed_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing leaves the port at 0, which makes bind choose a free one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Only now is the chosen port known; without reading it back the result would be "0".
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    // The port is held in network byte order: without the conversion 2323 would read as 4873 on a
    // little-endian machine.
    return std::to_string(ntohs(a.sin_port));
}

// The first two texts are not valid settings; the rest have a valid form but name something that
// cannot be used. Both kinds must end in the same report and leave the process running without a
// line.
TEST_F(LineSetting, AnUnusableLineIsReportedAndNothingIsOpened) {
    const std::string missing_socket =
        (std::filesystem::temp_directory_path() / ("zm-no-such-" + std::to_string(getpid()) + ".sock"))
            .string();
    const std::string cases[] = {
        "bogus",
        "stdio,fast",
        "fd:987",                          // not open
        "/dev/null",                       // not a terminal
        "/nonexistent-dir/ttyS0",          // cannot be opened
        "unix:" + missing_socket,          // nobody listening
        "unix:/" + std::string(200, 'p'),  // longer than a socket address holds
        "tcp:127.0.0.1:" + closed_port(),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        setenv("DOOR_LINE", text.c_str(), 1);
        // Capture starts before the open and ends in the check below, once per text, since
        // googletest allows only one capture of a stream at a time.
        testing::internal::CaptureStderr();
        platform::settings::Unusable unusable;
        EXPECT_FALSE(serial::open(&unusable));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "start-up reports it";
        EXPECT_EQ(unusable.name, "DOOR_LINE");
        EXPECT_EQ(unusable.value, text);
        EXPECT_FALSE(unusable.reason.empty());
        EXPECT_EQ(unusable.exit_code, platform::settings::kExitBadLine);
        EXPECT_EQ(serial::init(0), 0) << "no driver without a line";
        EXPECT_EQ(serial::status(0), 0);  // no line is open
    }
}

// Whether a descriptor (standard error, say) is the caller's line: the same socket under another
// number, or the same terminal opened again, is; the socket's other end, another terminal or a
// connection the door makes itself is not.
TEST_F(LineSetting, TellsWhetherADescriptorIsTheCallersLine) {
    int pair[2];
    // The two ends of a pair are different sockets, so pair[1] must not count as the line when
    // pair[0] is.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    int master = -1, slave = -1, other_master = -1, other_slave = -1;
    char slave_name[128];
    // openpty also writes the slave's path, which lets the same terminal be opened again by name
    // and be given as a device line.
    ASSERT_EQ(::openpty(&master, &slave, slave_name, nullptr, nullptr), 0);
    ASSERT_EQ(::openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), 0);
    const int same_socket = ::fcntl(pair[0], F_DUPFD_CLOEXEC, 0);
    // This descriptor shares the device with slave but not the open file, so the match has to be
    // made on the terminal itself. O_NOCTTY keeps it from becoming the test's controlling
    // terminal.
    const int same_terminal = ::open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(same_terminal, 0);
    const std::string socket_line = "fd:" + std::to_string(pair[0]);
    const std::string terminal_line = "fd:" + std::to_string(slave);
    const std::string device_line = std::string(slave_name) + ",clocal";
    struct Case {
        std::string line;
        int fd;
        bool is_line;
    } cases[] = {
        {socket_line, same_socket, true},        {socket_line, pair[0], true},
        {socket_line, pair[1], false},           {socket_line + ",telnet", same_socket, true},
        {terminal_line, same_terminal, true},    {terminal_line, other_slave, false},
        {device_line, same_terminal, true},      {device_line, slave, true},
        {device_line, other_slave, false},       {device_line, same_socket, false},
        {"tcp:127.0.0.1:1", same_socket, false},
    };
    for (const auto& c : cases) {
        // No line is opened here: the answer has to follow from DOOR_LINE as it stands at each
        // call, with its options cut off.
        setenv("DOOR_LINE", c.line.c_str(), 1);
        EXPECT_EQ(serial::is_callers_line(c.fd), c.is_line) << c.line << " and descriptor " << c.fd;
    }
    EXPECT_FALSE(serial::is_callers_line(9999)) << "a descriptor that is not open";
    for (int fd : {pair[0], pair[1], master, slave, other_master, other_slave, same_socket, same_terminal})
        ::close(fd);
}

}  // namespace
