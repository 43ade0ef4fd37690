// Kit start-up and shutdown: od_init's start values, local screen and driver calls; od_exit's
// callback, rewrite, hang-up, screen and exit code.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "kit/od_door.h"
#include "kit_globals.h"
#include "node_dir.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/console.h"

using testing_support::lines;
using testing_support::split_lines;

namespace {

// A door.sys in its short layout: local when port is 0.
std::string short_door_sys(const char* port, const char* speed, const char* ansi = "GR") {
    // Line three is the speed, line four the minutes left and line five the graphics mode. The
    // tests that rewrite the file rely on the 30: with five minutes added it must come back as 35.
    return lines({"JOHN DOE", port, speed, "30", ansi});
}

// Reads one row back from the screen cells, keeping the low byte of each, which is the character,
// and dropping the rest. Columns count from 1 and the result has 80 characters, blanks included,
// so an empty row equals 80 spaces.
std::string screen_row(int row) {
    std::string text;
    for (int col = 1; col <= 80; ++col) text += static_cast<char>(platform::console::cell(col, row) & 0xFF);
    return text;
}

class Startup : public testing_support::NodeDirTest {
  protected:
    // A result of -1 means od_init came back to its caller; another value is the code the program
    // would have ended with. That is why the tests assert -1 before they go on.
    int init() {
        return exit_code_of([] { od_init(); });
    }
    int exit_with(int errorlevel, char hangup) {
        return exit_code_of([&] { od_exit(errorlevel, hangup); });
    }
};

// Kept outside the fixture because the kit's callback is a plain function without arguments. It is
// not reset between tests, so a test that counts calls sets it to 0 first.
int before_exit_calls;
void add_five_minutes() {
    ++before_exit_calls;
    od_control.caller_timelimit = static_cast<int16_t>(od_control.caller_timelimit + 5);
}

TEST_F(Startup, StartValuesOverwriteWhatTheDoorSetAndKeepWhatItMaySet) {
    write("door.sys", short_door_sys("0", "0"));
    auto& c = od_control;
    // These values differ from the start values, so an overwrite shows: 5 becomes 200 and the key
    // count 3 becomes 0. The first hot key and the exit callback must survive, even though the
    // count beside the hot keys is cleared.
    c.od_inactivity = 5;
    c.od_status_on = 0;
    c.od_clear_on_exit = 0;
    c.caller_ansi = 1;
    c.od_num_keys = 3;
    c.od_hot_key[0] = 0x3B00;
    c.od_before_exit = add_five_minutes;
    c.od_chat_color1 = 1;
    ASSERT_EQ(init(), -1);
    EXPECT_EQ(kit::kit.inited, 1);
    EXPECT_EQ(c.od_list_title_col, 15);
    EXPECT_EQ(c.od_list_name_col, 14);
    EXPECT_EQ(c.od_list_size_col, 13);
    EXPECT_EQ(c.od_list_comment_col, 3);
    EXPECT_EQ(c.od_list_offline_col, 12);
    EXPECT_EQ(c.caller_ansi, 1);  // the drop file's GR after the start value 0
    EXPECT_EQ(c.od_user_keyboard_on, 1);
    EXPECT_EQ(c.user_attribute, 6);
    EXPECT_EQ(c.od_page_len, 15);
    EXPECT_EQ(c.user_screen_length, 23);
    const uint16_t keys[] = {c.key_hangup,      c.key_drop2bbs, c.key_dosshell, c.key_chat,
                             c.key_sysopnext,   c.key_lockout,  c.key_help,     c.key_nohelp,
                             c.key_keyboardoff, c.key_moretime, c.key_lesstime};
    // Paired by index with the array above, so both need the same order, and the loop's 11 must
    // match their length.
    const uint16_t expected_keys[] = {0x2300, 0x2000, 0x2400, 0x2E00, 0x3100, 0x2600,
                                      0x4300, 0x3B00, 0x2500, 0x4800, 0x5000};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(keys[i], expected_keys[i]) << "key " << i;
    EXPECT_EQ(c.od_status_on, 1);
    EXPECT_EQ(c.od_okaytopage, 1);
    EXPECT_EQ(c.od_pagestartmin, 480);
    EXPECT_EQ(c.od_pageendmin, 1320);
    EXPECT_EQ(c.od_inactivity, 200);
    EXPECT_EQ(c.od_clear_on_exit, 1);
    EXPECT_EQ(c.od_chat_color1, 12);
    EXPECT_EQ(c.od_chat_color2, 15);
    EXPECT_EQ(c.od_num_keys, 0);
    EXPECT_EQ(c.od_hot_key[0], 0x3B00);
    EXPECT_EQ(c.od_before_exit, &add_five_minutes);
    EXPECT_STREQ(c.od_before_shell, "\n\rPlease wait a moment...\n\r");
    EXPECT_STREQ(c.od_after_shell, "\n\r...Thanks for waiting\n\r\n\r");
    EXPECT_STREQ(c.od_before_chat, "\n\rSysop breaking in for chat...\n\r\n\r");
    EXPECT_STREQ(c.od_after_chat, "\n\rChat mode ended...\n\r\n\r");
    ASSERT_NE(c.od_help_text, nullptr);
    EXPECT_EQ(std::strlen(c.od_help_text), 80u);
    EXPECT_EQ(std::string(c.od_help_text).substr(0, 12), "  Alt: [C]ha");

    // 7 is not the start value, so a second start-up that ran in full would put 200 back and fail
    // the check below.
    c.od_inactivity = 7;
    ASSERT_EQ(init(), -1);  // a second call changes nothing
    EXPECT_EQ(c.od_inactivity, 7);
}

TEST_F(Startup, LocalScreenTicksAndWindow) {
    write("door.sys", short_door_sys("0", "0"));
    // A fixed tick count lets the three time stamps be compared exactly. The coloured text written
    // next gives od_init something to clear and an attribute to set back to 7.
    platform::clock::set(1234);
    platform::conio::textattr(0x1F);
    platform::conio::cputs("old screen");
    ASSERT_EQ(init(), -1);
    EXPECT_EQ(kit::kit.last_activity, 1234u);
    EXPECT_EQ(kit::kit.last_minute, 1234u);
    EXPECT_EQ(kit::kit.last_statup, 1234u);
    platform::conio::text_info info{};
    platform::conio::gettextinfo(&info);
    EXPECT_EQ(info.winleft, 1);
    EXPECT_EQ(info.wintop, 1);
    EXPECT_EQ(info.winright, 80);
    EXPECT_EQ(info.winbottom, 23);
    EXPECT_EQ(info.attribute, 7);
    EXPECT_EQ(platform::conio::wherex(), 1);
    EXPECT_EQ(platform::conio::wherey(), 1);
    EXPECT_EQ(screen_row(1), std::string(80, ' '));
    // The window ends at row 23, which keeps rows 24 and 25 out of the door's output. The rows are
    // joined because text in either one is enough.
    EXPECT_NE(screen_row(24) + screen_row(25), std::string(160, ' '));  // the status line
}

TEST_F(Startup, FirstUseStartsTheKit) {
    write("door.sys", short_door_sys("0", "0"));
    // No od_init comes first: the output call itself has to read the drop file and set the start
    // values.
    ASSERT_EQ(exit_code_of([] { od_clr_scr(); }), -1);
    EXPECT_EQ(kit::kit.inited, 1);
    EXPECT_EQ(od_control.od_info_type, INFO_DOOR_SYS_SHORT);
    EXPECT_EQ(od_control.od_inactivity, 200);
}

TEST_F(Startup, DriverSpeedCalls) {
    struct Case {
        const char* speed;
        unsigned set;  // 0: no set-speed call
    } cases[] = {{"300", 300}, {"2400", 2400}, {"19200", 19200}, {"38400", 38400},
                 {"57600", 0}, {"115200", 0},  {"1000", 0}};
    for (const auto& c : cases) {
        // Each round needs a fresh start, because od_init does nothing once the kit is started and
        // the line would keep the speed of the round before.
        test_core::start_fake_platform();
        auto* line = testing_support::install_fake_line();
        write("door.sys", short_door_sys("1", c.speed));
        ASSERT_EQ(init(), -1) << c.speed;
        EXPECT_EQ(line->speed, c.set) << c.speed;
        // Speeds without a set-speed call must still reach the caller, so this is checked for
        // 57600 and 1000 as well.
        EXPECT_NE(line->sent.find("\x1b["), std::string::npos) << c.speed;  // attribute 7 to an ANSI caller
    }
}

TEST_F(Startup, DisabledDropFileUsesTheDoorsPort) {
    auto* line = testing_support::install_fake_line();
    write("door.sys", short_door_sys("0", "0"));
    // Set before od_init, which then has to leave the file unread. The file says local and speed
    // 0, so a line speed of 2400 can come only from the door's own baud field.
    od_control.od_disable = DIS_DROPFILE;
    od_control.baud = 2400;
    ASSERT_EQ(init(), -1);
    EXPECT_EQ(od_control.od_info_type, INFO_NONE);
    EXPECT_EQ(line->speed, 2400u);
    EXPECT_EQ(exit_with(0, 0), 0);
    EXPECT_EQ(read("door.sys"), short_door_sys("0", "0"));
}

TEST_F(Startup, LocalLogOnMakesNoDriverCall) {
    auto* line = testing_support::install_fake_line();
    write("door.sys", short_door_sys("0", "0"));
    ASSERT_EQ(init(), -1);
    EXPECT_EQ(od_control.baud, 0);
    od_disp_str("hello");
    // A hang-up is asked for here, yet DTR must stay up and the driver registers at zero, since a
    // local log-on has no line to drop.
    EXPECT_EQ(exit_with(2, 1), 2);
    EXPECT_EQ(kit::kit.regs.ah, 0);
    EXPECT_EQ(kit::kit.regs.ax, 0);
    EXPECT_TRUE(line->dtr);
    EXPECT_EQ(line->sent, "");
}

TEST_F(Startup, CriticalErrorsShowLocallyOnly) {
    struct Case {
        const char* name;  // nullptr: no drop file
        // The second case stops after three lines, too few for the layout, and names port 1, so
        // silence on the line is not just the result of a local log-on.
        std::string content;
        const char* text;
    } cases[] = {
        {nullptr, "", "Critical Error [Brevannic]: Door caller information file missing."},
        {"door.sys", lines({"JOHN DOE", "1", "2400"}),
         "Critical Error [Brevannic]: Invalid door caller information file"},
    };
    for (const auto& c : cases) {
        clear();
        test_core::start_fake_platform();
        auto* line = testing_support::install_fake_line();
        if (c.name) write(c.name, c.content);
        ::testing::internal::CaptureStderr();
        // 0 rather than -1: od_init ended the program itself instead of returning to the door.
        EXPECT_EQ(init(), 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string(c.text) + "\n\n");
        EXPECT_EQ(screen_row(1).substr(0, std::strlen(c.text)), c.text);
        EXPECT_EQ(line->sent, "");
        EXPECT_EQ(line->writes, 0);
    }
}

TEST_F(Startup, ExitRunsTheCallbackAndRewritesTheDropFile) {
    write("door.sys", short_door_sys("2", "9600"));
    testing_support::install_fake_line();
    od_control.od_before_exit = add_five_minutes;
    before_exit_calls = 0;
    ASSERT_EQ(init(), -1);
    EXPECT_EQ(exit_with(3, 0), 3);
    EXPECT_EQ(before_exit_calls, 1);
    // The callback has to run before the file is written: 30 minutes plus 5 gives 35, and the
    // other four lines stay as they were.
    EXPECT_EQ(read("door.sys"), lines({"JOHN DOE", "2", "9600", "35", "GR"}));
}

TEST_F(Startup, ExitHangsUpOnlyWhenAsked) {
    for (char hangup : {0, 1}) {
        test_core::start_fake_platform();
        auto* line = testing_support::install_fake_line();
        write("door.sys", short_door_sys("2", "9600"));
        ASSERT_EQ(init(), -1);
        EXPECT_EQ(exit_with(4, hangup), 4);
        // DTR still up means the caller was kept, so the expected value is the opposite of the
        // argument.
        EXPECT_EQ(line->dtr, !hangup) << int(hangup);
    }
}

TEST_F(Startup, ExitRestoresTheWindowAndClearsWhenAsked) {
    for (int8_t clear_on_exit : {1, 0}) {
        test_core::start_fake_platform();
        write("door.sys", short_door_sys("0", "0"));
        ASSERT_EQ(init(), -1);
        platform::conio::textattr(0x1E);
        platform::conio::cputs("last screen");
        // Set after od_init, which would overwrite an earlier value with 1. The window and
        // attribute 7 are restored in both rounds; just the text depends on this flag.
        od_control.od_clear_on_exit = clear_on_exit;
        EXPECT_EQ(exit_with(0, 0), 0);
        platform::conio::text_info info{};
        platform::conio::gettextinfo(&info);
        EXPECT_EQ(info.wintop, 1);
        EXPECT_EQ(info.winbottom, 25);
        EXPECT_EQ(info.attribute, 7);
        EXPECT_EQ(screen_row(1).substr(0, 11), clear_on_exit ? std::string(11, ' ') : "last screen");
    }
}

TEST_F(Startup, ExitWritesNothingForReadOnlyLayoutsOrBeforeStartUp) {
    // Without a start-up there is no drop file to write back, but the errorlevel must still come
    // through.
    EXPECT_EQ(exit_with(1, 0), 1);  // before od_init
    EXPECT_EQ(files(), std::vector<std::string>{});

    std::vector<std::string> dorinfo = {"B", "S", "Y", "COM0", "0", "0", "J", "D", "T", "1", "10", "30"};
    write("DORINFO1.DEF", lines(dorinfo));
    ASSERT_EQ(init(), -1);
    EXPECT_EQ(exit_with(5, 0), 5);
    EXPECT_EQ(files(), std::vector<std::string>{"DORINFO1.DEF"});
    EXPECT_EQ(read("DORINFO1.DEF"), lines(dorinfo));
}

TEST_F(Startup, ExitKeepsItsErrorlevelWhenTheRewriteFails) {
    write("node/door.sys", short_door_sys("0", "0"));
    std::strcpy(od_control.info_path, "node");
    ASSERT_EQ(init(), -1);
    // The directory goes away between start and exit, so the drop file was read but cannot be
    // written back. The exit code must still be 4, and the directory must not be made again.
    std::filesystem::remove_all(path("node"));
    EXPECT_EQ(exit_with(4, 1), 4);
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// A report of a file not written back belongs to the call that failed: shown as that call ends,
// and gone with the kit's state, so a later start (the next test in this process) reports nothing.
TEST_F(Startup, ARewriteReportEndsWithTheKitsState) {
    for (bool reset : {false, true}) {
        test_core::start_fake_platform();
        write("door.sys", short_door_sys("0", "0"));
        ASSERT_EQ(init(), -1);
        errno = ENOSPC;
        kit::rewrite_failed("EXITINFO.BBS");
        if (reset) {
            // The reset also forgets that the kit was started, so od_init has to run again before
            // the exit below.
            kit::reset_for_tests();
            ASSERT_EQ(init(), -1);
        }
        // Capture starts after the failure was reported, so text found in it was printed by
        // od_exit.
        testing::internal::CaptureStderr();
        EXPECT_EQ(exit_with(2, 0), 2);
        const std::string err = testing::internal::GetCapturedStderr();
        // The report must be present without a reset and absent with one; comparing with !reset
        // checks both.
        EXPECT_EQ(err.find("EXITINFO.BBS: could not be written back") != std::string::npos, !reset)
            << "reset " << reset << ": " << err;
    }
}

}  // namespace
