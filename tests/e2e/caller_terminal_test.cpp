// What callers' terminals send and show, end to end: cursor keys (whole, or cut across reads)
// as one key each and a lone ESC as ESC; DEL as backspace in the search box; and a first screen
// that a VT-style terminal clears of what the BBS left on it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "menu_bar.h"

namespace testing_support {
namespace {

const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
// Every other cursor and editing key, in the forms terminals send them.
const std::string kOtherKeys =
    "\x1b[A\x1b[B\x1bOA\x1bOB\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[5~\x1b[6~"
    "\x1b[3~\x1b[2~\x1b[1;5A\x1b[15~\x1bOP";

std::string list_line(const std::string& name, const std::string& text) {
    std::string line = name;
    line.resize(13, ' ');
    return line + "  1024  01-02-94  " + text;
}

// A caller with ANSI on a socket line, five boards; the door.sys comes back with the minutes.
class CallerDoor {
  public:
    CallerDoor() {
        node_.write_lines("door.sys", door_sys_short("JOHN DOE", 60));
        std::vector<Board> boards;
        for (int i = 1; i <= 5; ++i) {
            const std::string k = std::to_string(i);
            boards.push_back({"Board " + k, "555-01" + k, "Town " + k, "LISTS\\B" + k + ".BBS"});
            node_.write_lines("LISTS/B" + k + ".BBS", {list_line("OTHER" + k + ".ZIP", "nothing")});
        }
        node_.write_config(boards);
    }

    void start(SessionOptions o = {}) { session_ = std::make_unique<Session>(node_, o); }
    bool start_at_menu(SessionOptions o = {}) {
        start(std::move(o));
        return highlighted(1);
    }

    Node& node() { return node_; }
    Session& s() { return *session_; }
    std::string dump() const { return session_->screen_dump(Side::Caller) + session_->stderr_text(); }

    bool wait(const std::function<bool(const Screen&)>& p) {
        return session_->wait_for_screen(Side::Caller, p);
    }
    // The bar shows option n highlighted, and row 2 its quick reference.
    bool highlighted(int n) {
        return wait([n](const Screen& sc) {
            return bar_highlights(sc, n) && sc.cell(2, 1).attribute() == 48 &&
                   sc.row_text(2).find("[ENTER]=CHOICE") != std::string::npos;
        });
    }
    // The chooser's cursor block stands on the row, and on no other.
    bool block_on(int row) {
        return wait([row](const Screen& sc) {
            for (int r = 4; r <= 8; ++r)
                if ((sc.cell(r, 29).text() == "\u2588") != (r == row)) return false;
            return true;
        });
    }
    // Sends the bytes in two reads of the door, cut after `first` bytes.
    bool send_cut(const std::string& bytes, size_t first) {
        return session_->send(bytes.substr(0, first)) && session_->wait_until_read() &&
               session_->send(bytes.substr(first));
    }

  private:
    Node node_;
    std::unique_ptr<Session> session_;
};

TEST(CursorKeys, LeftAndRightMoveTheLightbarWholeOrCutAndTheOthersDoNothing) {
    CallerDoor d;
    ASSERT_TRUE(d.start_at_menu()) << d.dump();
    ASSERT_TRUE(d.s().send(kRight));
    ASSERT_TRUE(d.highlighted(2)) << d.dump();
    ASSERT_TRUE(d.s().send("\x1bOC"));
    ASSERT_TRUE(d.highlighted(3)) << d.dump();
    ASSERT_TRUE(d.s().send(kLeft));
    ASSERT_TRUE(d.highlighted(2)) << d.dump();
    // Cut after the ESC and after the "[": still one key, neither a quit nor CHOOSE LIST.
    ASSERT_TRUE(d.send_cut(kRight, 1));
    ASSERT_TRUE(d.highlighted(3)) << d.dump();
    ASSERT_TRUE(d.send_cut(kRight, 2));
    ASSERT_TRUE(d.highlighted(4)) << d.dump();
    // Up, down and the rest: no move, no jump (H would take HELP, F, A, B nothing, C CHOOSE
    // LIST), and the caller's up arrow is no sysop's more-time key.
    ASSERT_TRUE(d.s().send(kOtherKeys));
    ASSERT_TRUE(d.s().send(">"));
    ASSERT_TRUE(d.highlighted(5)) << d.dump();
    EXPECT_TRUE(d.s().running());
    EXPECT_FALSE(d.s().screen_dump(Side::Caller).find("PRESS ANY KEY") != std::string::npos) << d.dump();
    EXPECT_EQ(d.s().row_text(Side::Caller, 3), "") << d.dump();
    // A lone ESC still quits.
    ASSERT_TRUE(d.s().send("\x1b"));
    EXPECT_EQ(d.s().wait_exit(), 0) << d.dump();
    const auto lines = d.node().lines("door.sys");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "60");
}

// True once the process is stopped (state T in /proc), or false after a generous while.
bool wait_until_stopped(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + kDefaultTimeout;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T') return true;
        ::poll(nullptr, 0, 1);
    }
    return false;
}

