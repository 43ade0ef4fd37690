// The wait primitive and the pauses: the fake clock moves instead of sleeping; the real waits
// wake on input and on signals, and end once their time has passed.
#include "platform/wait.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "line_peer.h"
#include "platform/clock.h"
#include "platform/serial.h"

namespace clk = platform::clock;
namespace serial = platform::serial;
using testing_support::LineTest;
using testing_support::write_peer;

namespace {

TEST(WaitFake, TheFakeClockMovesInsteadOfSleeping) {
    clk::use_fake(true);
    clk::set(1000);
    EXPECT_TRUE(platform::wait_for_input(40));
    EXPECT_EQ(clk::ticks(), 1040u);
    platform::pause_seconds(2);
    EXPECT_EQ(clk::ticks(), 1076u);  // 2 seconds are 36.4 ticks
    platform::sleep_until_tick(1100);
    EXPECT_GT(clk::ticks(), 1100u);
    platform::sleep_until_tick(900);  // already passed: the clock stays
    EXPECT_EQ(clk::ticks(), 1101u);
    clk::use_fake(false);
}

class Wait : public LineTest {};

TEST_F(Wait, ReturnsAtOnceForInputAlreadyBufferedOrArriving) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    open_line("fd:" + std::to_string(sv[1]));
    serial::status(0);
    // A ten-minute wait that would time the test out if it did not wake.
    write_peer(sv[0], "ab");
    EXPECT_TRUE(platform::wait_for_input(18 * 600));
    EXPECT_TRUE(serial::status(0) & serial::kDataReady);
    EXPECT_EQ(serial::receive(0), 'a');
    EXPECT_TRUE(serial::input_buffered());
    EXPECT_TRUE(platform::wait_for_input(18 * 600));
    EXPECT_EQ(serial::receive(0), 'b');
    ::close(sv[0]);
}

// The brief look before a wait: input already there, input that arrives from another thread while
// it looks (the look is long enough that it must see it), none (it ends by itself), and a hang-up.
TEST_F(Wait, TheBriefLookSeesAnAnswerAndEndsWithoutOne) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    open_line("fd:" + std::to_string(sv[1]));
    serial::status(0);
    EXPECT_FALSE(platform::await_input_briefly(50));
    write_peer(sv[0], "x");
    EXPECT_TRUE(platform::await_input_briefly(50));
    EXPECT_TRUE(serial::status(0) & serial::kDataReady);
    EXPECT_EQ(serial::receive(0), 'x');
    std::atomic<bool> looking{false};
    std::thread answer([&] {
        while (!looking.load()) std::this_thread::yield();
        write_peer(sv[0], "y");
    });
    looking.store(true);
    // Ten minutes: the answer comes long before.
    EXPECT_TRUE(platform::await_input_briefly(600 * 1000 * 1000));
    answer.join();
    EXPECT_TRUE(serial::status(0) & serial::kDataReady);
    EXPECT_EQ(serial::receive(0), 'y');
    // A caller who hangs up ends the look at once too: the kit sees the carrier gone.
    ::close(sv[0]);
    EXPECT_TRUE(platform::await_input_briefly(600 * 1000 * 1000));
    EXPECT_FALSE(serial::status(0) & serial::kCarrierDetect);
}

// The tests' scripted lines bring input as the fake clock moves: there the look is left out at
// once, input or none, so that both scans of a list wait alike.
TEST_F(Wait, TheBriefLookIsLeftOutUnderTheFakeClock) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    open_line("fd:" + std::to_string(sv[1]));
    write_peer(sv[0], "z");
    clk::use_fake(true);
    EXPECT_FALSE(platform::await_input_briefly(600 * 1000 * 1000));
    clk::use_fake(false);
    ::close(sv[0]);
}

TEST_F(Wait, EndsWhenItsTimeHasPassed) {
    EXPECT_FALSE(platform::wait_for_input(1));
    const uint32_t deadline = clk::ticks() + 2;
    platform::sleep_until_tick(deadline);
    EXPECT_GT(static_cast<int32_t>(clk::ticks() - deadline), 0);
}

void on_signal(int) {}

TEST_F(Wait, ASignalWakesIt) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;  // no SA_RESTART
    struct sigaction old {};
    sigaction(SIGUSR1, &sa, &old);
    std::atomic<bool> woke{false};
    const pthread_t waiter = pthread_self();
    std::thread kicker([&] {
        while (!woke) {
            pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_TRUE(platform::wait_for_input(18 * 600));  // a signal: the caller looks at once
    woke = true;
    kicker.join();
    sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
