// Exit code and exit functions, hangup signals and their watchdog, the shell without a terminal.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/console.h"

namespace process = platform::process;

namespace {

void note_a() {
    std::fputs("a;", stderr);
}
void note_b() {
    std::fputs("b;", stderr);
}
void nested_exit() {
    std::fputs("c;", stderr);
    process::exit(300);
}

TEST(ProcessExitDeathTest, RunsExitFunctionsOnceLastFirstWithLowEightBits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        std::function<void()> run;
        int code;
        const char* stderr_text;
    } cases[] = {
        {"exit",
         [] {
             process::at_exit(note_a);
             process::at_exit(note_b);
             process::at_exit(note_a);  // already registered: still runs once
             process::exit(-1);
         },
         255, "^b;a;$"},
        {"nested exit from an exit function",
         [] {
             process::at_exit(note_a);
             process::at_exit(nested_exit);
             process::exit(5);
         },
         300 & 0xFF, "^c;a;$"},
        {"std::exit",
         [] {
             process::at_exit(note_a);
             std::exit(9);
         },
         9, "^a;$"},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(c.code), c.stderr_text) << c.name;
}

TEST(ProcessExit, HookRunsInsteadOfEnding) {
    struct Ended {
        int code;
    };
    static int ran = 0;
    process::at_exit([] { ++ran; });
    process::set_exit_hook([](int code) { throw Ended{code}; });
    int code = -1;
    try {
        process::exit(256 + 3);
    } catch (const Ended& e) {
        code = e.code;
    }
    process::set_exit_hook(nullptr);
    EXPECT_EQ(code, 259);
    EXPECT_EQ(ran, 0);
}

// In a child process: a hangup signal sets the flag, interrupts a blocking read on the main
// thread, and leaves the hangup descriptor readable. Exit code 0 when all holds.
int signal_child(int sig) {
    process::install_signal_handlers();
    if (process::hangup_requested()) return 10;
    int fds[2];
    if (::pipe(fds) != 0) return 11;
    std::atomic<bool> returned{false};
    const pthread_t main_thread = ::pthread_self();
    std::thread sender([&] {
        // Repeat until the read has returned, in case the first signal lands before it blocks.
        for (int i = 0; i < 500 && !returned; ++i) {
            ::pthread_kill(main_thread, sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!returned) {
            const ssize_t n = ::write(fds[1], "x", 1);  // unblock a read the signal did not end
            static_cast<void>(n);
        }
    });
    char c;
    const ssize_t n = ::read(fds[0], &c, 1);
    const int err = errno;
    returned = true;
    sender.join();
    if (n != -1 || err != EINTR) return 12;
    if (!process::hangup_requested()) return 13;
    pollfd p{process::hangup_descriptor(), POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return 14;
    return 0;
}

TEST(SignalsDeathTest, HangupSignalsSetTheFlagAndWakeBlockedCalls) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int sig : {SIGHUP, SIGTERM, SIGINT})
        EXPECT_EXIT(::_exit(signal_child(sig)), ::testing::ExitedWithCode(0), "") << strsignal(sig);
}

// A signal that arrives before a wait starts is still seen by a poll on the hangup descriptor.
int early_signal_child() {
    process::install_signal_handlers();
    std::raise(SIGTERM);
    pollfd p{process::hangup_descriptor(), POLLIN, 0};
    return ::poll(&p, 1, 10000) == 1 && process::hangup_requested() ? 0 : 1;
}

// Writing to a pipe nobody reads fails with EPIPE instead of killing the process.
int broken_pipe_child() {
    process::install_signal_handlers();
    int fds[2];
    if (::pipe(fds) != 0) return 2;
    ::close(fds[0]);
    const ssize_t n = ::write(fds[1], "x", 1);
    return n == -1 && errno == EPIPE && !process::hangup_requested() ? 0 : 1;
}

TEST(SignalsDeathTest, SignalBeforeTheWaitIsSeenByPoll) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(::_exit(early_signal_child()), ::testing::ExitedWithCode(0), "");
}

TEST(SignalsDeathTest, BrokenPipeDoesNotKill) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(::_exit(broken_pipe_child()), ::testing::ExitedWithCode(0), "");
}

void note_restored() {
    std::fputs("restored;", stderr);
}

[[noreturn]] void ignore_hangup_child() {
    process::install_signal_handlers();
    process::at_exit(note_restored);
    std::raise(SIGHUP);
    for (;;) ::pause();
}

void blocks_for_ever() {
    std::fputs("stuck;", stderr);
    for (;;) ::pause();
}

[[noreturn]] void stuck_exit_function_child() {
    process::install_signal_handlers();
    process::at_exit(blocks_for_ever);
    std::raise(SIGTERM);
    for (;;) ::pause();
}

TEST(SignalsDeathTest, WatchdogEndsTheDoorEvenWhenAnExitFunctionHangs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stuck_exit_function_child(), ::testing::ExitedWithCode(1), "^stuck;$");
}

TEST(SignalsDeathTest, WatchdogEndsADoorThatNeverLooks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ignore_hangup_child(), ::testing::ExitedWithCode(1), "^restored;$");
}

TEST(Shell, NothingRunsWithoutATerminal) {
    platform::console::reset_for_tests();
    ASSERT_FALSE(platform::console::has_terminal());
    EXPECT_FALSE(process::run_shell("/bin/true"));
    EXPECT_FALSE(process::run_shell(""));
}

}  // namespace