// The door loses the processor between the bytes of a cursor key: it has read the ESC, and the
// rest comes while it is stopped, well after the ESC's pause by the clock. Still one key.
TEST(CursorKeys, OneKeyWhenTheDoorIsStoppedBetweenItsBytes) {
    CallerDoor d;
    ASSERT_TRUE(d.start_at_menu()) << d.dump();
    for (int option = 2; option <= 3; ++option) {
        ASSERT_TRUE(d.s().send("\x1b"));
        ASSERT_TRUE(d.s().wait_until_read());
        d.s().signal(SIGSTOP);
        ASSERT_TRUE(wait_until_stopped(d.s().pid()));
        ASSERT_TRUE(d.s().send("[C"));
        d.s().signal(SIGCONT);
        ASSERT_TRUE(d.highlighted(option)) << d.dump();
    }
    EXPECT_TRUE(d.s().running());
}

TEST(CursorKeys, UpAndDownMoveTheChoosersBlockAndALoneEscEndsIt) {
    CallerDoor d;
    ASSERT_TRUE(d.start_at_menu()) << d.dump();
    ASSERT_TRUE(d.s().send("c"));
    ASSERT_TRUE(d.block_on(4)) << d.dump();
    ASSERT_TRUE(d.s().send(kDown + kDown));
    ASSERT_TRUE(d.block_on(6)) << d.dump();
    ASSERT_TRUE(d.s().send("\x1bOA"));
    ASSERT_TRUE(d.block_on(5)) << d.dump();
    ASSERT_TRUE(d.send_cut(kDown, 2));
    ASSERT_TRUE(d.block_on(6)) << d.dump();
    // Left and right do nothing here (a stray D would end the page, a C nothing), then SPACE
    // marks the board under the block.
    ASSERT_TRUE(d.s().send(kLeft + kRight + "\x1b[H\x1b[6~ "));
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.cell(6, 30).text() == "\u221A"; })) << d.dump();
    EXPECT_TRUE(d.block_on(6)) << d.dump();
    // A lone ESC ends the chooser, and the door goes on at the menu.
    ASSERT_TRUE(d.s().send("\x1b"));
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.cell(3, 28).blank() && sc.row_text(12).empty(); }))
        << d.dump();
    ASSERT_TRUE(d.highlighted(2)) << d.dump();
    ASSERT_TRUE(d.s().send(kRight));
    EXPECT_TRUE(d.highlighted(3)) << d.dump();
    EXPECT_TRUE(d.s().running());
}

