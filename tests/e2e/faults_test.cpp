// The door under faults: the caller hangs up at every kind of moment, the BBS ends the door with
// a signal, the drop-file directory cannot be written, settings cannot be used, and the caller
// sends every byte there is. Each ends through the kit's shutdown with its errorlevel, the drop
// file whole and the sysop's terminal as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "e2e_harness.h"

namespace testing_support {
namespace {

constexpr Timeout kEndsWithin = 5s;

// A short-layout door.sys with LF line ends and a line of the BBS's own after the five of the
// layout: the rewritten file has every line as the BBS wrote it, each ended with CR LF.
const std::vector<std::string> kDoorSys = {"john doe", "1", "38400", "30", "G", "; the BBS's own"};
const std::string kRewritten = crlf_lines(kDoorSys);

std::string matching_lines(int count, const char* tag) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += std::string(tag) + std::to_string(i) + ".ZIP  a file for the tests\r\n";
        out += "OTHER" + std::to_string(i) + ".ZIP  not this one\r\n";
    }
    return out;
}

// A node with the drop file, two boards (a few matches of ZMTEST, and many) and the lists.
void set_up_door(const Node& node) {
    node.write_lf_lines("door.sys", kDoorSys);
    node.write("LISTS/FEW.TXT", matching_lines(15, "ZMTEST"));
    node.write("LISTS/MANY.TXT", matching_lines(3000, "ZMMANY"));
    node.write("LISTS/NONE.TXT", "NOTHING.ZIP  nothing to find here\r\n");
    node.write_config({{"Few Files BBS", "555-0101", "Springfield, IL", "LISTS\\FEW.TXT"},
                       {"Many Files BBS", "555-0102", "Chicago, IL", "LISTS\\MANY.TXT"}});
}

bool at_menu(Session& s) {
    return s.wait_for_text(Side::Caller, "Begin search");
}

bool in_search_box(Session& s) {
    return at_menu(s) && s.send("S") && s.wait_for_text(Side::Caller, "ENTER SEARCH STRING");
}

struct Moment {
    const char* name;
    std::function<bool(Session&)> reach;  // brings the door to the moment
};

std::ostream& operator<<(std::ostream& os, const Moment& m) {
    return os << m.name;
}

// A moment, on a socket pair or on a pseudo-terminal (where hanging up closes its master).
class CallerHangsUp : public ::testing::TestWithParam<std::tuple<Moment, Line>> {};

TEST_P(CallerHangsUp, EndsWithErrorlevelOneAndTheDropFileWritten) {
    const auto& [moment, line] = GetParam();
    Node node;
    set_up_door(node);
    SessionOptions o;
    o.line = line;
    Session s(node, o);
    ASSERT_TRUE(moment.reach(s)) << s.screen_dump(Side::Caller) << s.stderr_text();
    s.hang_up();
    EXPECT_EQ(s.wait_exit(kEndsWithin), 1);
    EXPECT_EQ(node.read("door.sys"), kRewritten);
    EXPECT_TRUE(s.console_restored());
    EXPECT_NE(::kill(-s.pid(), 0), 0) << "a process of the door is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CallerHangsUp,
    ::testing::Combine(
        ::testing::Values(Moment{"at_the_menu", at_menu}, Moment{"in_the_search_box", in_search_box},
                          Moment{"at_a_page_prompt",
                                 [](Session& s) {
                                     return in_search_box(s) && s.send("zmtest\r") &&
                                            s.wait_for_text(Side::Caller, "PRESS Q TO QUIT OR ANY OTHER KEY");
                                 }},
                          Moment{"at_the_end_of_a_list",
                                 [](Session& s) {
                                     return in_search_box(s) && s.send("zmtest13\r") &&
                                            s.wait_for_text(Side::Caller, "Press any key to continue");
                                 }},
                          Moment{"in_the_chooser",
                                 [](Session& s) {
                                     return at_menu(s) && s.send("C") &&
                                            s.wait_for_text(Side::Caller, "ESC = Done");
                                 }},
                          Moment{"in_chat",
                                 [](Session& s) {
                                     return at_menu(s) && s.send_keys(keys::alt('c')) &&
                                            s.wait_for_text(Side::Caller, "Sysop breaking in for chat");
                                 }},
                          Moment{"in_help",
                                 [](Session& s) {
                                     return at_menu(s) && s.send("H") &&
                                            s.wait_for_text(Side::Caller, "PRESS ANY KEY TO RETURN");
                                 }}),
        ::testing::Values(Line::Socket, Line::Pty)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Line::Pty ? "_on_a_pty" : "");
    });

// A list far longer than any scan could finish while the test runs: real lines, then a terabyte
// of hole (a sparse file, read as NUL bytes, takes no room on the disk).
void write_endless_list(const Node& node, const char* name) {
    node.write(name, matching_lines(100, "NOTHING"));
    std::filesystem::resize_file(node.path(name), 1ULL << 40);
}

TEST(CallerHangsUpMidScan, OfAListTooLongToFinish) {
    Node node;
    set_up_door(node);
    write_endless_list(node, "LISTS/ENDLESS.TXT");
    node.write_config({{"Endless BBS", "555-0103", "Nowhere, NV", "LISTS\\ENDLESS.TXT"}});
    Session s(node);
    ASSERT_TRUE(in_search_box(s));
    ASSERT_TRUE(s.send("zmtest\r"));
    ASSERT_TRUE(s.wait_for_bytes("LOOKING... S=STOP"));
    s.hang_up();
    EXPECT_EQ(s.wait_exit(kEndsWithin), 1);
    EXPECT_EQ(node.read("door.sys"), kRewritten);
    EXPECT_TRUE(s.console_restored());
}

