// The kit's own messages in the door's hands, the seconds left, the key wait with a time-out, the
// local keyboard's cursor keys in a local log-on, and the door's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "kit/od_door.h"
#include "kit_fixture.h"
#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/console.h"
#include "remote_call_fixture.h"
#include "temp_dir.h"

namespace {

using testing_support::FakeLineState;

// Base tick for the faked clock: a test's times are offsets from it, so 1092 ticks, a full minute,
// means clock value 101092.
constexpr uint32_t kStart = 100000;

// What the door's routines were called with, in order.
std::vector<std::string> calls;

// Fixture for tests that run one pass of the kit at a chosen tick and then look at the exit code,
// the bytes sent and the routines called. It starts as a local call; tests that read the caller's
// line call go_remote() first. SetUp must run before each pass sequence, because a pass moves the
// kit's own time marks.
class KitMessagesTest : public testing_support::LocalCallTest {
  protected:
    KitMessagesTest() : LocalCallTest(2400) {}
    void SetUp() override {
        LocalCallTest::SetUp();
        calls.clear();
        od_control.caller_timelimit = 60;
        od_control.caller_ansi = 1;
        platform::clock::set(kStart);
        // The time marks start on the same tick, so the offset given to pass_at is both the idle
        // time and the part of the minute gone.
        kit::kit.last_activity = kit::kit.last_minute = kit::kit.last_statup = kStart;
    }
    // The offset counts from kStart, not from the previous pass, so successive calls must give
    // rising values. The answer is the exit code if od_kernal ended the door, or -1 if it came
    // back.
    int pass_at(uint32_t ticks) {
        platform::clock::set(kStart + ticks);
        return exit_code_of([] { od_kernal(); });
    }
};

TEST_F(KitMessagesTest, TimeWarningAtTheCursorPlacedOrTheDoorsOwn) {
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas given for it can capture nothing; that is why
        // they record into the namespace-level calls vector.
        void (*routine)(int);
        int8_t row;
        std::string sent;
    } cases[] = {
        {"at the cursor", nullptr, 0, "Warning, only 3 minute(s) remaining today...\n\r\n\r"},
        {"placed on row 23", nullptr, 23,
         "\x1b[23;1H\x1b[KWarning, only 3 minute(s) remaining today...\x1b[7;12H"},
        // The routine draws nothing here; the door's cursor is put back after it all the same.
        {"the door's routine", [](int minutes) { calls.push_back("warning " + std::to_string(minutes)); }, 0,
         "\x1b[7;12H"},
    };
    for (const auto& c : cases) {
        // Every case needs fresh time marks: after the first pass the minute has been counted, and
        // a second pass at tick 1093 would find no new minute and send no warning.
        SetUp();
        FakeLineState* line = go_remote();
        od_control.caller_timelimit = 4;
        od_control.od_time_warning = c.routine;
        od_control.od_msg_row = c.row;
        od_set_cursor(7, 12);
        // Drops what go_remote and od_set_cursor sent, so the comparison below sees only the bytes
        // of the pass.
        line->sent.clear();
        // One tick beyond the 1092 of a minute: the limit falls from 4 to 3, and the warning names
        // the 3 that are left.
        EXPECT_EQ(pass_at(1093), -1) << c.name;
        EXPECT_EQ(line->sent, c.sent) << c.name;
        EXPECT_EQ(od_control.caller_timelimit, 3);
        EXPECT_EQ(calls, c.routine ? std::vector<std::string>{"warning 3"} : std::vector<std::string>{});
        TearDown();
    }
}

TEST_F(KitMessagesTest, PlacedTextTakesItsColourAndPutsTheDoorsBack) {
    FakeLineState* line = go_remote();
    od_control.caller_timelimit = 2;
    od_control.od_msg_row = 24;
    od_control.od_msg_col = 5;
    // 0x0E is bright yellow on black. Coming from 0x07 only brightness and foreground change,
    // hence 1;33; going back must drop the brightness, which takes a reset and so the whole
    // 0;37;40.
    od_control.od_msg_attrib = 0x0E;
    od_set_attrib(0x07);
    od_set_cursor(3, 4);
    line->sent.clear();
    EXPECT_EQ(pass_at(1093), -1);
    EXPECT_EQ(line->sent,
              "\x1b[24;5H\x1b[1;33m\x1b[KWarning, only 1 minute(s) remaining today...\x1b[3;4H\x1b[0;37;40m");
}