TEST(CursorKeys, CountAsAnyKeyAtThePageAndEndOfListPrompts) {
    CallerDoor d;
    std::vector<std::string> lines;
    for (int i = 1; i <= 13; ++i) lines.push_back(list_line("GAME" + std::to_string(i) + ".ZIP", "a game"));
    d.node().write_lines("LISTS/B1.BBS", lines);
    d.node().write_config({{"Board 1", "555-011", "Town 1", "LISTS\\B1.BBS"}});
    ASSERT_TRUE(d.start_at_menu()) << d.dump();
    ASSERT_TRUE(d.s().send("s"));
    ASSERT_TRUE(d.s().wait_for_row_text(Side::Caller, 4, "ENTER SEARCH STRING:")) << d.dump();
    ASSERT_TRUE(d.s().send("game\r"));
    ASSERT_TRUE(d.s().wait_for_row_text(Side::Caller, 22, "PRESS Q TO QUIT")) << d.dump();
    // Had the ESC counted alone, the page prompt would have ended the search.
    ASSERT_TRUE(d.s().send(kDown));
    ASSERT_TRUE(d.wait([](const Screen& sc) {
        return sc.row_text(9).find("SEARCH COMPLETED * Press any key") != std::string::npos;
    })) << d.dump();
    EXPECT_EQ(d.s().row_text(Side::Caller, 11), lines[11]);
    ASSERT_TRUE(d.s().send("\x1b[6~"));
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.row_text(9).empty() && sc.row_text(11).empty(); }))
        << d.dump();
    ASSERT_TRUE(d.highlighted(1)) << d.dump();
    ASSERT_TRUE(d.s().send(">"));
    EXPECT_TRUE(d.highlighted(2)) << d.dump();
}

// What a caller's terminal sends on its own, answering a BBS's question that came before the door
// (its device attributes, the cursor position, a mode, its version, its colours), vanishes whole
// at the menu however long it is: no ESC that quits, no letter that jumps. Cut across two reads
// alike.
TEST(TerminalAnswers, OfAnyLengthVanishWholeAtTheMenu) {
    const std::vector<std::string> answers = {
        "\x1b[?64;1;2;6;9;15;18;21;22c",     // xterm's device attributes, 26 bytes
        "\x1b[>41;388;0c",                   // its secondary device attributes
        "\x1b[24;80R",                       // a cursor position report
        "\x1b[?2026;2$y",                    // a mode report
        "\x1bP>|xterm(388)\x1b\\",           // its version, a control string
        "\x1b]11;rgb:0000/0000/0000\x1b\\",  // its background colour
        "\x1b]10;rgb:ffff/ffff/ffff\a",      // its foreground colour, ended by BEL
    };
    CallerDoor d;
    ASSERT_TRUE(d.start_at_menu()) << d.dump();
    int option = 1;
    for (const std::string& answer : answers) {
        for (const size_t cut : {answer.size(), std::min<size_t>(17, answer.size() - 1)}) {
            ASSERT_TRUE(cut == answer.size() ? d.s().send(answer) : d.send_cut(answer, cut)) << answer;
            // The bar moves on by one: nothing of the answer acted as a key before the ">".
            ASSERT_TRUE(d.s().send(option == 5 ? "<<<<" : ">"));
            option = option == 5 ? 1 : option + 1;
            ASSERT_TRUE(d.highlighted(option)) << answer << " cut at " << cut << "\n" << d.dump();
        }
    }
    EXPECT_TRUE(d.s().running());
    EXPECT_EQ(d.s().row_text(Side::Caller, 3), "") << d.dump();
    ASSERT_TRUE(d.s().send("\x1b"));
    EXPECT_EQ(d.s().wait_exit(), 0) << d.dump();
}

// "carx" and Backspace must search CAR, however the terminal sends Backspace; a Backspace on
// the empty box stores nothing.
TEST(SearchBox, DelErasesAsBackspaceDoes) {
    for (const char* backspace : {"\x7f", "\b"}) {
        CallerDoor d;
        d.node().write_lines("LISTS/B1.BBS", {list_line("CAR.ZIP", "a car"), list_line("BUS.ZIP", "a bus")});
        d.node().write_config({{"Board 1", "555-011", "Town 1", "LISTS\\B1.BBS"}});
        ASSERT_TRUE(d.start_at_menu()) << d.dump();
        ASSERT_TRUE(d.s().send("s"));
        ASSERT_TRUE(d.s().wait_for_row_text(Side::Caller, 4, "ENTER SEARCH STRING:")) << d.dump();
        const std::string bs = backspace;
        ASSERT_TRUE(d.s().send(bs + "carx" + bs));
        ASSERT_TRUE(d.wait([](const Screen& sc) {
            return sc.row_text(4).find("ENTER SEARCH STRING:car ") != std::string::npos;
        })) << d.dump();
        ASSERT_TRUE(d.s().send("\r"));
        ASSERT_TRUE(d.wait([](const Screen& sc) {
            return sc.row_text(9).find("SEARCH COMPLETED") != std::string::npos;
        })) << d.dump();
        EXPECT_EQ(d.s().row_text(Side::Caller, 11), list_line("CAR.ZIP", "a car")) << d.dump();
        EXPECT_EQ(d.s().row_text(Side::Caller, 9).find("NO MATCH"), std::string::npos) << d.dump();
        EXPECT_TRUE(d.s().row_text(Side::Caller, 7).ends_with("SEARCH STR: CAR")) << d.dump();
    }
}