TEST(CallerHangsUpWhileOutputIsBlocked, BecauseTheCallerStoppedReading) {
    Node node;
    set_up_door(node);
    SessionOptions o;
    o.line_send_buffer = 4096;  // the door's output backs up after a few kilobytes
    Session s(node, o);
    ASSERT_TRUE(in_search_box(s));
    s.stop_reading();
    // Thousands of matches, and every page prompt answered without reading the page: the output
    // backs up until the door has to wait for the line.
    ASSERT_TRUE(s.send("zmmany\r"));
    bool blocked = false;
    for (int i = 0; i < 100 && !blocked; ++i) {
        blocked = s.wait_for_blocked_output(Timeout(100));
        if (!blocked) {
            ASSERT_TRUE(s.send(" "));
        }
    }
    ASSERT_TRUE(blocked) << s.unread_caller_bytes();
    EXPECT_EQ(s.peek_unread_caller_bytes().find("SEARCH COMPLETED"), std::string::npos)
        << "the search went out whole: the door did not have to wait";
    EXPECT_TRUE(s.running());
    s.hang_up();
    EXPECT_EQ(s.wait_exit(kEndsWithin), 1);
    EXPECT_EQ(node.read("door.sys"), kRewritten);
    EXPECT_TRUE(s.console_restored());
}

// The sysop's view of the door's window (rows 1 to 23: not the status line, whose clock moves).
std::string window_text(const Screen& screen) {
    std::string out;
    for (int row = 1; row <= 23; ++row) out += screen.row_text(row) + "\n";
    return out;
}

// The caller has stopped reading; `key` is typed until the door is stuck in a send: the line
// holds all it can take, and a key that would change the screen (as the sysop sees it) does not.
bool stuck_in_a_send(Session& s, std::string_view key) {
    s.stop_reading();
    for (int i = 0; i < 400; ++i) {
        std::string before;
        s.wait_for_screen(Side::Sysop, [&](const Screen& sc) {
            before = window_text(sc);
            return true;
        });
        if (!s.send(key)) return false;
        const bool moved = s.wait_for_screen(
            Side::Sysop, [&](const Screen& sc) { return window_text(sc) != before; }, 400ms);
        if (!moved && s.wait_for_blocked_output(Timeout(0)) && s.running()) return true;
    }
    return false;
}

struct StuckMoment {
    const char* name;
    std::function<bool(Session&)> reach;  // brings the door to a send that waits
};

const StuckMoment kStuckAtTheMenu{"at_the_menu",
                                  [](Session& s) { return at_menu(s) && stuck_in_a_send(s, ">"); }};
const StuckMoment kStuckMidSearch{"mid_search", [](Session& s) {
                                      return in_search_box(s) && s.send("zmmany\r") &&
                                             stuck_in_a_send(s, " ") &&
                                             s.screen_dump(Side::Sysop).find("ZMMANY") != std::string::npos;
                                  }};

struct StuckEnd {
    const char* name;
    std::string faketime;
    int minutes;     // the caller's minutes in door.sys
    int errorlevel;  // and the minutes door.sys gets back, -1 for any
    int minutes_back;
    Timeout within;  // from the moment the send waits
    std::function<void(Session&)> act;
};

std::ostream& operator<<(std::ostream& os, const StuckMoment& m) {
    return os << m.name;
}

std::ostream& operator<<(std::ostream& os, const StuckEnd& e) {
    return os << e.name;
}

// The caller keeps typing (so the call is never idle) but reads nothing, until the door ends.
void keeps_typing_until_the_end(Session& s) {
    for (int i = 0; i < 60 && s.running(); ++i) {
        s.send(">");
        s.wait_for_screen(
            Side::Caller, [&](const Screen&) { return !s.running(); }, 200ms);
    }
}

class StuckSend : public ::testing::TestWithParam<std::tuple<StuckMoment, StuckEnd>> {};

