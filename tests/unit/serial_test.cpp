// The serial driver against real peers: socket pairs, loopback TCP, unix sockets, a
// pseudo-terminal and pipes on standard input and output.
#include "platform/serial.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "fake_line.h"
#include "line_peer.h"
#include "platform/wait.h"

namespace serial = platform::serial;
using testing_support::await_carrier_loss;
using testing_support::LineTest;
using testing_support::peer_sees_hangup;
using testing_support::read_peer;
using testing_support::receive_bytes;
using testing_support::write_peer;

namespace {

// A descriptor the test closes at the end.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

void send_text(const std::string& text) {
    serial::send_block(0, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool carrier() {
    return serial::status(0) & serial::kCarrierDetect;
}

class SerialTest : public LineTest {
  public:
    // A socket pair: one end is the caller's line (fd:N plus options), the other the peer.
    Fd pair_line(const std::string& options = "") {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        open_line("fd:" + std::to_string(sv[1]) + options);
        return Fd(sv[0]);
    }

    // A loopback TCP listener on 127.0.0.1; the line connects to it, the accepted end is the peer.
    Fd tcp_line() {
        Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(listener.fd, 1), 0);
        EXPECT_EQ(getsockname(listener.fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        open_line("tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
        return Fd(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    }

    // A unix-socket listener in a temporary directory; the accepted end is the peer.
    Fd unix_line() {
        dir_ = std::filesystem::temp_directory_path() / ("zm-line-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        const std::string path = (dir_ / "line.sock").string();
        Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        EXPECT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(listener.fd, 1), 0);
        open_line("unix:" + path);
        return Fd(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    }

    // A pseudo-terminal: the line is the device path of its slave, the master is the peer.
    Fd pty_line(const std::string& options = "") {
        Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        EXPECT_GE(master.fd, 0);
        EXPECT_EQ(grantpt(master.fd), 0);
        EXPECT_EQ(unlockpt(master.fd), 0);
        slave_ = ptsname(master.fd);
        open_line(slave_ + options);
        return master;
    }

    void TearDown() override {
        LineTest::TearDown();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;
    std::string slave_;
};

TEST_F(SerialTest, EveryBackendCarriesBothWaysAndHangsUpOnDtr) {
    const std::vector<std::pair<const char*, std::function<Fd(SerialTest*)>>> backends = {
        {"socket pair", [](SerialTest* t) { return t->pair_line(); }},
        {"tcp", [](SerialTest* t) { return t->tcp_line(); }},
        {"unix", [](SerialTest* t) { return t->unix_line(); }},
        {"pty device", [](SerialTest* t) { return t->pty_line(); }},
    };
    for (const auto& [name, open] : backends) {
        SCOPED_TRACE(name);
        Fd peer = open(this);
        ASSERT_GE(peer.fd, 0);
        ASSERT_TRUE(carrier());
        send_text("line\n\rA\xC4\xFF");  // raw: no translation of line ends or high bytes
        serial::flush_output();
        EXPECT_EQ(read_peer(peer.fd, 9), "line\n\rA\xC4\xFF");
        write_peer(peer.fd, "k\r\x1b[A");
        EXPECT_EQ(receive_bytes(5), "k\r\x1b[A");
        send_text("bye");
        serial::set_dtr(0, false);
        EXPECT_FALSE(carrier());
        EXPECT_EQ(read_peer(peer.fd, 3), "bye");
        EXPECT_TRUE(peer_sees_hangup(peer.fd));
        serial::release(0);
    }
}

TEST_F(SerialTest, CarrierIsLostOnEndOfInputHangUpAndFailedSend) {
    struct Case {
        const char* name;
        std::function<void(Fd&)> act;
    };
    const Case cases[] = {
        {"end of input", [](Fd& peer) { ::shutdown(peer.fd, SHUT_WR); }},
        {"hang-up", [](Fd& peer) { peer.close(); }},
        {"failed send",
         [](Fd& peer) {
             ::shutdown(peer.fd, SHUT_RD);
             send_text("x");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fd peer = pair_line();
        ASSERT_TRUE(carrier());
        c.act(peer);
        EXPECT_TRUE(await_carrier_loss());
        EXPECT_EQ(serial::input_descriptor(), -1);  // a dead line no longer wakes the waits
        serial::release(0);
    }
}

TEST_F(SerialTest, PseudoTerminalHangUpLosesCarrier) {
    Fd master = pty_line();
    ASSERT_TRUE(carrier());
    master.close();
    EXPECT_TRUE(await_carrier_loss());
}

// Every descriptor line is woken by its hang-up, so a wait on it may be long: a ten-minute wait
// that did not wake would time the test out.
TEST_F(SerialTest, AHangUpWakesALongWaitOnEveryDescriptorLine) {
    const std::vector<std::pair<const char*, std::function<Fd(SerialTest*)>>> backends = {
        {"socket pair", [](SerialTest* t) { return t->pair_line(); }},
        {"tcp", [](SerialTest* t) { return t->tcp_line(); }},
        {"unix", [](SerialTest* t) { return t->unix_line(); }},
        {"pty device", [](SerialTest* t) { return t->pty_line(); }},
        {"pty device, clocal", [](SerialTest* t) { return t->pty_line(",clocal"); }},
    };
    for (const auto& [name, open] : backends) {
        SCOPED_TRACE(name);
        Fd peer = open(this);
        ASSERT_GE(peer.fd, 0);
        ASSERT_TRUE(carrier());
        EXPECT_TRUE(serial::wait_sees_changes());
        peer.close();
        platform::wait_for_input(18 * 600);
        EXPECT_FALSE(carrier());
        serial::release(0);
    }
}

// Output the peer has not taken must be tried again soon, and a line without a descriptor can be
// looked at only: waits on them stay short.
TEST_F(SerialTest, QueuedOutputOrNoDescriptorKeepsWaitsShort) {
    Fd peer = pair_line();
    const int tiny = 1;  // the system's least send buffer: a few kilobytes
    ASSERT_EQ(setsockopt(serial::input_descriptor(), SOL_SOCKET, SO_SNDBUF, &tiny, sizeof tiny), 0);
    const std::string data(8000, 'x');  // more than the socket holds, less than the driver's buffer
    send_text(data);
    serial::flush_output();
    EXPECT_FALSE(serial::wait_sees_changes());
    std::string got;
    for (int i = 0; i < 100 && got.size() < data.size(); ++i) {
        serial::flush_output();
        got += testing_support::read_peer_available(peer.fd);
    }
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(serial::wait_sees_changes());
    serial::release(0);
    EXPECT_TRUE(serial::wait_sees_changes());  // no line: nothing to look at

    testing_support::FakeLineState state;
    serial::use_backend(std::make_unique<testing_support::FakeLine>(&state));
    EXPECT_FALSE(serial::wait_sees_changes());
}

TEST_F(SerialTest, DeviceIsRawAndTakesTheSpeedCodes) {
    Fd master = pty_line(",clocal");
    // The test's own view of the device's settings.
    Fd view(::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(view.fd, 0);
    const std::pair<uint8_t, speed_t> codes[] = {{0x43, B300},  {0x83, B1200},  {0xA3, B2400},
                                                 {0xE3, B9600}, {0x03, B19200}, {0x23, B38400}};
    for (const auto& [code, speed] : codes) {
        SCOPED_TRACE(code);
        serial::set_speed(0, code);
        termios t{};
        ASSERT_EQ(tcgetattr(view.fd, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), speed);
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_TRUE(t.c_cflag & CLOCAL);
    }
    // No echo: what the peer types does not come back before what the driver sends.
    write_peer(master.fd, "ab");
    EXPECT_EQ(receive_bytes(2), "ab");
    send_text("z");
    serial::flush_output();
    EXPECT_EQ(read_peer(master.fd, 1), "z");
}

TEST_F(SerialTest, PurgeDropsWhatArrivedAndKeepsWhatComesAfter) {
    Fd peer = pair_line();
    write_peer(peer.fd, "junk");
    serial::purge_input(0);
    EXPECT_FALSE(serial::status(0) & serial::kDataReady);
    write_peer(peer.fd, "k");
    EXPECT_EQ(receive_bytes(1), "k");
}

TEST_F(SerialTest, AScreenOfOutputLeavesInFewWrites) {
    Fd peer = pair_line();
    std::string screen;
    for (int i = 0; i < 2000; ++i) screen.push_back(static_cast<char>(32 + i % 90));
    for (char c : screen) serial::send(0, static_cast<uint8_t>(c));  // byte by byte, as the kit may
    for (int i = 0; i < 100; ++i) serial::status(0);                 // kernel passes in between
    EXPECT_EQ(read_peer(peer.fd, screen.size()), screen);
    EXPECT_LE(serial::stats().writes, 2u);

    const std::string big(20000, 'x');
    send_text(big);
    serial::flush_output();
    EXPECT_EQ(read_peer(peer.fd, big.size()), big);
    EXPECT_LE(serial::stats().writes, 6u);
}

TEST_F(SerialTest, StatusLooksAtTheLineAtMostAboutEveryHalfMillisecond) {
    Fd peer = pair_line();
    serial::status(0);
    const auto before = serial::stats().looks;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100000; ++i) serial::status(0);
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_LE(serial::stats().looks - before, static_cast<unsigned long>(us) / 500 + 1);
    // Input that the wait primitive saw is taken by the very next status call.
    write_peer(peer.fd, "q");
    EXPECT_TRUE(platform::wait_for_input(18 * 60));
    EXPECT_TRUE(serial::status(0) & serial::kDataReady);
    EXPECT_EQ(serial::receive(0), 'q');
}

TEST_F(SerialTest, APeerThatStopsReadingMakesSendsWaitWithoutLoss) {
    Fd peer = pair_line();
    const int fd = peer.fd;
    std::string got;
    std::thread reader([&] {
        char buf[512];
        ssize_t r;
        while ((r = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(r));
    });
    std::string data;
    for (int i = 0; i < (1 << 20); ++i) data.push_back(static_cast<char>(i * 7));
    send_text(data);
    serial::release(0);  // flushes and closes: the reader sees the end
    reader.join();
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
}

TEST_F(SerialTest, AHangUpEndsAWaitingSend) {
    Fd peer = pair_line();
    const int fd = peer.fd;
    std::thread reader([&] {
        char buf[4096];
        size_t total = 0;
        ssize_t r;
        while (total < 65536 && (r = ::read(fd, buf, sizeof buf)) > 0) total += static_cast<size_t>(r);
        ::shutdown(fd, SHUT_RDWR);
    });
    send_text(std::string(4 << 20, 'y'));  // far more than the socket holds: waits, then the peer hangs up
    reader.join();
    EXPECT_FALSE(carrier());
}

// Runs body in a child whose standard input and output are pipes; returns its exit status once
// it ended. The parent's ends of the pipes are given to peer, which may close them (setting -1).
int run_on_stdio(const std::function<int()>& body,
                 const std::function<void(int& to_child, int& from_child)>& peer) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        _exit(body());
    }
    ::close(in[0]);
    ::close(out[1]);
    peer(in[1], out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (in[1] >= 0) ::close(in[1]);
    if (out[0] >= 0) ::close(out[0]);
    return status;
}

void close_fd(int& fd) {
    ::close(fd);
    fd = -1;
}

TEST_F(SerialTest, StdioLineOnPipes) {
    unsetenv("DOOR_LINE");
    // Both ways, then DTR drop closes standard output while the program still runs.
    const int status = run_on_stdio(
        [] {
            if (serial::init(0) != serial::kSignature) return 10;
            send_text("hi");
            if (receive_bytes(3) != "xyz") return 11;
            serial::set_dtr(0, false);
            return await_carrier_loss() ? 0 : 12;  // ends when the peer closes our input
        },
        [](int& to_child, int& from_child) {
            EXPECT_EQ(read_peer(from_child, 2), "hi");
            write_peer(to_child, "xyz");
            EXPECT_TRUE(peer_sees_hangup(from_child));
            close_fd(to_child);
        });
    ASSERT_TRUE(WIFEXITED(status)) << "child killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // A reader that went away: the send fails, carrier is lost, and SIGPIPE does not kill.
    const int status2 = run_on_stdio(
        [] {
            if (serial::init(0) != serial::kSignature) return 10;
            while (carrier()) {
                send_text("x");
                platform::wait_for_input(1);
            }
            return 0;
        },
        [](int&, int& from_child) { close_fd(from_child); });
    ASSERT_TRUE(WIFEXITED(status2)) << "child killed by signal " << WTERMSIG(status2);
    EXPECT_EQ(WEXITSTATUS(status2), 0);
}

TEST_F(SerialTest, StdioTerminalIsRawDuringTheCallAndPutBackAfter) {
    unsetenv("DOOR_LINE");
    Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(master.fd, 0);
    ASSERT_EQ(grantpt(master.fd), 0);
    ASSERT_EQ(unlockpt(master.fd), 0);
    const std::string slave = ptsname(master.fd);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        dup2(fd, 0);
        dup2(fd, 1);
        if (serial::init(0) != serial::kSignature) _exit(10);
        send_text("a\nb");
        if (receive_bytes(1) != "x") _exit(11);  // no line editing: one key arrives alone
        serial::release(0);
        termios t{};
        tcgetattr(0, &t);
        _exit((t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO) ? 0 : 12);
    }
    EXPECT_EQ(read_peer(master.fd, 3), "a\nb");  // no output processing
    write_peer(master.fd, "x");
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