// The BBS's last menu is still on a VT-style terminal, where a form feed clears nothing: the
// door's first screen must not show any of it, on a raw line and on a UTF-8 one.
class FirstScreen : public ::testing::TestWithParam<bool> {};

TEST_P(FirstScreen, ClearsWhatTheBbsLeftOnAVtTerminal) {
    const bool utf8 = GetParam();
    CallerDoor d;
    SessionOptions o;
    o.caller_vt_form_feed = true;
    o.caller_utf8 = utf8;
    if (utf8) o.line_options = "utf8";
    for (int row = 1; row <= 24; ++row)
        o.caller_leftovers +=
            "\x1b[" + std::to_string(row) + ";1H" + "PHONE NUM.:a1-217-555-010152)" + std::string(51, '#');
    ASSERT_TRUE(d.start_at_menu(o)) << d.dump();
    ASSERT_TRUE(d.s().wait_for_row_text(Side::Caller, 4, "BOARD NAME:")) << d.dump();
    const std::string screen = d.s().screen_dump(Side::Caller);
    EXPECT_EQ(screen.find('#'), std::string::npos) << screen;
    EXPECT_EQ(screen.find("a1-217"), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(Line, FirstScreen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Utf8" : "Raw";
                         });

// A local log-on (port COM0, speed 0) with one board.
void write_local_logon(Node& node) {
    auto lines = dorinfo("JOHN", "DOE", 60, 0);
    lines[3] = "COM0";
    node.write_lines("DORINFO1.DEF", lines);
    node.write_config({{"Board 1", "555-011", "Town 1", "LISTS\\B1.BBS"}});
}

// A local log-on has no caller to type: a headless console would leave the door waiting out
// the inactivity limit, so it is refused at once.
TEST(LocalLogOn, WithoutAConsoleIsRefusedAtStartUp) {
    Node node;
    write_local_logon(node);
    SessionOptions o;
    o.console = Console::None;  // DOOR_CONSOLE=none
    Session s(node, o);
    EXPECT_EQ(s.wait_exit(), 91);
    const std::string err = s.stderr_text();
    EXPECT_EQ(err.rfind("zm: DOOR_CONSOLE \"none\": ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(node.exists("ZMERROR.DAT"));
}

// In a local log-on the sysop is the caller: Left and Right on the sysop's keyboard move the
// bar as a caller's would, while up stays the sysop's more-time key.
TEST(LocalLogOn, SysopsLeftAndRightMoveTheBarAndUpGivesAMinute) {
    Node node;
    write_local_logon(node);
    node.write_lines("LISTS/B1.BBS", {"ONE.ZIP  a file"});
    Session s(node);
    const auto highlighted = [&s](int n) {
        return s.wait_for_screen(Side::Sysop, [n](const Screen& sc) { return bar_highlights(sc, n); });
    };
    ASSERT_TRUE(highlighted(1)) << s.screen_dump(Side::Sysop) << s.stderr_text();
    ASSERT_TRUE(s.send_keys(keys::kRight));
    ASSERT_TRUE(highlighted(2)) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send_keys(std::string(keys::kRight) + std::string(keys::kRight)));
    ASSERT_TRUE(highlighted(4)) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send_keys(keys::kLeft));
    ASSERT_TRUE(highlighted(3)) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send_keys(keys::kUp));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "Time: 61 mins")) << s.screen_dump(Side::Sysop);
    EXPECT_TRUE(highlighted(3)) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send_keys("q"));
    EXPECT_EQ(s.wait_exit(), 0);
}

}  // namespace
}  // namespace testing_support