// A caller who stops reading leaves the door waiting in a send; it keeps watching the call all
// the same, and whatever ends the call then ends it at once, through the kit's shutdown.
TEST_P(StuckSend, EndsTheCallThroughTheShutdown) {
    const auto& [moment, end] = GetParam();
    if (!end.faketime.empty() && faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
    Node node;
    set_up_door(node);
    std::vector<std::string> door_sys = kDoorSys;
    door_sys[3] = std::to_string(end.minutes);
    node.write_lf_lines("door.sys", door_sys);
    SessionOptions o;
    o.line_send_buffer = 4096;
    o.faketime = end.faketime;
    Session s(node, o);
    ASSERT_TRUE(moment.reach(s)) << s.screen_dump(Side::Sysop) << s.stderr_text();
    end.act(s);
    EXPECT_EQ(s.wait_exit(end.within), end.errorlevel) << s.screen_dump(Side::Sysop);
    std::vector<std::string> back = door_sys;
    const std::vector<std::string> lines = node.lines("door.sys");
    ASSERT_EQ(lines.size(), back.size());
    back[3] = end.minutes_back >= 0 ? std::to_string(end.minutes_back) : lines[3];
    EXPECT_EQ(node.read("door.sys"), crlf_lines(back));
    EXPECT_TRUE(s.console_restored());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StuckSend,
    ::testing::Combine(
        ::testing::Values(kStuckAtTheMenu, kStuckMidSearch),
        ::testing::Values(
            StuckEnd{"sysop_hangs_up", "", 30, 2, 30, kEndsWithin,
                     [](Session& s) { ASSERT_TRUE(s.send_keys(keys::alt('h'))); }},
            StuckEnd{"sysop_sends_back_to_bbs", "", 30, 5, 30, kEndsWithin,
                     [](Session& s) { ASSERT_TRUE(s.send_keys(keys::alt('d'))); }},
            // Two minutes at 20 times the speed: the time is up 6 s after the start.
            StuckEnd{"minutes_run_out", "+0 x20", 2, 3, 0, kEndsWithin + 6s, [](Session&) {}},
            // The inactivity limit of 200 s, 3.3 s at 60 times the speed, with no byte taken.
            StuckEnd{"line_takes_nothing_for_the_inactivity_limit", "+0 x60", 30, 1, -1, kEndsWithin + 4s,
                     keeps_typing_until_the_end},
            StuckEnd{"sighup", "", 30, 1, 30, kEndsWithin, [](Session& s) { s.signal(SIGHUP); }},
            StuckEnd{"sigterm", "", 30, 1, 30, kEndsWithin, [](Session& s) { s.signal(SIGTERM); }},
            StuckEnd{"sigint", "", 30, 1, 30, kEndsWithin, [](Session& s) { s.signal(SIGINT); }})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// The minutes the drop file gets back are those left, counted down while the door ran.
TEST(CallerHangsUpLater, DropFileHasTheMinutesLeft) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
    Node node;
    set_up_door(node);
    SessionOptions o;
    o.faketime = "+0 x60";  // a minute a second
    Session s(node, o);
    ASSERT_TRUE(at_menu(s));
    // The caller keeps moving the highlight (so the door sees no inactivity) until the sysop's
    // status line shows two minutes gone.
    bool shown = false;
    for (int i = 0; i < 40 && !shown; ++i) {
        ASSERT_TRUE(s.send(i % 2 ? "<" : ">"));
        shown = s.wait_for_row_text(Side::Sysop, 25, "Time: 28 mins", 250ms);
    }
    ASSERT_TRUE(shown) << s.screen_dump(Side::Sysop);
    s.hang_up();
    EXPECT_EQ(s.wait_exit(kEndsWithin), 1);
    std::vector<std::string> lines = node.lines("door.sys");
    ASSERT_EQ(lines.size(), 6u);
    int left = std::stoi(lines[3]);
    EXPECT_LE(left, 28);
    EXPECT_GE(left, 25);
}

struct EndingSignal {
    const char* name;
    int sig;
};

std::ostream& operator<<(std::ostream& os, const EndingSignal& e) {
    return os << e.name;
}

class SignalEndsTheDoor : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(SignalEndsTheDoor, AsOnCarrierLoss) {
    Node node;
    set_up_door(node);
    Session s(node);
    ASSERT_TRUE(at_menu(s));
    s.signal(GetParam().sig);
    EXPECT_EQ(s.wait_exit(kEndsWithin), 1);
    EXPECT_EQ(node.read("door.sys"), kRewritten);
    EXPECT_TRUE(s.console_restored());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEndsTheDoor,
                         ::testing::Values(EndingSignal{"SIGHUP", SIGHUP}, EndingSignal{"SIGTERM", SIGTERM},
                                           EndingSignal{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadOnlyDropFileDirectory, LeavesTheOldFileWholeAndKeepsTheErrorlevel) {
    if (!can_drop_privileges()) GTEST_SKIP() << "cannot run the door without privileges here";
    Node node;
    set_up_door(node);
    const std::string before = node.read("door.sys");
    SessionOptions o;
    o.without_privileges = true;
    Session s(node, o);
    ASSERT_TRUE(at_menu(s)) << s.stderr_text();
    std::filesystem::permissions(node.dir(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    s.hang_up();
    EXPECT_EQ(s.wait_exit(kEndsWithin), 1);
    std::filesystem::permissions(node.dir(), std::filesystem::perms::owner_all);
    EXPECT_EQ(node.read("door.sys"), before);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(node.dir())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 3) << "door.sys, zm3.cfg and LISTS, nothing half-written beside them";
    EXPECT_TRUE(s.console_restored());
}

struct BadSetting {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    int exit_code;
    const char* starts;  // how the stderr line starts: the program, the setting and its value
};

std::ostream& operator<<(std::ostream& os, const BadSetting& b) {
    return os << b.name;
}

class UnusableSetting : public ::testing::TestWithParam<BadSetting> {};

TEST_P(UnusableSetting, EndsWithOneLineBeforeAnythingIsSent) {
    Node node;
    set_up_door(node);
    const std::string before = node.read("door.sys");
    SessionOptions o;
    o.env = GetParam().env;
    Session s(node, o);
    EXPECT_EQ(s.wait_exit(kEndsWithin), GetParam().exit_code) << s.stderr_text();
    const std::string err = s.stderr_text();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind(GetParam().starts, 0), 0u) << err;
    EXPECT_EQ(s.caller_bytes(), "");
    EXPECT_EQ(node.read("door.sys"), before);
    EXPECT_TRUE(s.console_restored());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, UnusableSetting,
    ::testing::Values(
        BadSetting{"line_of_unknown_kind",
                   {{"DOOR_LINE", "carrier-pigeon:7"}},
                   90,
                   "zm: DOOR_LINE \"carrier-pigeon:7\": "},
        BadSetting{"line_descriptor_not_open", {{"DOOR_LINE", "fd:77"}}, 90, "zm: DOOR_LINE \"fd:77\": "},
        BadSetting{"line_device_missing",
                   {{"DOOR_LINE", "/dev/no-such-tty"}},
                   90,
                   "zm: DOOR_LINE \"/dev/no-such-tty\": "},
        BadSetting{
            "line_option_unknown", {{"DOOR_LINE", "fd:3,turbo"}}, 90, "zm: DOOR_LINE \"fd:3,turbo\": "},
        BadSetting{"line_tcp_refused",
                   {{"DOOR_LINE", "tcp:127.0.0.1:1"}},
                   90,
                   "zm: DOOR_LINE \"tcp:127.0.0.1:1\": "},
        BadSetting{"console_device_missing",
                   {{"DOOR_CONSOLE", "/dev/no-such-tty"}},
                   91,
                   "zm: DOOR_CONSOLE \"/dev/no-such-tty\": cannot open: "},
        BadSetting{
            "console_of_unknown_kind",
            {{"DOOR_CONSOLE", "window"}},
            91,
            "zm: DOOR_CONSOLE \"window\": expected tty, none, a terminal device path or listen:PATH\n"},
        BadSetting{"drive_missing",
                   {{"DOOR_DRIVE_C", "/no/such/dir"}, {"DOOR_DROP_DIR", "C:\\NODE"}},
                   92,
                   "zm: DOOR_DRIVE_C \"/no/such/dir\": not an existing directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// No caller byte reaches what only the sysop may do: every byte value and the escape sequences
// of the sysop's keys, sent from the caller's side into the search box, leave the call as it
// was: not hung up, no minute taken or given, no shell.
TEST(CallerBytes, StartNoSysopAction) {
    Node node;
    set_up_door(node);
    Session s(node);
    ASSERT_TRUE(in_search_box(s));
    ASSERT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "Time: 30 mins"));
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r') bytes += static_cast<char>(b);
    }
    for (std::string_view key : {keys::kF1, keys::kF2, keys::kF3, keys::kF4, keys::kF5, keys::kF6, keys::kF7,
                                 keys::kF8, keys::kF9, keys::kF10, keys::kUp, keys::kDown, keys::kLeft,
                                 keys::kRight, keys::kPageUp, keys::kPageDown, keys::kHome, keys::kEnd}) {
        bytes += key;
    }
    for (char letter : std::string("chljkdnpCHLJKD")) bytes += keys::alt(letter);
    // Each in its own write too, as a terminal sends a key.
    for (size_t at = 0; at < bytes.size(); at += 7) {
        ASSERT_TRUE(s.send(std::string_view(bytes).substr(at, 7)));
    }
    // The search box takes at most 25 characters and ENTER runs the search. Keys typed ahead
    // beyond the kit's 63 are dropped, so ENTER is sent until it is taken. The end-of-list text
    // is looked for in the bytes, not on the screen: a slow search may get a second ENTER, which
    // answers its prompt and clears the text again.
    const size_t from = s.caller_byte_count();
    bool searched = false;
    for (int i = 0; i < 10 && !searched; ++i) {
        ASSERT_TRUE(s.send("\r"));
        size_t end = 0;
        searched = s.wait_for_any_bytes({"Press any key to continue"}, from, &end, 2s) == 0;
    }
    ASSERT_TRUE(searched) << s.screen_dump(Side::Caller);
    EXPECT_TRUE(s.running());
    EXPECT_TRUE(s.child_processes().empty());
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "Time: 30 mins")) << s.screen_dump(Side::Sysop);
    EXPECT_FALSE(s.screen_dump(Side::Caller).find("Sysop breaking in") != std::string::npos);
    s.hang_up();
    EXPECT_EQ(s.wait_exit(kEndsWithin), 1);  // carrier lost, not a sysop's hang-up (2)
    EXPECT_EQ(node.read("door.sys"), kRewritten);
}

// Answers every prompt of a running search (with a space) until it completes or has gone back to
// the menu (" START " drawn again, after the search's own), then quits. True when the door
// ended with errorlevel 0.
bool finish_search_and_quit(Session& s, size_t from) {
    const std::vector<std::string> texts = {"SEARCH COMPLETED", "Press any key", "PRESS Q TO QUIT",
                                            " START "};
    int starts = 0;
    for (int prompts = 0; prompts < 200; ++prompts) {
        size_t end = 0;
        int found = s.wait_for_any_bytes(texts, from, &end);
        if (found < 0) {
            ADD_FAILURE() << "the search stopped\n" << s.screen_dump(Side::Caller);
            return false;
        }
        from = end;
        if (found == 3 && ++starts < 2) continue;
        if (found == 0 || found == 3) {
            std::optional<int> code;
            bool quit = (found == 3 || s.send("x")) && s.send("Q") && (code = s.wait_exit()) && *code == 0;
            if (!quit) ADD_FAILURE() << "did not quit: " << (code ? *code : -1);
            return quit;
        }
        if (found != 3 && !s.send(" ")) return false;
    }
    ADD_FAILURE() << "too many prompts";
    return false;
}

// Searches every list for ZMTEST and quits.
bool search_everything_and_quit(Session& s) {
    if (!in_search_box(s)) {
        ADD_FAILURE() << "no search box\n" << s.screen_dump(Side::Caller);
        return false;
    }
    size_t from = s.caller_byte_count();
    return s.send("zmtest\r") && finish_search_and_quit(s, from);
}

struct BadList {
    const char* name;
    std::function<void(const Node&)> make;              // writes LISTS/BAD.TXT, the first board's list
    std::function<void(const Node&)> during = nullptr;  // done once the scan has begun
};

std::ostream& operator<<(std::ostream& os, const BadList& b) {
    return os << b.name;
}

class BadFileList : public ::testing::TestWithParam<BadList> {};

TEST_P(BadFileList, TheSearchGoesOn) {
    if (!can_drop_privileges()) GTEST_SKIP() << "cannot run the door without privileges here";
    Node node;
    set_up_door(node);
    GetParam().make(node);
    node.write_config({{"Bad List BBS", "555-0100", "Nowhere, NV", "LISTS\\BAD.TXT"},
                       {"Few Files BBS", "555-0101", "Springfield, IL", "LISTS\\FEW.TXT"}});
    SessionOptions o;
    o.without_privileges = true;  // so an unreadable list is unreadable
    Session s(node, o);
    if (!GetParam().during) {
        EXPECT_TRUE(search_everything_and_quit(s)) << s.stderr_text();
        return;
    }
    ASSERT_TRUE(in_search_box(s));
    size_t from = s.caller_byte_count();
    ASSERT_TRUE(s.send("zmtest\r"));
    // The bytes, not the screen: a fast scan may have drawn and cleared the text again before the
    // screen is looked at.
    ASSERT_TRUE(s.wait_for_bytes("LOOKING... S=STOP")) << s.screen_dump(Side::Caller);
    GetParam().during(node);
    EXPECT_TRUE(finish_search_and_quit(s, from)) << s.stderr_text();
}

std::string long_list() {
    std::string out;
    for (int i = 0; i < 300000; ++i) out += "LONG" + std::to_string(i) + ".ZIP  nothing to find\r\n";
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BadFileList,
    ::testing::Values(
        BadList{"a_directory",
                [](const Node& n) { std::filesystem::create_directories(n.path("LISTS/BAD.TXT")); }},
        BadList{"unreadable",
                [](const Node& n) {
                    n.write("LISTS/BAD.TXT", "ZMTEST1.ZIP  hidden\r\n");
                    std::filesystem::permissions(n.path("LISTS/BAD.TXT"), std::filesystem::perms::none);
                }},
        BadList{"nul_bytes",
                [](const Node& n) {
                    n.write(
                        "LISTS/BAD.TXT",
                        std::string("ZMTEST1.ZIP\0 after a NUL ZMTEST\r\n\0\0\0\r\nZMTEST2.ZIP ok\r\n", 49));
                }},
        BadList{"cr_only_line_ends",
                [](const Node& n) {
                    n.write("LISTS/BAD.TXT", "ZMTEST1.ZIP one\rZMTEST2.ZIP two\rZMTEST3.ZIP three\r");
                }},
        BadList{"a_ten_megabyte_line",
                [](const Node& n) {
                    n.write("LISTS/BAD.TXT", std::string(10 << 20, 'A') + "\r\nZMTEST1.ZIP after\r\n");
                }},
        BadList{"binary_bytes",
                [](const Node& n) {
                    std::string bytes;
                    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 37) & 0xFF);
                    n.write("LISTS/BAD.TXT", bytes);
                }},
        BadList{"deleted_while_scanned", [](const Node& n) { n.write("LISTS/BAD.TXT", long_list()); },
                [](const Node& n) { std::filesystem::remove(n.path("LISTS/BAD.TXT")); }},
        BadList{"truncated_while_scanned", [](const Node& n) { n.write("LISTS/BAD.TXT", long_list()); },
                [](const Node& n) { std::filesystem::resize_file(n.path("LISTS/BAD.TXT"), 100); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The sysop's terminal takes no output: the door goes on for the caller all the same.
struct ConsoleStall {
    const char* name;
    void (Session::*stop)();
};

std::ostream& operator<<(std::ostream& os, const ConsoleStall& c) {
    return os << c.name;
}

const ConsoleStall kConsoleStalls[] = {{"output_stopped", &Session::stop_console_output},
                                       {"nobody_reads", &Session::stop_reading_console}};

// A list of 2,000 matches whose lines differ in every column, so that each page changes the
// sysop's whole window: some 1 KB drawn a page, however the drawing is coalesced.
void write_varied_list(const Node& node) {
    std::string list;
    uint32_t seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        std::string line = "ZMV" + std::to_string(10000 + i) + ".ZIP ";
        while (line.size() < 78) {
            seed = seed * 1103515245 + 12345;
            line += static_cast<char>('a' + (seed >> 16) % 26);
        }
        list += line + "\r\n";
    }
    node.write("LISTS/VARIED.TXT", list);
    node.write_config({{"Varied BBS", "555-0104", "Anywhere, KS", "LISTS\\VARIED.TXT"}});
}

// The caller searches that list and pages through `pages` pages of it (far more than a terminal
// holds unread), reading all of it; true when every page came.
bool pages_through(Session& s, int pages) {
    if (!in_search_box(s)) return false;
    size_t from = s.caller_byte_count();
    if (!s.send("zmv\r")) return false;
    for (int page = 0; page < pages; ++page) {
        size_t end = 0;
        if (s.wait_for_any_bytes({"PRESS Q TO QUIT"}, from, &end) < 0 || !s.send(" ")) return false;
        from = end;
    }
    return true;
}

class ConsoleTakesNoOutput : public ::testing::TestWithParam<ConsoleStall> {};

TEST_P(ConsoleTakesNoOutput, NeverHoldsUpTheCallerAndTheHangUpIsSeen) {
    Node node;
    set_up_door(node);
    write_varied_list(node);
    Session s(node);
    ASSERT_TRUE(at_menu(s));
    (s.*GetParam().stop)();
    ASSERT_TRUE(pages_through(s, 150)) << s.screen_dump(Side::Caller);
    s.hang_up();
    EXPECT_EQ(s.wait_exit(kEndsWithin), 1);
    EXPECT_EQ(node.read("door.sys"), kRewritten);
    EXPECT_TRUE(s.console_restored());
}

TEST_P(ConsoleTakesNoOutput, ASignalEndsTheDoorThroughTheShutdown) {
    Node node;
    set_up_door(node);
    write_varied_list(node);
    Session s(node);
    ASSERT_TRUE(at_menu(s));
    (s.*GetParam().stop)();
    ASSERT_TRUE(pages_through(s, 150)) << s.screen_dump(Side::Caller);
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(kEndsWithin), 1);
    EXPECT_EQ(node.read("door.sys"), kRewritten);  // not the watchdog's way out, which writes none
    EXPECT_TRUE(s.console_restored());
}

// Once the terminal takes output again, it shows the door's screen as it is now.
TEST_P(ConsoleTakesNoOutput, ShowsTheLatestScreenOnceItTakesOutputAgain) {
    Node node;
    set_up_door(node);
    write_varied_list(node);
    Session s(node);
    ASSERT_TRUE(at_menu(s));
    (s.*GetParam().stop)();
    ASSERT_TRUE(pages_through(s, 150)) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "PRESS Q TO QUIT"));
    s.resume_console();
    EXPECT_TRUE(s.wait_for_screens([](const Screen& caller, const Screen& sysop) {
        for (int row = 1; row <= 23; ++row)
            if (caller.row_text(row) != sysop.row_text(row)) return false;
        return true;
    })) << s.screen_dump(Side::Caller)
        << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("Q"));
    EXPECT_TRUE(s.wait_for_text(Side::Caller, "Begin search"));
}

