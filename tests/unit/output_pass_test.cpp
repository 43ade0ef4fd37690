// The kernel passes that output runs: left out while nothing they act on has changed since the
// latest pass, which took no input. Each case changes one thing between two output calls and
// expects the second call's pass to act on it at once, on a caller's line that is a real socket
// (the lines that look on every status call never leave a pass out).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "fake_platform.h"
#include "kit/od_door.h"
#include "kit_fixture.h"
#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/serial.h"
#include "socket_line.h"

namespace {

constexpr uint16_t kAltN = 0x3100;
constexpr uint32_t kStart = 1000;

class OutputPassTest : public testing_support::KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        test_core::start_kit_as_inited();
        od_control.caller_timelimit = 60;
        platform::clock::set(kStart);
        kit::kit.last_minute = kit::kit.last_statup = kStart;
        kit::kit.last_activity = kStart - 100;  // the last key, five seconds ago
    }
    void TearDown() override {
        platform::serial::use_backend(nullptr);
        if (peer_ >= 0) ::close(peer_);
        peer_ = -1;
        KitTest::TearDown();
        kit::reset_for_tests();
    }

    // A remote caller on a socket pair; the door's end is the line.
    void go_remote() {
        std::string error;
        peer_ = test_core::use_socket_line(&error);
        ASSERT_GE(peer_, 0) << error;
        od_control.baud = 38400;
        ASSERT_EQ(kit::fossil_init(), platform::serial::kSignature);
    }

    // Output until its passes are being left out (a step of the coarse clock in between runs one
    // in full, so it may take more than one call).
    void until_passes_are_left_out() {
        for (int i = 0; i < 100 && kit::kit.passes_left_out == 0; ++i) od_disp_str("x");
        ASSERT_GT(kit::kit.passes_left_out, 0) << "output never left a pass out";
    }

    int peer_ = -1;
};

TEST_F(OutputPassTest, WhatChangedBetweenTwoOutputCallsIsActedOnByTheSecond) {
    struct Case {
        const char* name;
        bool remote;
        std::function<void(int peer)> change;
        std::function<void()> check;  // when the call returns
        int errorlevel;               // when it ends the call instead
    };
    const Case cases[] = {
        {"a sysop's key", false, [](int) { platform::console::push_key(kAltN); },
         [] { EXPECT_EQ(od_control.ra_sysop_next, 1); }, -1},
        {"a sysop's key, remote", true, [](int) { platform::console::push_key('k'); },
         [] {
             ASSERT_NE(kit::kit.b_head, kit::kit.b_tail);
             EXPECT_EQ(kit::kit.input_buffer[kit::kit.b_tail], 'k');
         },
         -1},
        {"a minute on the clock", false, [](int) { platform::clock::advance(kit::kTicksPerMinute + 1); },
         [] { EXPECT_EQ(od_control.caller_timelimit, 59); }, -1},
        {"the status line switched off by the door", false, [](int) { od_control.od_status_on = 0; },
         [] { EXPECT_EQ(kit::kit.last_status, 0); }, -1},
        {"the minutes taken away by the door", true, [](int) { od_control.caller_timelimit = 0; }, nullptr,
         3},
        {"an inactivity limit the caller is already past", false, [](int) { od_control.od_inactivity = 1; },
         nullptr, 4},
        {"a caller's character the wait saw arrive", true,
         [](int peer) {
             ASSERT_EQ(::send(peer, "z", 1, 0), 1);
             platform::serial::look_now();
         },
         [] {
             ASSERT_NE(kit::kit.b_head, kit::kit.b_tail);
             EXPECT_EQ(kit::kit.input_buffer[kit::kit.b_tail], 'z');
         },
         -1},
        {"the caller hanging up, seen by the wait", true,
         [](int peer) {
             ::shutdown(peer, SHUT_RDWR);
             platform::serial::look_now();
         },
         nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.remote) go_remote();
        until_passes_are_left_out();
        c.change(peer_);
        const int code = exit_code_of([] { od_disp_str("y"); });
        EXPECT_EQ(code, c.errorlevel);
        if (c.check && code == -1) c.check();
        TearDown();
    }
}

TEST_F(OutputPassTest, AWholePassRunsAtLeastEverySixteenthOutputPass) {
    go_remote();
    until_passes_are_left_out();
    for (int i = 0; i < 200; ++i) {
        od_disp_str("x");
        EXPECT_LT(kit::kit.passes_left_out, 16);
    }
}

TEST(OutputPassSignal, AHangUpSignalEndsTheCallAtTheNextOutput) {
    // A child of its own: a child forked from this process would share its hangup descriptor and
    // wake its watchdog.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::process::set_exit_hook(nullptr);
            platform::clock::use_fake(true);
            od_control.od_disable = DIS_TIMELIMIT;
            kit::kit.inited = 1;
            platform::process::install_signal_handlers();
            for (int i = 0; i < 100 && kit::kit.passes_left_out == 0; ++i) od_disp_str("x");
            if (kit::kit.passes_left_out == 0) std::exit(98);
            std::raise(SIGHUP);
            od_disp_str("y");
            std::exit(99);
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
