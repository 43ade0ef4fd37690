/*
 * Drives both ends of a serial line in a test: some helpers poll, read and write the peer's file
 * descriptor, the others ask the driver on port 0 for its status and bytes. The fixture resets the
 * platform before each test and releases the port after it, and a test calls open_line before it
 * uses the driver side. Waits with a deadline check it between short steps, so a silent line ends
 * in a short result or false.
 */
#include "line_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "kit_fixture.h"
#include "platform/line_config.h"
#include "platform/process.h"
#include "platform/serial.h"
#include "platform/test_reset.h"
#include "platform/wait.h"

namespace testing_support {
namespace {

using std::chrono::steady_clock;
// Safety limit of every wait: far above what a working line needs.
constexpr auto kLimit = std::chrono::seconds(5);

}  // namespace

void LineTest::SetUp() {
    platform::reset_for_tests();
    test_core::catch_exits();
}

void LineTest::TearDown() {
    platform::serial::release(0);
    unsetenv("DOOR_LINE");
    platform::serial::set_fallback_line("");
    test_core::let_exits_end();
}

void LineTest::open_line(const std::string& setting) {
    setenv("DOOR_LINE", setting.c_str(), 1);
    // A failed ASSERT returns from this helper only; the test body runs on unless it checks for a
    // fatal failure itself.
    ASSERT_EQ(platform::serial::init(0), platform::serial::kSignature);
}

std::string read_peer(int fd, size_t n) {
    std::string got;
    const auto until = steady_clock::now() + kLimit;
    char buf[4096];
    while (got.size() < n && steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        // Asks for no more than is still missing, so bytes past n stay in fd for the next read:
        // with 5000 wanted, a full first read takes 4096 and the next at most 904.
        const ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - got.size()));
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
    }
    return got;
}

std::string read_peer_available(int fd) {
    std::string got;
    char buf[4096];
    int timeout = 2000;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeout) <= 0) break;
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
        timeout = 50;  // the rest of a burst already on its way
    }
    return got;
}

void write_peer(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t r = ::write(fd, text.data() + done, text.size() - done);
        ASSERT_GT(r, 0) << "peer write failed";
        done += static_cast<size_t>(r);
    }
}

std::string receive_bytes(size_t n) {
    std::string got;
    const auto until = steady_clock::now() + kLimit;
    while (got.size() < n && steady_clock::now() < until) {
        const uint16_t s = platform::serial::status(0);
        // Data is tested before the carrier, so bytes that came in ahead of a hang-up are still
        // returned.
        if (s & platform::serial::kDataReady) {
            got.push_back(static_cast<char>(platform::serial::receive(0)));
            continue;
        }
        if (!(s & platform::serial::kCarrierDetect)) break;
        platform::wait_for_input(1);
    }
    return got;
}

bool await_carrier_loss() {
    const auto until = steady_clock::now() + kLimit;
    while (steady_clock::now() < until) {
        const uint16_t s = platform::serial::status(0);
        if (!(s & platform::serial::kCarrierDetect)) return true;
        if (s & platform::serial::kDataReady) {
            // The byte is dropped, so a test that wants what is still waiting calls receive_bytes
            // first.
            platform::serial::receive(0);
            continue;
        }
        platform::wait_for_input(1);
    }
    return false;
}

bool peer_sees_hangup(int fd) {
    const auto until = steady_clock::now() + kLimit;
    char buf[256];
    while (steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t r = ::read(fd, buf, sizeof buf);
        // A read error counts as a hang-up too: Linux gives EIO on a pty master once the other
        // side is closed.
        if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) return true;
    }
    return false;
}

}  // namespace testing_support