INSTANTIATE_TEST_SUITE_P(Stalls, ConsoleTakesNoOutput, ::testing::ValuesIn(kConsoleStalls),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that are not regular files, whose open or read would wait for a peer: each is refused
// at once through the error path of its kind of file, and is left as it was.
enum class Peer {
    None,    // a FIFO nobody has open
    Holder,  // a FIFO someone holds open at both ends (a writer for the door's reads, a reader for its
             // appends)
    Socket,  // a unix socket bound at the name
    Device,  // a link to a terminal device nobody writes to
};

class NotARegularFile {
  public:
    NotARegularFile(const Node& node, const char* name, Peer peer) : path_(node.path(name)) {
        std::filesystem::create_directories(path_.parent_path());
        std::filesystem::remove(path_);
        switch (peer) {
            case Peer::None:
            case Peer::Holder:
                if (mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo failed";
                if (peer == Peer::Holder) fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                break;
            case Peer::Socket: {
                fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
                if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                    ::listen(fd_, 1) != 0)
                    ADD_FAILURE() << "cannot bind a socket at " << path_;
                break;
            }
            case Peer::Device: {
                fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
                char slave[128];
                if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0 ||
                    ::ptsname_r(fd_, slave, sizeof slave) != 0)
                    ADD_FAILURE() << "no pseudo-terminal";
                std::filesystem::create_symlink(slave, path_);
                break;
            }
        }
        if (fd_ < 0 && peer != Peer::None) ADD_FAILURE() << "no peer for " << path_;
        type_ = std::filesystem::symlink_status(path_).type();
    }
    ~NotARegularFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool left_as_it_was() const { return std::filesystem::symlink_status(path_).type() == type_; }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::filesystem::file_type type_{};
};