TEST_F(KitMessagesTest, TimeUpAndInactivityGoToTheDoorsRoutinesThenEnd) {
    go_remote();
    od_control.od_time_up = [] { calls.push_back("time up"); };
    od_control.caller_timelimit = 0;
    // With no minutes left a single tick is enough. Exit code 3 tells time up from the inactivity
    // end, which gives 4.
    EXPECT_EQ(pass_at(1), 3);
    EXPECT_EQ(calls, std::vector<std::string>{"time up"});
    EXPECT_EQ(line_->sent.find("Sorry"), std::string::npos) << line_->sent;

    // Starts the second half afresh, so that calls holds only the inactivity routines and idle
    // time counts from kStart again.
    SetUp();
    go_remote();
    od_control.od_inactivity_warning = [](int seconds) {
        calls.push_back("idle " + std::to_string(seconds));
    };
    od_control.od_inactivity_end = [] { calls.push_back("sleeping"); };
    // The limit is in seconds: 10 seconds at 18 ticks each are 180 ticks. The first pass below
    // comes at tick 91, with 89 left, and the routine is told 5; the second comes at 181, one past
    // the limit.
    od_control.od_inactivity = 10;
    EXPECT_EQ(pass_at(10 * 18 - 89), -1);  // 90 ticks, five seconds, before the limit
    EXPECT_EQ(pass_at(10 * 18 + 1), 4);
    EXPECT_EQ(calls, (std::vector<std::string>{"idle 5", "sleeping"}));
    // A routine of the door's replaces the kit's text, so neither default message may reach the
    // line.
    EXPECT_EQ(line_->sent.find("Inactivity timeout"), std::string::npos) << line_->sent;
    EXPECT_EQ(line_->sent.find("sleeping"), std::string::npos) << line_->sent;
}

TEST_F(KitMessagesTest, DefaultTextsAreUnchanged) {
    FakeLineState* line = go_remote();
    od_control.od_inactivity = 10;
    EXPECT_EQ(pass_at(10 * 18 - 89), -1);
    EXPECT_EQ(pass_at(10 * 18 + 1), 4);
    EXPECT_NE(line->sent.find("Inactivity timeout in 5 seconds...\n\r\n\r"), std::string::npos) << line->sent;
    EXPECT_NE(line->sent.find("User sleeping at keyboard, inactivity timeout...\n\r\n\r"), std::string::npos);
}

TEST_F(KitMessagesTest, SecondsLeftCountThePartOfTheMinuteGone) {
    const struct {
        int16_t minutes;
        uint32_t ticks;  // since the last minute was counted
        // Whole seconds gone are taken from the minutes left: 546 ticks are 30 seconds, so 600
        // becomes 570, and 1000 ticks are 54 full seconds, so 60 becomes 6. A limit of zero or
        // below gives 0.
        int want;
    } cases[] = {{10, 0, 600}, {10, 546, 570}, {10, 1092, 540}, {1, 1000, 6}, {0, 0, 0}, {-3, 0, 0}};
    for (const auto& c : cases) {
        od_control.caller_timelimit = c.minutes;
        // Only the clock moves and no pass runs, so the minute is not counted off: at 1092 ticks
        // the limit still says 10 and the answer is 540.
        platform::clock::set(kStart + c.ticks);
        EXPECT_EQ(od_seconds_left(), c.want) << c.minutes << " minutes, " << c.ticks << " ticks";
    }
}

TEST_F(KitMessagesTest, KeyWaitEndsWithAKeyOrAfterItsTime) {
    FakeLineState* line = go_remote();
    // Nothing typed: the wait lasts its time on the clock, serving passes, and answers 0.
    const uint64_t before = platform::clock::milliseconds();
    EXPECT_EQ(od_get_key_timeout(1000), 0);
    const uint64_t waited = platform::clock::milliseconds() - before;
    EXPECT_GE(waited, 1000u);
    // The wait may overshoot its time, but by less than 200 milliseconds.
    EXPECT_LT(waited, 1200u);
    EXPECT_EQ(od_get_key_timeout(0), 0);

    line->typed.assign({'k'});
    const uint64_t at = platform::clock::milliseconds();
    EXPECT_EQ(od_get_key_timeout(5000), 'k');
    // A key already waiting is answered at once, without the clock moving at all.
    EXPECT_EQ(platform::clock::milliseconds(), at);
    const std::string left = "\x1b[D";
    line->typed.assign(left.begin(), left.end());
    // The three bytes of the sequence come back as one key, not as an Escape followed by two
    // characters.
    EXPECT_EQ(od_get_key_timeout(5000), OD_KEY_LEFT);
}

