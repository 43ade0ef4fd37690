// The kernel pass: the guard, carrier, inactivity, minutes, the sysop's key table, the caller's
// characters and the time limit.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "kit/od_door.h"
#include "kit_fixture.h"
#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/serial.h"
#include "platform/wait.h"
#include "remote_call_fixture.h"
#include "socket_line.h"

namespace {

using testing_support::FakeLineState;
using testing_support::LocalCallTest;

// Local keys are 16-bit codes with the scan code above and the character below. Alt, function and
// cursor keys have 0 below, so they reach the input buffer as a zero when nothing else takes them,
// while Escape carries 0x1B.
constexpr uint16_t kAltH = 0x2300, kAltD = 0x2000, kAltJ = 0x2400, kAltC = 0x2E00, kAltN = 0x3100,
                   kAltL = 0x2600, kF9 = 0x4300, kF1 = 0x3B00, kAltK = 0x2500, kUp = 0x4800, kDown = 0x5000,
                   kEscape = 0x011B, kF2 = 0x3C00, kLeft = 0x4B00;
// Times in these tests count from this tick and not from 0, so a timer that forgot to subtract its
// stamp would show.
constexpr uint32_t kStart = 1000;

const char kSleeping[] = "User sleeping at keyboard, inactivity timeout...\n\r\n\r";
const char kWarning[] = "Inactivity timeout in 5 seconds...\n\r\n\r";
const char kTimeUp[] = "Sorry, you have used up your time for today...\n\r\n\r";

std::string minutes_warning(int minutes) {
    return "Warning, only " + std::to_string(minutes) + " minute(s) remaining today...\n\r\n\r";
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class KernelTest : public LocalCallTest {
  protected:
    KernelTest() : LocalCallTest(2400) {}
    void SetUp() override {
        LocalCallTest::SetUp();  // the sysop's keys (kAltH and the rest) as od_init gives them
        od_control.caller_timelimit = 60;
        od_control.user_security = 100;
        platform::clock::set(kStart);
        kit::kit.last_activity = kit::kit.last_minute = kit::kit.last_statup = kStart;
    }

    // One pass with the clock at kStart + ticks.
    int pass_at(uint32_t ticks) {
        platform::clock::set(kStart + ticks);
        return exit_code_of([] { od_kernal(); });
    }

    // Leaves the clock where it is, so only the key and whatever was already due can have an
    // effect.
    int key_pass(uint16_t key) {
        platform::console::push_key(key);
        return exit_code_of([] { od_kernal(); });
    }

    std::string pending() {
        std::string s;
        while (kit::kit.b_head != kit::kit.b_tail) s += static_cast<char>(kit::get_char());
        return s;
    }
};

TEST_F(KernelTest, GuardMakesANestedPassReturnAtOnce) {
    od_control.caller_timelimit = 0;  // would end the door in a full pass
    platform::console::push_key('a');
    kit::kit.kernal_active = 1;
    EXPECT_EQ(exit_code_of([] { od_kernal(); }), -1);
    EXPECT_NE(platform::conio::bioskey(1), 0);  // the key was not taken
    kit::kit.kernal_active = 0;
    EXPECT_EQ(exit_code_of([] { od_kernal(); }), 3);
}

TEST_F(KernelTest, LostCarrierEndsWithErrorlevelOneWithoutHangingUp) {
    go_remote();
    EXPECT_EQ(pass_at(1), -1);
    line_->carrier = false;
    EXPECT_EQ(pass_at(2), 1);
    EXPECT_TRUE(line_->dtr);
}

// A send to a caller who reads nothing waits; meanwhile the kernel keeps watching the call. Each
// case is something that comes up during the wait and ends the door from inside it.
TEST_F(KernelTest, ASendThatWaitsKeepsWatchingTheCall) {
    struct Case {
        const char* name;
        std::function<void(FakeLineState*)> during;  // at every try that finds no room
        int errorlevel;
        bool hung_up;
    };
    const Case cases[] = {
        {"the sysop's hang-up key", [](FakeLineState*) { platform::console::push_key(kAltH); }, 2, true},
        {"the minutes run out", [](FakeLineState*) { od_control.caller_timelimit = 0; }, 3, false},
        {"no byte taken for the inactivity limit, the caller typing all along",
         [](FakeLineState* l) {
             // Stalled tries can repeat within one tick, so the static remembers the last one and
             // adds a single key per tick. The typing keeps the inactivity time-out away; the
             // errorlevel is therefore 1, as for a lost carrier, and not 4.
             static uint32_t typed_at = 0;  // a key a tick
             if (platform::clock::ticks() != typed_at) l->typed.push_back('x');
             typed_at = platform::clock::ticks();
         },
         1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop runs the fixture's steps itself, in addition to the framework's own calls, so
        // each case starts fresh. SetUp therefore has to bear running twice in a row, and so does
        // TearDown.
        SetUp();
        FakeLineState* l = go_remote();
        l->stalled = true;
        bool once = false;
        l->on_stall = [&] {
            // The key and the minutes are events that happen once. Only the typing caller, the
            // case with errorlevel 1, must act at each stalled try.
            if (c.errorlevel != 1 && once) return;
            once = true;
            c.during(l);
        };
        EXPECT_EQ(exit_code_of([] { od_disp_str("to a caller who reads nothing"); }), c.errorlevel);
        EXPECT_EQ(l->dtr, !c.hung_up);
        // The line never had room, so no part of the text, and no farewell either, may have gone
        // out.
        EXPECT_EQ(l->sent, "");
        TearDown();
    }
}

TEST_F(KernelTest, ASendInsideAPassDoesNotWait) {
    FakeLineState* l = go_remote();
    l->stalled = true;
    platform::console::push_key(kAltH);
    kit::kit.kernal_active = 1;  // the pass's own message, say
    EXPECT_EQ(exit_code_of([] { od_disp_str("a warning"); }), -1);
    kit::kit.kernal_active = 0;
    l->stalled = false;
    EXPECT_EQ(exit_code_of([] { od_kernal(); }), 2);
}

TEST_F(KernelTest, CarrierIsNotWatchedWhenDisabledOrLocal) {
    go_remote();
    line_->carrier = false;
    od_control.od_disable = DIS_CARRIER;
    EXPECT_EQ(pass_at(1), -1);
    od_control.od_disable = 0;
    od_control.baud = 0;
    line_->typed.assign({'q'});
    EXPECT_EQ(pass_at(2), -1);
    EXPECT_EQ(line_->typed.size(), 1u);  // local mode reads no caller characters
    EXPECT_EQ(key_pass('z'), -1);        // local keys still work
    EXPECT_EQ(pending(), "z");
}

TEST(KernelSignal, TerminationSignalEndsAsCarrierLossEvenWithCarrierUnwatched) {
    // A child of its own: a child forked from this process would share its hangup descriptor and
    // wake its watchdog.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::process::set_exit_hook(nullptr);
            od_control.od_disable = DIS_CARRIER | DIS_TIMELIMIT;
            platform::process::install_signal_handlers();
            std::raise(SIGTERM);
            od_kernal();
            std::exit(99);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(KernelTest, InactivityWarnsAfter3510TicksAndEndsAfter3600) {
    go_remote();
    od_control.od_disable = DIS_TIMELIMIT;
    EXPECT_EQ(pass_at(3510), -1);
    EXPECT_EQ(line_->sent, "");
    EXPECT_EQ(pass_at(3511), -1);
    EXPECT_EQ(line_->sent, kWarning);
    EXPECT_EQ(pass_at(3600), -1);
    EXPECT_EQ(line_->sent, kWarning);  // shown once per idle stretch
    EXPECT_EQ(pass_at(3601), 4);
    EXPECT_EQ(line_->sent, std::string(kWarning) + kSleeping);
    EXPECT_FALSE(line_->dtr);
}

TEST_F(KernelTest, AKeyFromEitherSideCancelsTheWarningAndRearmsIt) {
    go_remote();
    od_control.od_disable = DIS_TIMELIMIT;
    EXPECT_EQ(pass_at(3520), -1);
    line_->typed.assign({'k'});  // the caller answers the warning
    EXPECT_EQ(pass_at(3550), -1);
    EXPECT_EQ(pass_at(3601), -1);
    platform::console::push_key('s');  // then the sysop
    EXPECT_EQ(pass_at(3550 + 3000), -1);
    EXPECT_EQ(pass_at(3550 + 3000 + 3511), -1);
    EXPECT_EQ(count_of(line_->sent, kWarning), 2);
    EXPECT_EQ(pass_at(3550 + 3000 + 3601), 4);
}

TEST_F(KernelTest, InactivityLimitsAtTheEdges) {
    struct Case {
        int16_t seconds;
        uint32_t quiet_until;  // last tick without a time-out (0: never ends)
    };
    for (const Case& c : {Case{0, 0}, Case{1820, 32760}, Case{2000, 36000}, Case{5000, 90000}}) {
        SCOPED_TRACE(c.seconds);
        kit::reset_for_tests();
        SetUp();
        od_control.od_inactivity = c.seconds;
        od_control.od_disable = DIS_TIMELIMIT;
        EXPECT_EQ(pass_at(1), -1);
        if (c.quiet_until == 0) {
            EXPECT_EQ(pass_at(2000000), -1);
            continue;
        }
        EXPECT_EQ(pass_at(c.quiet_until), -1);
        EXPECT_EQ(pass_at(c.quiet_until + 1), 4);
    }
}

// An idle wait that every event wakes lasts until the first timer of the pass is due, at most
// the platform's bound; one that is not, and one inside a pass, lasts a tick.
TEST_F(KernelTest, AnIdleWaitLastsUntilTheFirstTimerIsDue) {
    struct Case {
        const char* name;
        bool woken_by_events;
        std::function<void()> set_up;
        uint32_t ticks;
    };
    constexpr uint32_t kNow = 10000;  // the stamps below are this long ago or less
    const Case cases[] = {
        {"nothing due soon: the bound", true, [] {}, platform::kLongestEventWait},
        {"the status line's refresh", true, [] { kit::kit.last_statup = kNow - 95; }, 6},
        {"the minute", true, [] { kit::kit.last_minute = kNow - 1090; }, 3},
        {"the inactivity warning", true, [] { kit::kit.last_activity = kNow - 3508; }, 3},
        {"the time-out once warned", true,
         [] {
             kit::kit.last_activity = kNow - 3597;
             kit::kit.warned = 1;
         },
         4},
        {"the time-out with the watch off: the minute", true,
         [] {
             od_control.od_inactivity = 0;
             kit::kit.last_activity = kNow - 3597;
             kit::kit.last_statup = kNow - 95;
         },
         6},
        {"a wait some event would not wake", false, [] {}, 1},
        {"inside a pass", true, [] { kit::kit.kernal_active = 1; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::reset_for_tests();
        SetUp();
        platform::fake_waits_see_every_event(c.woken_by_events);
        platform::clock::set(kNow);
        kit::kit.last_activity = kit::kit.last_minute = kit::kit.last_statup = kNow;
        c.set_up();
        kit::kernel_idle();
        EXPECT_EQ(platform::clock::ticks(), kNow + c.ticks);
    }
}

// A key wait gives the clock up a tick at a time, or in waits that end at the first timer due,
// so the timers end it at their exact ticks.
TEST_F(KernelTest, WaitingForAKeyLetsTheTimersFireOnTheirTick) {
    struct Case {
        int16_t inactivity, minutes;
        uint8_t disable;
        int errorlevel;
        uint32_t at;
        std::string shown;
    };
    const Case cases[] = {
        {200, 60, DIS_TIMELIMIT, 4, 3601, std::string(kWarning) + kSleeping},
        {0, 1, 0, 3, 1093, minutes_warning(0) + kTimeUp},
    };
    for (const bool long_waits : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.errorlevel << (long_waits ? ", long waits" : ""));
            kit::reset_for_tests();
            SetUp();
            platform::fake_waits_see_every_event(long_waits);
            go_remote();
            od_control.od_inactivity = c.inactivity;
            od_control.caller_timelimit = c.minutes;
            od_control.od_disable = c.disable;
            EXPECT_EQ(exit_code_of([] { od_get_key(1); }), c.errorlevel);
            EXPECT_EQ(platform::clock::ticks(), kStart + c.at);
            EXPECT_EQ(line_->sent, c.shown);
        }
    }
}

// A minute is 18.2 * 60 = 1092 ticks and is taken once more than that has passed, hence at 1093.
TEST_F(KernelTest, AMinuteIs1092TicksAndOnlyOneIsTakenPerPass) {
    EXPECT_EQ(pass_at(1092), -1);
    EXPECT_EQ(od_control.caller_timelimit, 60);
    EXPECT_EQ(pass_at(1093), -1);
    EXPECT_EQ(od_control.caller_timelimit, 59);
    // The jump below is far beyond the 3600-tick limit and would otherwise end the door as
    // inactive.
    od_control.od_inactivity = 0;
    // 50000 ticks are more than 45 minutes, yet the single pass takes off just one.
    EXPECT_EQ(pass_at(1093 + 50000), -1);
    EXPECT_EQ(od_control.caller_timelimit, 58);
}

TEST_F(KernelTest, TimeWarningsAtThreeTwoOneAndZeroThenTimeUp) {
    go_remote();
    od_control.od_inactivity = 0;
    od_control.caller_timelimit = 4;
    std::string expected;
    for (int left = 3; left >= 1; --left) {
        EXPECT_EQ(pass_at(1093 * (4 - left)), -1);
        expected += minutes_warning(left);
        EXPECT_EQ(line_->sent, expected);
    }
    EXPECT_EQ(pass_at(1093 * 4), 3);
    EXPECT_EQ(line_->sent, expected + minutes_warning(0) + kTimeUp);
    EXPECT_TRUE(line_->dtr);
}

TEST_F(KernelTest, WithTheTimeLimitOffMinutesCountDownSilently) {
    go_remote();
    od_control.od_inactivity = 0;
    od_control.od_disable = DIS_TIMELIMIT;
    od_control.caller_timelimit = 1;
    EXPECT_EQ(pass_at(1093), -1);
    EXPECT_EQ(pass_at(2 * 1093), -1);
    EXPECT_EQ(od_control.caller_timelimit, -1);
    EXPECT_EQ(line_->sent, "");
}

TEST_F(KernelTest, NoTimeLeftAtTheStartEndsAtTheFirstPass) {
    go_remote();
    od_control.caller_timelimit = 0;
    EXPECT_EQ(pass_at(0), 3);
    EXPECT_EQ(line_->sent, kTimeUp);
}

TEST_F(KernelTest, KeysThatEndTheDoor) {
    struct Case {
        uint16_t key;
        int errorlevel;
        bool hung_up;
        uint16_t security;
    };
    for (const Case& c : {Case{kAltH, 2, true, 100}, Case{kAltL, 2, true, 0}, Case{kAltD, 5, false, 100}}) {
        SCOPED_TRACE(c.key);
        kit::reset_for_tests();
        SetUp();
        go_remote();
        EXPECT_EQ(key_pass(c.key), c.errorlevel);
        EXPECT_EQ(line_->dtr, !c.hung_up);
        EXPECT_EQ(od_control.user_security, c.security);
        EXPECT_EQ(line_->sent, "");
    }
}

TEST_F(KernelTest, TogglesTimeKeysAndTheirFallThrough) {
    struct Case {
        uint16_t key;
        int16_t minutes_before, minutes_after;
        int8_t sysop_next_after, keyboard_after;
        std::string stored;  // what reaches the input buffer
    };
    const std::string zero(1, '\0');
    const Case cases[] = {
        {kAltN, 60, 60, 1, 1, ""},     {kAltK, 60, 60, 0, 0, ""},   {kUp, 60, 61, 0, 1, ""},
        {kUp, 1440, 1440, 0, 1, zero}, {kDown, 60, 59, 0, 1, ""},   {kDown, 0, 0, 0, 1, zero},
        {kLeft, 60, 60, 0, 1, zero},   {0x1E61, 60, 60, 0, 1, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        kit::reset_for_tests();
        SetUp();
        od_control.od_disable = DIS_TIMELIMIT;  // 0 minutes must not end the door here
        od_control.caller_timelimit = c.minutes_before;
        EXPECT_EQ(key_pass(c.key), -1);
        EXPECT_EQ(od_control.caller_timelimit, c.minutes_after);
        EXPECT_EQ(od_control.ra_sysop_next, c.sysop_next_after);
        EXPECT_EQ(od_control.od_user_keyboard_on, c.keyboard_after);
        EXPECT_EQ(kit::kit.sysop_key, c.stored.empty() ? 0 : 1);
        EXPECT_EQ(pending(), c.stored);
    }
}

TEST_F(KernelTest, SecondToggleSwitchesBack) {
    EXPECT_EQ(key_pass(kAltN), -1);
    EXPECT_EQ(key_pass(kAltN), -1);
    EXPECT_EQ(od_control.ra_sysop_next, 0);
    EXPECT_EQ(key_pass(kAltK), -1);
    EXPECT_EQ(key_pass(kAltK), -1);
    EXPECT_EQ(od_control.od_user_keyboard_on, 1);
}

TEST_F(KernelTest, TakingTheLastMinuteAwayEndsTheDoorInTheSamePass) {
    go_remote();
    od_control.caller_timelimit = 1;
    EXPECT_EQ(key_pass(kDown), 3);
    EXPECT_EQ(line_->sent, kTimeUp);
}

// Order in the key table decides: a sysop key that can act wins over a hot key with the same code,
// and the hot keys are tried before the key becomes input.
TEST_F(KernelTest, HotKeysAreNotInputAndCatchFallingThroughKeys) {
    od_control.od_num_keys = 2;
    od_control.od_hot_key[0] = static_cast<int16_t>(kF2);
    od_control.od_hot_key[1] = static_cast<int16_t>(kUp);
    od_control.od_hot_key[2] = 'b';  // beyond od_num_keys: not a hot key
    EXPECT_EQ(key_pass(kF2), -1);
    EXPECT_EQ(od_control.od_last_hot, static_cast<int16_t>(kF2));
    EXPECT_EQ(key_pass(kUp), -1);  // more time is the earlier row
    EXPECT_EQ(od_control.caller_timelimit, 61);
    od_control.caller_timelimit = 1440;
    EXPECT_EQ(key_pass(kUp), -1);  // at the most minutes it falls through to the hot keys
    EXPECT_EQ(od_control.od_last_hot, static_cast<int16_t>(kUp));
    EXPECT_EQ(key_pass('b'), -1);
    EXPECT_EQ(pending(), "b");
}

TEST_F(KernelTest, EscapeEndsChatOnlyWhileChatRuns) {
    kit::kit.in_chat = 1;
    EXPECT_EQ(key_pass(kEscape), -1);
    EXPECT_EQ(kit::kit.in_chat, 0);
    EXPECT_EQ(pending(), "");
    EXPECT_EQ(key_pass(kEscape), -1);
    EXPECT_EQ(pending(), "\x1b");
    // The same byte from the caller is plain input, also during chat.
    go_remote();
    kit::kit.in_chat = 1;
    line_->typed.assign({27});
    EXPECT_EQ(pass_at(1), -1);
    EXPECT_EQ(pending(), "");   // held: it might start a cursor key's sequence
    EXPECT_EQ(pass_at(3), -1);  // nothing followed within the pause: a lone ESC
    EXPECT_EQ(kit::kit.in_chat, 1);
    EXPECT_EQ(pending(), "\x1b");
}

TEST_F(KernelTest, ChatKeyDuringChatEndsIt) {
    kit::kit.in_chat = 1;
    EXPECT_EQ(key_pass(kAltC), -1);
    EXPECT_EQ(kit::kit.in_chat, 0);
    EXPECT_EQ(pending(), "");
}

// The callback captures nothing, so it leaves what it saw in these. The value -1 would show that
// it was never called.
int8_t guard_in_chat = -1, flag_in_chat = -1;

TEST_F(KernelTest, EnteringChatLowersTheGuardAndRaisesItAfter) {
    guard_in_chat = flag_in_chat = -1;
    od_control.od_cbefore_chat = [] {
        guard_in_chat = kit::kit.kernal_active;
        flag_in_chat = kit::kit.in_chat;
        kit::kit.in_chat = 0;  // ends chat at once
    };
    EXPECT_EQ(key_pass(kAltC), -1);
    EXPECT_EQ(guard_in_chat, 0);
    EXPECT_EQ(flag_in_chat, 1);
    EXPECT_EQ(kit::kit.kernal_active, 0);  // the pass ended normally
    EXPECT_EQ(kit::kit.in_chat, 0);
}

TEST_F(KernelTest, HelpKeysWorkOnlyInTheirStateAndOtherwiseAreInput) {
    EXPECT_EQ(key_pass(kF1), -1);  // status line shown: leaving help is input
    EXPECT_EQ(pending(), std::string(1, '\0'));
    EXPECT_EQ(key_pass(kF9), -1);
    EXPECT_EQ(od_control.od_status_on, 0);
    EXPECT_EQ(kit::kit.help_line, 1);
    EXPECT_EQ(key_pass(kF9), -1);  // help shown: the help key is input
    EXPECT_EQ(pending(), std::string(1, '\0'));
    EXPECT_EQ(key_pass(kF1), -1);
    EXPECT_EQ(od_control.od_status_on, 1);
    EXPECT_EQ(kit::kit.help_line, 0);
    EXPECT_EQ(kit::kit.last_status, 1);
}

TEST_F(KernelTest, OneLocalKeyPerPass) {
    platform::console::push_key('1');
    platform::console::push_key('2');
    EXPECT_EQ(pass_at(1), -1);
    EXPECT_EQ(pending(), "1");
    EXPECT_EQ(pass_at(2), -1);
    EXPECT_EQ(pending(), "2");
}

TEST_F(KernelTest, CallerBurstIsTakenInOnePassUpToTheRingsCapacity) {
    go_remote();
    for (int i = 0; i < 70; ++i) line_->typed.push_back(static_cast<uint8_t>('0' + i % 10));
    EXPECT_EQ(pass_at(5), -1);
    EXPECT_TRUE(line_->typed.empty());  // the excess is read and lost
    EXPECT_EQ(kit::kit.last_activity, kStart + 5);
    EXPECT_EQ(kit::kit.sysop_key, 0);
    const std::string got = pending();
    ASSERT_EQ(got.size(), 63u);
    EXPECT_EQ(got.substr(0, 12), "012345678901");
}

TEST_F(KernelTest, KeyboardOffDropsTheCallersCharactersButNotTheSysops) {
    go_remote();
    od_control.od_user_keyboard_on = 0;
    kit::kit.sysop_key = 1;
    line_->typed.assign({'c', 'd'});
    EXPECT_EQ(pass_at(7), -1);
    EXPECT_TRUE(line_->typed.empty());
    EXPECT_EQ(kit::kit.sysop_key, 0);
    EXPECT_EQ(kit::kit.last_activity, kStart + 7);
    EXPECT_EQ(key_pass('s'), -1);
    EXPECT_EQ(pending(), "s");
}

// The shell callbacks capture nothing, so they reach the record of calls and the line through
// these two. Each entry holds the text sent so far, which fixes the order of calls and texts
// together.
std::vector<std::string> shell_calls;
FakeLineState* shell_line = nullptr;

TEST_F(KernelTest, ShellWithoutInterpreterRunsItsStepsInOrder) {
    go_remote();
    unsetenv("COMSPEC");
    shell_calls.clear();
    od_control.od_before_shell = "\n\rPlease wait a moment...\n\r";
    od_control.od_after_shell = "\n\r...Thanks for waiting\n\r\n\r";
    shell_line = line_;
    od_control.od_cbefore_shell = [] { shell_calls.push_back("before:" + shell_line->sent); };
    od_control.od_cafter_shell = [] { shell_calls.push_back("after:" + shell_line->sent); };
    kit::add_to_buffer('x');
    line_->typed.assign({'y'});

    EXPECT_EQ(key_pass(kAltJ), -1);
    const std::string texts = "\n\rPlease wait a moment...\n\r\n\r...Thanks for waiting\n\r\n\r";
    EXPECT_EQ(shell_calls, (std::vector<std::string>{"before:", "after:" + texts}));
    EXPECT_EQ(line_->sent, texts);
    EXPECT_EQ(pending(), "");  // typed before the shell: discarded from the ring and the driver
    EXPECT_TRUE(line_->typed.empty());
    EXPECT_GE(line_->purges, 1);
    EXPECT_EQ(kit::kit.last_activity, kStart);  // the shell key stays the last activity
}

TEST_F(KernelTest, ShellPutsTheScreenWindowAttributeAndCursorBack) {
    unsetenv("COMSPEC");
    od_control.od_before_shell = od_control.od_after_shell = nullptr;  // no text moves the cursor
    platform::conio::window(1, 1, 80, 23);
    platform::conio::textattr(0x1E);
    platform::conio::gotoxy(3, 4);
    platform::conio::cputs("door");
    kit::status_create();
    kit::kit.last_status = 1;
    const uint16_t door_cell = platform::console::cell(3, 4);
    const uint16_t status_cell = platform::console::cell(1, 25);
    ASSERT_EQ(door_cell & 0xFF, 'd');

    EXPECT_EQ(key_pass(kAltJ), -1);
    EXPECT_EQ(platform::console::cell(3, 4), door_cell);
    EXPECT_EQ(platform::console::cell(1, 25), status_cell);
    platform::conio::text_info info;
    platform::conio::gettextinfo(&info);
    EXPECT_EQ(info.wintop, 1);
    EXPECT_EQ(info.winbottom, 23);
    EXPECT_EQ(info.attribute, 0x1E);
    EXPECT_EQ(info.curx, 7);
    EXPECT_EQ(info.cury, 4);
}

TEST_F(KernelTest, SysopKeysNeverComeFromTheCaller) {
    go_remote();
    line_->typed.assign({0x00, 0x23, 'H', 0x1B});
    kit::kit.in_chat = 1;
    EXPECT_EQ(pass_at(1), -1);
    EXPECT_EQ(pass_at(3), -1);
    EXPECT_EQ(kit::kit.in_chat, 1);
    EXPECT_TRUE(line_->dtr);
    EXPECT_EQ(pending(), std::string("\0\x23H\x1b", 4));
    // The caller's cursor keys are never the sysop's: up and down are the sysop's more-time and
    // less-time keys, and the caller's arrives as an input key only.
    const int16_t minutes = od_control.caller_timelimit;
    line_->typed.assign({0x1B, '[', 'A', 0x1B, 'O', 'B'});
    EXPECT_EQ(pass_at(4), -1);
    EXPECT_EQ(od_control.caller_timelimit, minutes);
    EXPECT_EQ(kit::get_char(), OD_KEY_UP);
    EXPECT_EQ(kit::get_char(), OD_KEY_DOWN);
    EXPECT_EQ(kit::get_char(), 0);
}

// The rest of a cursor key that came while the door was off the processor, its clock past the
// ESC's pause, is read before the ESC is let go: the driver's throttle would not look at the line
// again within the same moment, so the pass looks at it afresh first. An ESC with nothing after
// it is still the key ESC once the pause is over.
TEST_F(KernelTest, TheLineIsReadAgainBeforeAHeldEscIsLetGo) {
    std::string error;
    const int caller = test_core::use_socket_line(&error);
    ASSERT_GE(caller, 0) << error;
    od_control.baud = 38400;
    kit::fossil_init();
    const uint32_t past_the_pause = (kit::input::CallerKeys::kPauseMs * 3) / 55 + 1;  // ticks
    uint32_t at = 10;
    for (const bool rest_comes : {true, false}) {
        ASSERT_EQ(::write(caller, "\x1b", 1), 1);
        platform::serial::look_now();  // as the idle wait does when input arrives
        EXPECT_EQ(pass_at(at), -1);
        EXPECT_TRUE(kit::kit.caller_keys.holding()) << rest_comes;
        if (rest_comes) {
            ASSERT_EQ(::write(caller, "[A", 2), 2);
        }
        at += past_the_pause;
        EXPECT_EQ(pass_at(at), -1);
        EXPECT_EQ(kit::get_char(), rest_comes ? OD_KEY_UP : 0x1B) << rest_comes;
        EXPECT_EQ(kit::get_char(), 0) << rest_comes;
        EXPECT_FALSE(kit::kit.caller_keys.holding()) << rest_comes;
    }
    ::close(caller);
}

}  // namespace