struct SpecialFile {
    const char* name;  // in the node directory
    Peer peer;
};

std::ostream& operator<<(std::ostream& os, const SpecialFile& f) {
    return os << f.name;
}

class FileThatWouldBlock : public ::testing::TestWithParam<SpecialFile> {};

TEST_P(FileThatWouldBlock, IsRefusedAndTheDoorGoesOn) {
    const std::string name = GetParam().name;
    Node node;
    set_up_door(node);
    if (name == "LISTS/BAD.TXT" || name == "ZMERROR.DAT") {
        node.write_config({{"Bad List BBS", "555-0100", "Nowhere, NV", "LISTS\\BAD.TXT"},
                           {"Few Files BBS", "555-0101", "Springfield, IL", "LISTS\\FEW.TXT"}});
    }
    NotARegularFile special(node, GetParam().name, GetParam().peer);
    Session s(node);
    if (name == "LISTS/BAD.TXT" || name == "ZMERROR.DAT") {
        // The list (missing, or not a file) is reported and the search goes on with the next board.
        ASSERT_TRUE(in_search_box(s)) << s.screen_dump(Side::Caller);
        const size_t from = s.caller_byte_count();
        ASSERT_TRUE(s.send("zmtest\r"));
        EXPECT_TRUE(s.wait_for_bytes("ERROR: I could not open LISTS\\BAD.TXT"))
            << s.screen_dump(Side::Caller);
        if (name == "ZMERROR.DAT") {
            const char* report = "ZMERROR.DAT: cannot append the error line";
            EXPECT_TRUE(s.wait_for_stderr(report)) << s.stderr_text();
            EXPECT_TRUE(s.wait_for_text(Side::Sysop, report)) << s.screen_dump(Side::Sysop);
        }
        EXPECT_TRUE(finish_search_and_quit(s, from)) << s.stderr_text();
        if (name == "LISTS/BAD.TXT") {
            const auto log = node.lines("ZMERROR.DAT");
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find("Could not find LISTS\\BAD.TXT"), std::string::npos) << log[0];
        }
    } else if (name == "zm3.cfg") {
        EXPECT_TRUE(s.wait_for_text(Side::Caller, "could not open output configuration file"))
            << s.screen_dump(Side::Caller);
        // The door shows the message for its own 4-second pause before it ends.
        EXPECT_EQ(s.wait_exit(kEndsWithin + 4s), 1);
        EXPECT_EQ(node.read("door.sys"), kRewritten);
        ASSERT_EQ(node.lines("ZMERROR.DAT").size(), 1u);
    } else if (name == "door.sys") {
        EXPECT_EQ(s.wait_exit(kEndsWithin), 0);
        EXPECT_NE(s.stderr_text().find("Door caller information file missing."), std::string::npos)
            << s.stderr_text();
        EXPECT_EQ(s.caller_bytes(), "");
    } else {
        // EXITINFO.BBS beside the drop file: as if there were none, so door.sys gets the minutes.
        ASSERT_TRUE(at_menu(s)) << s.screen_dump(Side::Caller) << s.stderr_text();
        s.hang_up();
        EXPECT_EQ(s.wait_exit(kEndsWithin), 1);
        EXPECT_EQ(node.read("door.sys"), kRewritten);
    }
    EXPECT_TRUE(special.left_as_it_was());
    EXPECT_TRUE(s.console_restored());
}