TEST_F(KitMessagesTest, LocalLogonCursorKeysReachTheDoor) {
    for (int key : {OD_KEY_LEFT, OD_KEY_RIGHT, OD_KEY_HOME, OD_KEY_END, OD_KEY_PGUP, OD_KEY_PGDN,
                    OD_KEY_INSERT, OD_KEY_DELETE}) {
        platform::console::push_key(static_cast<uint16_t>(key));
        EXPECT_EQ(od_get_key_code(0), key) << std::hex << key;
    }
    // Up and down stay the sysop's time keys.
    platform::console::push_key(0x4800);
    // The key is used up by the kit: the door gets 0, and the limit goes from 60 to 61, then back
    // to 60 with the down key.
    EXPECT_EQ(od_get_key_code(0), 0);
    EXPECT_EQ(od_control.caller_timelimit, 61);
    platform::console::push_key(0x5000);
    EXPECT_EQ(od_get_key_code(0), 0);
    EXPECT_EQ(od_control.caller_timelimit, 60);
}

TEST_F(KitMessagesTest, RemoteCallSysopsCursorKeysStayOutOfTheDoor) {
    go_remote();
    // The same key as in the local log-on, but with a caller on the line the door must get 0 for
    // it.
    platform::console::push_key(static_cast<uint16_t>(OD_KEY_LEFT));
    EXPECT_EQ(od_get_key_code(0), 0);
}

class DoorLogTest : public KitMessagesTest {
  protected:
    std::string path(const char* name) { return (dir_.path() / name).string(); }
    // Read in binary so that line ends are compared as written. A file that cannot be opened gives
    // an empty string.
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    test_core::TempDir dir_{"zm-log"};
};

TEST_F(DoorLogTest, LinesCarryTimeNodeCallerAndLevel) {
    std::strcpy(od_control.user_name, "Ann Smith");
    od_control.od_rbbs_node = 2;
    const std::string file = path("door.log");
    ASSERT_EQ(od_log_open(file.c_str()), 1);
    od_log_write(OD_LOG_INFO, "wrote %d line", 1);
    // The carriage return, the line feed and the Escape must each become a question mark, so one
    // call writes one line and carries no terminal codes into the log.
    od_log_write(OD_LOG_ERROR, "a line\r\nwith\x1b[2J codes");
    od_log_write(OD_LOG_WARNING, "w");
    od_log_write(OD_LOG_DEBUG, "d");
    // Levels are padded to five characters, so INFO has two spaces after it and ERROR one. The 19
    // characters in the shorter patterns are the date, a space and the time. The match covers the
    // whole file, so an extra line fails it.
    const std::regex want(
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d node 2 Ann Smith INFO  wrote 1 line\n"
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d node 2 Ann Smith ERROR a line\\?\\?with\\?\\[2J codes\n"
        ".{19} node 2 Ann Smith WARN  w\n"
        ".{19} node 2 Ann Smith DEBUG d\n");
    EXPECT_TRUE(std::regex_match(read(file), want)) << read(file);
}

TEST_F(DoorLogTest, DoorLogSettingIsUsedWithoutAnOpen) {
    const std::string file = path("env.log");
    ::setenv("DOOR_LOG", file.c_str(), 1);
    od_log_write(OD_LOG_INFO, "from the setting");
    ::unsetenv("DOOR_LOG");
    // No name or node is set in this test, and the line then carries a dash for the caller and
    // node 1.
    EXPECT_NE(read(file).find(" node 1 - INFO  from the setting\n"), std::string::npos) << read(file);
}

TEST_F(DoorLogTest, FailureIsSaidOnceAndTheDoorGoesOn) {
    // Two ways to fail: a file in a directory that does not exist, and a path that is itself a
    // directory.
    for (const std::string& bad : {path("no/such/dir.log"), dir_.path().string()}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(od_log_open(bad.c_str()), 0) << bad;
        od_log_write(OD_LOG_INFO, "one");
        od_log_write(OD_LOG_INFO, "two");
        const std::string said = testing::internal::GetCapturedStderr();
        // One line end for three calls: the failed open reports, and the two writes after it stay
        // silent.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("door log \"" + bad + "\""), std::string::npos) << said;
    }
    // No setting and no path: no log, nothing said.
    testing::internal::CaptureStderr();
    // This part needs DOOR_LOG to be unset in the environment the tests run in.
    EXPECT_EQ(od_log_open(nullptr), 0);
    od_log_write(OD_LOG_INFO, "nowhere");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