std::vector<SpecialFile> special_files() {
    std::vector<SpecialFile> out;
    for (const char* name : {"LISTS/BAD.TXT", "zm3.cfg", "door.sys", "EXITINFO.BBS", "ZMERROR.DAT"}) {
        for (Peer peer : {Peer::None, Peer::Holder, Peer::Socket, Peer::Device}) out.push_back({name, peer});
    }
    return out;
}

std::string special_file_label(const ::testing::TestParamInfo<SpecialFile>& info) {
    std::string label = info.param.name;
    for (char& c : label)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    static const char* const kPeers[] = {"_fifo", "_fifo_held_open", "_socket", "_device"};
    return label + kPeers[static_cast<int>(info.param.peer)];
}

INSTANTIATE_TEST_SUITE_P(Files, FileThatWouldBlock, ::testing::ValuesIn(special_files()), special_file_label);

// A list that is a kernel file whose read waits for news: /proc/kmsg stats as a regular file,
// and a read of it waits until the kernel logs something. It is read as far as it gives lines at
// once, so the search goes on with the next board, and the door keeps watching the call: a hang-up
// or a signal ends it through the shutdown, and zm --check ends. (Reading /proc/kmsg takes the
// messages it gives from whoever else reads it; it needs the right to read the kernel's log.)
bool can_read_kernel_log(std::string* why) {
    const int fd = ::open("/proc/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::string("cannot open /proc/kmsg: ") + std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

void set_up_kernel_log_board(const Node& node) {
    set_up_door(node);
    std::filesystem::create_directories(node.path("LISTS"));
    std::filesystem::create_symlink("/proc/kmsg", node.path("LISTS/KMSG.TXT"));
    node.write_config({{"Kernel Log BBS", "555-0100", "Nowhere, NV", "LISTS\\KMSG.TXT"},
                       {"Few Files BBS", "555-0101", "Springfield, IL", "LISTS\\FEW.TXT"}});
}

struct WaitingListEnd {
    const char* name;
    std::function<bool(Session&, size_t from)> end;
    int errorlevel;
};

std::ostream& operator<<(std::ostream& os, const WaitingListEnd& e) {
    return os << e.name;
}

class ListWhoseReadWaits : public ::testing::TestWithParam<WaitingListEnd> {};

TEST_P(ListWhoseReadWaits, NeitherHoldsUpTheSearchNorTheEndOfTheCall) {
    std::string why;
    if (!can_read_kernel_log(&why)) GTEST_SKIP() << why;
    Node node;
    set_up_kernel_log_board(node);
    Session s(node);
    ASSERT_TRUE(in_search_box(s)) << s.screen_dump(Side::Caller);
    const size_t from = s.caller_byte_count();
    ASSERT_TRUE(s.send("zmtest\r"));
    ASSERT_TRUE(s.wait_for_bytes("LOOKING... S=STOP")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(GetParam().end(s, from));
    EXPECT_EQ(s.wait_exit(kEndsWithin), GetParam().errorlevel) << s.stderr_text();
    EXPECT_EQ(node.read("door.sys"), kRewritten);
    EXPECT_TRUE(s.console_restored());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ListWhoseReadWaits,
    ::testing::Values(WaitingListEnd{"the_caller_hangs_up",
                                     [](Session& s, size_t) {
                                         s.hang_up();
                                         return true;
                                     },
                                     1},
                      WaitingListEnd{"the_BBS_sends_SIGTERM",
                                     [](Session& s, size_t) {
                                         s.signal(SIGTERM);
                                         return true;
                                     },
                                     1},
                      // The next board's matches show: the search went on past the kernel's log.
                      WaitingListEnd{"the_search_goes_on_to_the_next_board",
                                     [](Session& s, size_t from) {
                                         return finish_search_and_quit(s, from) &&
                                                s.caller_bytes().find("ZMTEST0.ZIP") != std::string::npos;
                                     },
                                     0}),
    [](const ::testing::TestParamInfo<WaitingListEnd>& info) { return std::string(info.param.name); });

TEST(CheckOfAListWhoseReadWaits, EndsAndListsEveryBoard) {
    std::string why;
    if (!can_read_kernel_log(&why)) GTEST_SKIP() << why;
    Node node;
    set_up_kernel_log_board(node);
    SessionOptions o;
    o.args = {"--check"};
    Session s(node, o);
    const auto code = s.wait_exit(kEndsWithin);
    ASSERT_TRUE(code.has_value());
    const std::string out = s.stdout_text();
    EXPECT_NE(out.find("Kernel Log BBS"), std::string::npos) << out;
    EXPECT_NE(out.find("Few Files BBS"), std::string::npos) << out;
}

// door.sys a link into the BBS's own tree: the file it names gets the minutes, in place of a
// plain file beside the link, and keeps its owner and mode.
TEST(SymlinkedDropFile, TheFileItNamesIsRewrittenAndTheLinkStays) {
    Node node;
    set_up_door(node);
    node.write_lf_lines("BBS/NODE1/DOOR.SYS", kDoorSys);
    const auto target = node.path("BBS/NODE1/DOOR.SYS");
    std::filesystem::remove(node.path("door.sys"));
    std::filesystem::create_symlink("BBS/NODE1/DOOR.SYS", node.path("door.sys"));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 1234, 5678), 0);
    }
    Session s(node);
    ASSERT_TRUE(at_menu(s)) << s.stderr_text();
    s.hang_up();
    EXPECT_EQ(s.wait_exit(kEndsWithin), 1);
    ASSERT_TRUE(std::filesystem::is_symlink(node.path("door.sys")));
    EXPECT_EQ(std::filesystem::read_symlink(node.path("door.sys")), "BBS/NODE1/DOOR.SYS");
    EXPECT_EQ(node.read("BBS/NODE1/DOOR.SYS"), kRewritten);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
    }
    int beside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
        (void)entry;
        ++beside;
    }
    EXPECT_EQ(beside, 1) << "a temporary file was left beside the BBS's file";
}

// The names in a directory, each with its permission bits.
std::map<std::string, mode_t> entries(const std::filesystem::path& dir) {
    std::map<std::string, mode_t> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0)
            out[entry.path().filename().string()] = st.st_mode & 07777;
    }
    return out;
}

struct KilledRewrite {
    const char* name;
    std::vector<std::string> fault;  // kill_at's arguments before the program
    bool killed;
    size_t copies_left;  // owner-only copies a kill at that moment leaves with a name
};

std::ostream& operator<<(std::ostream& os, const KilledRewrite& k) {
    return os << k.name;
}

class DoorKilledMidRewrite : public ::testing::TestWithParam<KilledRewrite> {};

// The door killed (SIGKILL) in the middle of rewriting the drop file, at the call a test program
// stops it at: the drop file is the BBS's as it was, and nothing anybody but its owner could read
// is left beside it; a copy left with a name is removed by the next rewrite.
TEST_P(DoorKilledMidRewrite, LeavesNothingReadableBehind) {
    const KilledRewrite& k = GetParam();
    Node node;
    set_up_door(node);
    ASSERT_EQ(::chmod(node.path("door.sys").c_str(), 0644), 0);
    const std::string bbs_wrote = node.read("door.sys");
    const auto before = entries(node.dir());
    SessionOptions o;
    o.program = test_program("kill_at");
    o.args = k.fault;
    o.args.push_back(zm_binary());
    {
        Session s(node, o);
        ASSERT_TRUE(at_menu(s)) << s.stderr_text();
        s.hang_up();
        const auto code = s.wait_exit(kEndsWithin);
        if (code == 125) GTEST_SKIP() << s.stderr_text();
        ASSERT_EQ(code, k.killed ? 128 + SIGKILL : 1) << s.stderr_text();
    }
    auto after = entries(node.dir());
    if (k.killed) {
        EXPECT_EQ(node.read("door.sys"), bbs_wrote);
    } else {
        EXPECT_EQ(node.read("door.sys"), kRewritten);
    }
    EXPECT_EQ(after["door.sys"], 0644u) << "the drop file keeps its mode";
    size_t left = 0;
    for (const auto& [name, mode] : after) {
        if (before.count(name)) continue;
        ++left;
        EXPECT_EQ(mode & 077, 0u) << name << " is left readable by others";
        EXPECT_NE(name.find("door.sys"), std::string::npos) << name;
    }
    EXPECT_EQ(left, k.copies_left);

    // The next door's rewrite takes away what a killed one left.
    Session next(node);
    ASSERT_TRUE(at_menu(next)) << next.stderr_text();
    next.hang_up();
    EXPECT_EQ(next.wait_exit(kEndsWithin), 1);
    EXPECT_EQ(node.read("door.sys"), kRewritten);
    after = entries(node.dir());
    for (const auto& [name, mode] : after)
        EXPECT_TRUE(before.count(name)) << name << " is left beside the drop file";
    EXPECT_EQ(after["door.sys"], 0644u);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, DoorKilledMidRewrite,
    ::testing::Values(
        KilledRewrite{"while_the_copy_is_written", {"fsync"}, true, 0},
        KilledRewrite{"as_the_copy_is_put_in_place", {"rename"}, true, 1},
        KilledRewrite{
            "without_unnamed_files_while_the_copy_is_written", {"--no-unnamed-files", "fsync"}, true, 1},
        KilledRewrite{"without_unnamed_files_not_killed", {"--no-unnamed-files", "none"}, false, 0}),
    [](const ::testing::TestParamInfo<KilledRewrite>& info) { return std::string(info.param.name); });

// A filesystem of its own for the node, mounted for this test in a mount namespace of the test's
// own (so nothing is left mounted whatever happens), then filled to the last byte.
class FullFilesystem {
  public:
    explicit FullFilesystem(const std::filesystem::path& dir) : dir_(dir) {
        if (::unshare(CLONE_NEWNS) != 0) {
            reason_ = std::string("no mount namespace: ") + std::strerror(errno);
            return;
        }
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("zm-full", dir.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
            reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~FullFilesystem() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    const std::string& unavailable() const { return reason_; }

    // Writes a file until no byte more fits.
    void fill() const {
        const int fd = ::open((dir_ / "FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, "f", 1) > 0) {
        }
        ::close(fd);
    }

  private:
    std::filesystem::path dir_;
    bool mounted_ = false;
    std::string reason_;
};

// The disk fills up: an error line that does not fit is not in the log at all (no torn line),
// a drop file that cannot be rewritten stays as it was, and both are reported to the sysop on
// the screen and on standard error; the errorlevel is that of the call's end.
TEST(FullDisk, NothingTornAndEachFailureReported) {
    Node node;
    FullFilesystem disk(node.dir());
    if (!disk.unavailable().empty()) GTEST_SKIP() << disk.unavailable();
    set_up_door(node);
    node.write_config({{"Missing List BBS", "555-0100", "Nowhere, NV", "LISTS\\MISSING.TXT"},
                       {"Few Files BBS", "555-0101", "Springfield, IL", "LISTS\\FEW.TXT"}});
    // A log whose last block has room for part of a line only.
    const std::string old_log = std::string(4064, 'x') + "\r\n";
    node.write("ZMERROR.DAT", old_log);
    const std::string old_drop_file = node.read("door.sys");
    disk.fill();
    Session s(node);
    ASSERT_TRUE(in_search_box(s)) << s.stderr_text();
    ASSERT_TRUE(s.send("zmtest\r"));
    ASSERT_TRUE(s.wait_for_bytes("ERROR: I could not open LISTS\\MISSING.TXT"));
    const char* log_report = "ZMERROR.DAT: cannot append the error line: No space left on device";
    EXPECT_TRUE(s.wait_for_stderr(log_report)) << s.stderr_text();
    EXPECT_TRUE(s.wait_for_text(Side::Sysop, log_report)) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "PRESS Q TO QUIT OR ANY OTHER KEY"))
        << s.screen_dump(Side::Caller);
    s.hang_up();
    EXPECT_EQ(s.wait_exit(kEndsWithin), 1);
    const char* drop_report = "door.sys: could not be written back: No space left on device";
    EXPECT_NE(s.stderr_text().find(drop_report), std::string::npos) << s.stderr_text();
    EXPECT_TRUE(s.wait_for_text(Side::Sysop, drop_report)) << s.screen_dump(Side::Sysop);
    const std::string log = node.read("ZMERROR.DAT");
    EXPECT_TRUE(log == old_log) << "the log ends: " << log.substr(log.size() > 80 ? log.size() - 80 : 0);
    EXPECT_EQ(node.read("door.sys"), old_drop_file);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(node.dir())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 5)
        << "door.sys, zm3.cfg, LISTS, ZMERROR.DAT and FILLER, nothing half-written beside them";
    EXPECT_TRUE(s.console_restored());
}

struct BadConfig {
    const char* name;
    std::string bytes;  // zm3.cfg
    bool search;        // searches all lists (the boards' lists exist, or are few)
};

std::ostream& operator<<(std::ostream& os, const BadConfig& b) {
    return os << b.name;
}

std::string groups(int count, const char* list = "LISTS\\FEW.TXT") {
    std::string out;
    for (int i = 1; i <= count; ++i) {
        out += "Board " + std::to_string(i) + "\r\n555-01" + std::to_string(i) + "\r\nSomewhere\r\n" + list +
               "\r\n";
    }
    return out;
}

class BadBoardList : public ::testing::TestWithParam<BadConfig> {};

TEST_P(BadBoardList, IsReadByTheRulesAndTheDoorWorks) {
    Node node;
    set_up_door(node);
    node.write("zm3.cfg", GetParam().bytes);
    Session s(node);
    ASSERT_TRUE(at_menu(s)) << s.screen_dump(Side::Caller) << s.stderr_text();
    ASSERT_TRUE(s.send("C"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "ESC = Done")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send("\x1b"));
    ASSERT_TRUE(s.wait_for_row_text(Side::Caller, 2, "[<]=LEFT [>]=RIGHT [ENTER]=CHOICE"));
    if (GetParam().search) {
        ASSERT_TRUE(s.send("S"));
        ASSERT_TRUE(s.wait_for_text(Side::Caller, "ENTER SEARCH STRING"));
        size_t from = s.caller_byte_count();
        ASSERT_TRUE(s.send("zmtest\r"));
        EXPECT_TRUE(finish_search_and_quit(s, from)) << s.stderr_text();
    } else {
        ASSERT_TRUE(s.send("Q"));
        EXPECT_EQ(s.wait_exit(), 0);
    }
}

// Every byte value but the line ends and the codes that move a terminal's cursor or clear it
// (the door shows board names as they are, so those would only scramble the screen read back).
std::string binary_config() {
    std::string line;
    for (int b = 0; b < 256; ++b) {
        if ((b < 7 || b > 15) && b != 24 && b != 26 && b != 27) line += static_cast<char>(b);
    }
    std::string out;
    for (int i = 0; i < 4; ++i) out += line + "\r\n";
    return out + groups(2);
}

INSTANTIATE_TEST_SUITE_P(
    Configs, BadBoardList,
    ::testing::Values(BadConfig{"eighty_groups", groups(80, "LISTS\\NONE.TXT"), true},
                      BadConfig{"binary_bytes", binary_config(), false},
                      BadConfig{"a_megabyte_line", std::string(1 << 20, 'x') + "\r\n" + groups(3), false},
                      BadConfig{"a_group_cut_short", groups(2) + "Last Board\r\n555-0199", true},
                      BadConfig{"no_line_end_at_all", "Only Board", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testing_support
