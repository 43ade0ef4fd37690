// The search door end to end: the built zm in a node directory, its screens read through the
// test terminals, keys typed by the caller (or by the sysop in a local log-on).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "menu_bar.h"

namespace testing_support {
namespace {

// Who uses the door: a caller on a socket line (ANSI terminal), or the sysop at the console in
// a local log-on.
enum class Who { Caller, Local };

std::string who_name(const ::testing::TestParamInfo<Who>& info) {
    return info.param == Who::Caller ? "Caller" : "Local";
}

constexpr const char* kQuickReference[] = {
    "",
    " Begin search                                 [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
    " Choose file list(s)  DEFAULT = SEARCH ALL    [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
    " Reset search parameter to search ALL lists   [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
    " Help with Zelko - Marva                      [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
    " QUIT  Return to the Bulletin Board           [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
};

std::string stamp_pattern() {
    return "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
           "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}";
}

// A list line of FILES.BBS form.
std::string entry_line(const std::string& name, const std::string& text) {
    std::string line = name;
    line.resize(13, ' ');
    return line + "  1024  01-02-94  " + text;
}

class Door {
  public:
    explicit Door(Who who = Who::Caller, bool ansi = true) : who_(who), ansi_(ansi) {}

    Node& node() { return node_; }
    Session& s() { return *session_; }
    Who who() const { return who_; }
    Side side() const { return who_ == Who::Caller ? Side::Caller : Side::Sysop; }

    // n boards, board i listing LISTS/Bi.BBS (written by the test when it wants a list).
    void boards(int n, const std::vector<std::string>& names = {}) {
        std::vector<Board> b;
        for (int i = 1; i <= n; ++i) {
            const std::string k = std::to_string(i);
            const std::string name =
                static_cast<size_t>(i) <= names.size() ? names[static_cast<size_t>(i - 1)] : "Board " + k;
            b.push_back({name, "555-01" + k, "Town " + k, "LISTS\\B" + k + ".BBS"});
        }
        node_.write_config(b);
    }
    void list(int board, const std::vector<std::string>& lines) {
        node_.write_lines("LISTS/B" + std::to_string(board) + ".BBS", lines);
    }

    void start(SessionOptions extra = {}) {
        if (who_ == Who::Caller) {
            node_.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60, 38400, ansi_));
        } else {
            auto lines = dorinfo("JOHN", "DOE", 60, 0, ansi_);
            lines[3] = "COM0";
            node_.write_lines("DORINFO1.DEF", lines);
        }
        // The door's clock runs ten times faster, so its 2, 3 and 4 second pauses are short.
        if (!faketime_library().empty()) extra.faketime = "+0 x10";
        extra.console = Console::Pty;
        session_ = std::make_unique<Session>(node_, extra);
    }

    // Starts the door and waits for the main screen's last step: START highlighted.
    void start_at_menu() {
        start();
        ASSERT_TRUE(wait_highlight(1)) << dump();
    }

    bool key(std::string_view bytes) { return who_ == Who::Caller ? s().send(bytes) : s().send_keys(bytes); }

    std::string row(int r) const { return session_->row_text(side(), r); }
    Cell cell(int r, int c, std::optional<Side> on = {}) const {
        return session_->cell(on.value_or(side()), r, c);
    }
    std::string dump() const {
        return session_ ? session_->screen_dump(side()) + session_->stderr_text() : "";
    }

    bool wait_row(int r, std::string_view text, Timeout t = kDefaultTimeout) {
        return s().wait_for_row_text(side(), r, text, t);
    }
    bool wait_text(std::string_view text) { return s().wait_for_text(side(), text); }
    bool wait(const std::function<bool(const Screen&)>& p) { return s().wait_for_screen(side(), p); }

    // The menu bar and quick-reference line show option n highlighted.
    bool wait_highlight(int n) {
        return wait([n](const Screen& sc) {
            if (!bar_highlights(sc, n)) return false;
            std::string q = kQuickReference[n];
            while (!q.empty() && q.back() == ' ') q.pop_back();
            return sc.row_text(2) == q && sc.cell(2, 1).attribute() == 48;
        });
    }

    // The search prompt is up; types the string and ENTER.
    bool search(std::string_view text) {
        if (!key("s") || !wait_row(4, "ENTER SEARCH STRING:")) return false;
        return key(text) && key("\r");
    }

    // The text of row 9 (end-of-list texts) once it holds `text`.
    // Row 9 holds exactly the text (its end-of-list texts are drawn in several pieces).
    bool wait_end_of_list(std::string_view text) {
        return wait([text](const Screen& sc) { return sc.row_text(9) == text; });
    }

  private:
    Who who_;
    bool ansi_;
    Node node_;
    std::unique_ptr<Session> session_;
};

// Checks a run of cells: the glyphs of the code page 437 text and one attribute.
void expect_run(const Door& d, int r, int c, std::string_view cp437, int attribute,
                std::optional<Side> on = {}) {
    for (size_t i = 0; i < cp437.size(); ++i) {
        const Cell got = d.cell(r, c + static_cast<int>(i), on);
        EXPECT_EQ(got.text(), cp437_to_utf8(cp437.substr(i, 1))) << "row " << r << " col " << c + i << "\n"
                                                                 << d.dump();
        EXPECT_EQ(got.attribute(), attribute) << "row " << r << " col " << c + i << " '" << got.text() << "'";
    }
}

// The chooser's box: a frame from column 28 of row 3, one row a board, the cursor block in
// column 29 and the mark in column 30.
const std::string kCheck = "\xFB";
const std::string kBlock = "\xDB";

// The chooser's page is complete once its cursor block is up (or, with no board, its bottom border).
bool chooser_open(Door& d) {
    d.key("c");
    return d.wait([](const Screen& sc) {
        return sc.row_text(12).starts_with("SPECIAL KEYS") &&
               (sc.cell(4, 29).text() == "\u2588" || sc.cell(4, 28).text() == "\u255A");
    });
}

// The chooser ended: its box is gone and row 2 shows the menu's hint again.
bool chooser_closed(Door& d, int option = 2) {
    return d.wait([](const Screen& sc) { return sc.cell(3, 28).blank() && sc.row_text(12).empty(); }) &&
           d.wait_highlight(option);
}

bool cursor_on(Door& d, int row) {
    return d.wait([row](const Screen& sc) {
        return sc.cell(row, 29).text() == "\u2588" && sc.cell(row, 29).attribute() == 48 &&
               (row == 4 || sc.cell(row - 1, 29).blank());
    });
}

class MainScreen : public ::testing::TestWithParam<Who> {};

// The caller's terminal and the sysop's console show the same main screen.
TEST_P(MainScreen, ShowsTitleBarQuickReferenceAndPanel) {
    Door d(GetParam());
    d.node().write_config({{"Night Owl", "1-217-555-0101", "Springfield, IL", "LISTS\\B1.BBS"}});
    d.start_at_menu();
    std::vector<Side> sides = {d.side()};
    if (d.who() == Who::Caller) {
        sides.push_back(Side::Sysop);
        ASSERT_TRUE(d.s().wait_for_screen(Side::Sysop, [](const Screen& sc) {
            return sc.cell(1, 22).attribute() == 31;
        })) << d.s().screen_dump(Side::Sysop);
    }
    for (Side on : sides) {
        SCOPED_TRACE(on == Side::Caller ? "caller" : "sysop");
        expect_run(d, 1, 1, " Zelko - Marva 3.01 ", 79, on);
        expect_run(d, 1, 21, " START ", 31, on);
        expect_run(d, 1, 28, " CHOOSE LIST  RESET  HELP  QUIT ", 112, on);
        expect_run(d, 1, 60, std::string(21, ' '), 112, on);
        expect_run(d, 2, 1, kQuickReference[1], 48, on);
        const char* labels[] = {"BOARD NAME:", "PHONE NUM.:", "ADDRESS   :", "SEARCH STR:", "MATCHES   :"};
        for (int i = 0; i < 5; ++i) expect_run(d, 4 + i, 3, labels[i], 15, on);
        expect_run(d, 4, 15, "Night Owl", 3, on);
        expect_run(d, 5, 15, "1-217-555-0101", 3, on);
        expect_run(d, 6, 15, "Springfield, IL", 3, on);
        EXPECT_EQ(d.s().row_text(on, 3), "");
        EXPECT_EQ(d.s().row_text(on, 7), "  SEARCH STR:");
        for (int r = 9; r <= 23; ++r) EXPECT_EQ(d.s().row_text(on, r), "") << "row " << r;
    }
}

TEST_P(MainScreen, EmptyBoardListShowsTheEndMarker) {
    Door d(GetParam());
    d.node().write_lines("zm3.cfg", {"; no boards yet", ""});
    d.start_at_menu();
    EXPECT_EQ(d.row(4), "  BOARD NAME: EOF");
    EXPECT_EQ(d.row(5), "  PHONE NUM.:");
    EXPECT_EQ(d.row(6), "  ADDRESS   :");
}

// The panel's fields are blanked before a board is shown: a short name leaves nothing of a
// longer one.
TEST_P(MainScreen, ShortNameLeavesNoRemnantOfALongerOne) {
    Door d(GetParam());
    d.boards(2, {"The Longest Board Name 24", "Short"});
    d.start_at_menu();
    ASSERT_TRUE(d.wait_row(4, "The Longest Board Name 2"));
    ASSERT_TRUE(chooser_open(d)) << d.dump();
    for (const char* k : {">", " ", "\r"}) d.key(k);
    EXPECT_TRUE(d.wait([](const Screen& sc) { return sc.row_text(4) == "  BOARD NAME: Short"; })) << d.dump();
}

INSTANTIATE_TEST_SUITE_P(Who, MainScreen, ::testing::Values(Who::Caller, Who::Local), who_name);

class Start : public ::testing::TestWithParam<Who> {};

TEST_P(Start, MissingConfigurationEndsWithErrorlevel1AndALogLine) {
    Door d(GetParam());
    d.start();
    // The notice line ends in column 80; the message's line feed takes it to row 2 on both screens.
    EXPECT_TRUE(d.wait_row(2, "ERROR: I could not open output configuration file [zm3.cfg].")) << d.dump();
    // The title and the notice line stay on row 1: the menu bar was never drawn.
    EXPECT_TRUE(d.wait_row(1, "Zelko - Marva 3.01"));
    expect_run(d, 1, 21, " File-list", 113);
    EXPECT_EQ(d.s().wait_exit(), 1);
    EXPECT_NE(d.s().stderr_text().find("MS-DOS Error: No such file or directory"), std::string::npos);
    const auto lines = d.node().lines("ZMERROR.DAT");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex("\\* ERROR \\*  Could not find zm3\\.cfg file  " + stamp_pattern())))
        << lines[0];
}

TEST_P(Start, WithoutAnsiTContinuesAndOtherKeysHangUp) {
    for (const char* k : {"t", "\r"}) {
        Door d(GetParam(), false);
        d.boards(1);
        d.start();
        ASSERT_TRUE(d.wait_text("You have ANSI OFF.  Press T to try anyway or any other key to exit"))
            << d.dump();
        EXPECT_TRUE(d.wait_text("This Door is only available in ANSI GRAPHICS mode."));
        d.key(k);
        if (k[0] == 't') {
            EXPECT_TRUE(d.wait_text("Zelko - Marva 3.01")) << d.dump();
            EXPECT_TRUE(d.s().running());
            d.key("q");
            EXPECT_EQ(d.s().wait_exit(), 0);
        } else {
            EXPECT_EQ(d.s().wait_exit(), 0);
            if (d.who() == Who::Caller) {
                EXPECT_EQ(d.s().caller_bytes().find("Zelko"), std::string::npos);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Who, Start, ::testing::Values(Who::Caller, Who::Local), who_name);

class Menu : public ::testing::TestWithParam<Who> {};

TEST_P(Menu, MoveKeysWrapAroundAndRedrawBothRows) {
    Door d(GetParam());
    d.boards(2);
    d.start_at_menu();
    struct Step {
        const char* key;
        int highlighted;
    };
    const Step steps[] = {{"<", 5}, {">", 1}, {".", 2}, {">", 3}, {",", 2}, {"<", 1}, {",", 5}, {".", 1}};
    for (const Step& step : steps) {
        d.key(step.key);
        ASSERT_TRUE(d.wait_highlight(step.highlighted)) << "after " << step.key << "\n" << d.dump();
    }
}

TEST_P(Menu, QuitShowsTheNoticeAndEndsWithErrorlevel0) {
    for (const char* k : {"q", "\x1b"}) {
        Door d(GetParam());
        d.boards(1);
        d.start_at_menu();
        d.key(k);
        EXPECT_TRUE(d.wait([](const Screen& sc) {
            return sc.cell(1, 21).attribute() == 113 && sc.cell(1, 80).attribute() == 113 &&
                   sc.row_text(1).find("START") == std::string::npos;
        })) << d.dump();
        EXPECT_EQ(d.s().wait_exit(), 0);
    }
}

TEST_P(Menu, QuestionMarkTakesHelpAndEnterTakesItAgain) {
    Door d(GetParam());
    d.boards(1);
    d.start_at_menu();
    d.key("?");
    ASSERT_TRUE(d.wait_row(4, "ZELKO - MARVA  2.01    H E L P")) << d.dump();
    EXPECT_TRUE(d.wait_highlight(4));
    d.key("x");
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.row_text(10).empty(); })) << d.dump();
    d.key("\r");
    EXPECT_TRUE(d.wait_row(4, "ZELKO - MARVA  2.01    H E L P")) << d.dump();
}

// Keys outside the menu's table send nothing: of the keys typed, only the move key redraws the bar.
TEST(MenuLine, OtherKeysSendNothing) {
    Door d(Who::Caller);
    d.boards(1);
    d.start_at_menu();
    // START is drawn highlighted before the menu's own attribute is set: the mark comes after
    // that last sequence of the start-up, so only what the keys bring is counted.
    ASSERT_TRUE(d.s().wait_for_last_bytes(" START \x1b[0;30;47m")) << d.dump();
    const size_t mark = d.s().caller_bytes().size();
    d.key("1 xz\n");
    d.key(">");
    ASSERT_TRUE(d.wait_highlight(2)) << d.dump();
    const std::string sent = d.s().caller_bytes().substr(mark);
    size_t redraws = 0;
    for (size_t at = sent.find("\x1b[1;21H"); at != std::string::npos; at = sent.find("\x1b[1;21H", at + 1))
        ++redraws;
    EXPECT_EQ(redraws, 1u);
}

// The caller's terminal is sent the cursor move first, then the colour, then the text: for the
// blank bar and the quick-reference line at start-up, and for the quick-reference line of a redraw.
TEST(MenuLine, CursorComesBeforeTheColourOfTheBarAndTheQuickReferenceLine) {
    Door d(Who::Caller);
    d.boards(1);
    d.start_at_menu();
    const std::string esc = "\x1b[";
    // From the notice line's blue on light grey, black on light grey changes the foreground only.
    EXPECT_TRUE(
        d.s().wait_for_bytes(esc + "1;21H" + esc + "30m" + std::string(60, ' ') + esc + "1;21H" + " START "))
        << d.dump();
    // From the panel's cyan on black: black on cyan.
    EXPECT_TRUE(d.s().wait_for_bytes(esc + "2;1H" + esc + "30;46m" + kQuickReference[1])) << d.dump();
    d.key(">");
    ASSERT_TRUE(d.wait_highlight(2)) << d.dump();
    // The redraw ends the bar with QUIT in black on light grey: only the background changes.
    EXPECT_TRUE(d.s().wait_for_bytes(" QUIT " + esc + "2;1H" + esc + "46m" + kQuickReference[2])) << d.dump();
}

INSTANTIATE_TEST_SUITE_P(Who, Menu, ::testing::Values(Who::Caller, Who::Local), who_name);

class Search : public ::testing::TestWithParam<Who> {};

TEST_P(Search, ShowsLinesThatPassTheFilterAndHoldTheString) {
    Door d(GetParam());
    d.boards(1);
    d.list(1, {entry_line("CARD.ZIP", "Card game"), entry_line("card.zip", "lower case name"),
               entry_line("SCAR.ARC", "Pirate game"), "                    Needs a sound card.",
               entry_line(".CARRC", "dot first"), entry_line("LONGCARNAME.ZIP", "long name"),
               entry_line("BOAT.ZIP", "no match here")});
    d.start_at_menu();
    ASSERT_TRUE(d.search("car"));
    ASSERT_TRUE(d.wait_end_of_list(" SEARCH COMPLETED * Press any key to continue")) << d.dump();

    EXPECT_EQ(d.row(11), entry_line("CARD.ZIP", "Card game"));
    EXPECT_EQ(d.row(12), entry_line("card.zip", "lower case name"));
    EXPECT_EQ(d.row(13), entry_line("SCAR.ARC", "Pirate game"));
    EXPECT_EQ(d.row(14), "");
    expect_run(d, 11, 1, "CARD.ZIP", 15);
    expect_run(d, 8, 15, "3", 14);
    expect_run(d, 7, 15, "CAR", 3);
    expect_run(d, 9, 2, "SEARCH COMPLETED", 14);
    d.key("x");
    EXPECT_TRUE(d.wait_highlight(1)) << d.dump();
    EXPECT_TRUE(d.wait([](const Screen& sc) { return sc.row_text(11).empty() && sc.row_text(9).empty(); }));
}

// A matching last line is shown once, whether or not it ends with a line end.
TEST_P(Search, LastLineOfAListIsShownOnce) {
    for (const char* end : {"\r\n", ""}) {
        Door d(GetParam());
        d.boards(1);
        d.node().write("LISTS/B1.BBS",
                       entry_line("ONE.ZIP", "first") + "\r\n" + entry_line("LAST.ZIP", "last one") + end);
        d.start_at_menu();
        ASSERT_TRUE(d.search("zip"));
        ASSERT_TRUE(d.wait_end_of_list(" SEARCH COMPLETED * Press any key to continue")) << d.dump();
        EXPECT_EQ(d.row(12), entry_line("LAST.ZIP", "last one"));
        EXPECT_EQ(d.row(13), "");
        expect_run(d, 8, 15, "2", 14);
    }
}

TEST_P(Search, PagesAfterElevenMatches) {
    Door d(GetParam());
    d.boards(1);
    std::vector<std::string> lines;
    for (int i = 1; i <= 13; ++i) lines.push_back(entry_line("GAME" + std::to_string(i) + ".ZIP", "a game"));
    d.list(1, lines);
    d.start_at_menu();
    ASSERT_TRUE(d.search("game"));
    const std::string prompt =
        " ================ PRESS Q TO QUIT OR ANY OTHER KEY TO CONTINUE ==============";
    ASSERT_TRUE(d.wait([&](const Screen& sc) { return sc.row_text(22) == prompt; })) << d.dump();
    EXPECT_EQ(d.row(11), lines[0]);
    EXPECT_EQ(d.row(21), lines[10]);
    expect_run(d, 22, 1, prompt, 10);
    expect_run(d, 8, 15, "11", 14);
    EXPECT_EQ(d.row(8), "  MATCHES   : 11");  // LOOKING... is off while the page waits
    d.key("x");
    ASSERT_TRUE(d.wait_end_of_list(" SEARCH COMPLETED * Press any key to continue")) << d.dump();
    EXPECT_EQ(d.row(11), lines[11]);
    EXPECT_EQ(d.row(12), lines[12]);
    EXPECT_EQ(d.row(13), "");
    EXPECT_EQ(d.row(22), "");
    expect_run(d, 8, 15, "13", 14);
}

TEST_P(Search, QOrEscAtAPageBreakEndsTheSearch) {
    for (const char* k : {"q", "\x1b"}) {
        Door d(GetParam());
        d.boards(2);
        std::vector<std::string> lines;
        for (int i = 1; i <= 12; ++i)
            lines.push_back(entry_line("GAME" + std::to_string(i) + ".ZIP", "a game"));
        d.list(1, lines);
        d.list(2, {entry_line("GAMEX.ZIP", "board two")});
        d.start_at_menu();
        ASSERT_TRUE(d.search("game"));
        ASSERT_TRUE(d.wait_row(22, "PRESS Q TO QUIT")) << d.dump();
        d.key(k);
        ASSERT_TRUE(d.wait_highlight(1)) << d.dump();
        ASSERT_TRUE(
            d.wait([](const Screen& sc) { return sc.row_text(11).empty() && sc.row_text(22).empty(); }));
        // Back at the menu: the next key is the menu's.
        d.key(">");
        EXPECT_TRUE(d.wait_highlight(2)) << d.dump();
        EXPECT_FALSE(d.s().screen_dump(d.side()).find("GAMEX") != std::string::npos);
    }
}

// All lists of five boards, no match: the Q hint after every list but the last, which completes.
TEST_P(Search, EndOfListTextsWhenAllListsAreSearched) {
    Door d(GetParam());
    d.boards(5);
    for (int b = 1; b <= 5; ++b)
        d.list(b,
               b == 3 ? std::vector<std::string>{} : std::vector<std::string>{entry_line("FILE.ZIP", "x")});
    d.start_at_menu();
    ASSERT_TRUE(d.search("zzz"));
    for (int b = 1; b <= 4; ++b) {
        ASSERT_TRUE(d.wait_row(4, "Board " + std::to_string(b))) << d.dump();
        ASSERT_TRUE(
            d.wait_end_of_list("  NO MATCH FOUND * Press any key to continue or Q to QUIT searching."))
            << d.dump();

        expect_run(d, 9, 3, "NO MATCH FOUND", 14);
        d.key(b % 2 ? "\x1b" : "x");  // ESC goes on to the next list here
    }
    ASSERT_TRUE(d.wait_end_of_list("  NO MATCH FOUND  SEARCH COMPLETED * Press any key to continue"))
        << d.dump();

    EXPECT_EQ(d.row(4), "  BOARD NAME: Board 5");
    d.key("x");
    EXPECT_TRUE(d.wait_highlight(1));
}

// Marks on lists 2 and 4 of five: no Q hint, completion after list 4, and Q after list 2 ends it.
TEST_P(Search, EndOfListTextsWhenMarkedListsAreSearched) {
    Door d(GetParam());
    d.boards(5);
    for (int b = 1; b <= 5; ++b) d.list(b, {entry_line("FILE.ZIP", "board " + std::to_string(b))});
    d.start_at_menu();
    d.key("c");
    ASSERT_TRUE(d.wait_row(8, "Board 5")) << d.dump();
    for (const char* k : {">", " ", ">", ">", " ", "\r"}) d.key(k);
    ASSERT_TRUE(d.wait_row(4, "BOARD NAME: Board 2")) << d.dump();
    ASSERT_TRUE(d.search("board"));
    ASSERT_TRUE(d.wait_end_of_list("* Press any key to continue")) << d.dump();
    EXPECT_EQ(d.row(11), entry_line("FILE.ZIP", "board 2"));

    d.key("x");
    ASSERT_TRUE(d.wait_end_of_list(" SEARCH COMPLETED * Press any key to continue")) << d.dump();
    EXPECT_EQ(d.row(11), entry_line("FILE.ZIP", "board 4"));

    d.key("x");
    ASSERT_TRUE(d.wait_highlight(1));

    ASSERT_TRUE(d.search("board"));
    ASSERT_TRUE(d.wait_end_of_list("* Press any key to continue")) << d.dump();
    d.key("q");
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.row_text(9).empty() && sc.row_text(11).empty(); }));
    EXPECT_TRUE(d.wait_highlight(1));
    EXPECT_TRUE(d.wait_row(4, "BOARD NAME: Board 2")) << d.dump();
}

TEST_P(Search, MissingListIsShownLoggedAndSkipped) {
    Door d(GetParam());
    d.boards(2);
    d.list(2, {entry_line("TOOL.ZIP", "found on board two")});
    d.start_at_menu();
    ASSERT_TRUE(d.search("tool"));
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.cell(9, 38).attribute() == 79; })) << d.dump();
    expect_run(d, 9, 1, "ERROR: I could not open LISTS\\B1.BBS  ", 79);
    EXPECT_EQ(d.row(4), "  BOARD NAME: Board 1");
    EXPECT_TRUE(d.s().wait_for_stderr("MS-DOS Error: No such file or directory"));
    // Board two follows without a key.
    ASSERT_TRUE(d.wait_row(11, "found on board two")) << d.dump();
    ASSERT_TRUE(d.wait_end_of_list(" SEARCH COMPLETED * Press any key to continue")) << d.dump();
    EXPECT_EQ(d.row(10), "");
    const auto log = d.node().lines("ZMERROR.DAT");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        log[0], std::regex("\\* ERROR \\*  Could not find LISTS\\\\B1\\.BBS" + stamp_pattern())))
        << log[0];
    if (d.who() == Who::Caller) {
        EXPECT_EQ(d.s().caller_bytes().find("MS-DOS Error"), std::string::npos);
        EXPECT_NE(d.s().caller_bytes().find("\aERROR: I could not open"), std::string::npos);
    }
}

TEST_P(Search, EmptyStringOrNoBoardsGoesBackToTheMenu) {
    for (const int boards : {1, 0}) {
        Door d(GetParam());
        d.boards(boards);  // board 1 has no list: opening it would log an error
        d.start_at_menu();
        ASSERT_TRUE(d.search(boards ? "" : "x"));
        ASSERT_TRUE(d.wait([](const Screen& sc) {
            return sc.row_text(3).empty() && sc.row_text(4).find("ENTER") == std::string::npos;
        })) << d.dump();
        EXPECT_TRUE(d.wait_highlight(1));
        d.key(">");
        EXPECT_TRUE(d.wait_highlight(2)) << d.dump();
        EXPECT_FALSE(d.node().exists("ZMERROR.DAT"));
        EXPECT_EQ(d.row(9), "");
    }
}

// Keys typed ahead of the scan, in the same write as the search string, wait in the kit's input
// buffer and are taken one per line read: the first key on the first line, the next on the second.
bool search_with_keys_ahead(Door& d, std::string_view text, std::string_view keys) {
    return d.key("s") && d.wait_row(4, "ENTER SEARCH STRING:") &&
           d.key(std::string(text) + "\r" + std::string(keys));
}

// The scan showed `shown` and then stopped: the work rows cleared, START highlighted again.
bool scan_stopped_after(Door& d, std::string_view shown) {
    return d.s().wait_for_bytes(shown) && d.wait([](const Screen& sc) {
        return sc.row_text(11).empty() && sc.row_text(8) == "  MATCHES   :" &&
               sc.cell(1, 22).attribute() == 31;
    });
}

// S, s or ESC while a list is scanned stop the search: the line it was taken on and the rest of
// the list are not shown, nor are the next board's lines. An ESC is known to stand alone (not to
// start a cursor key) once a key follows it or a short pause passes: here an x follows at once.
TEST(SearchScan, SOrEscWhileScanningStopsTheSearch) {
    for (const char* k : {"s", "S", "\x1bx"}) {
        Door d(Who::Caller);
        d.boards(2);
        d.list(1, {entry_line("TOOL1.ZIP", "first"), entry_line("TOOL2.ZIP", "second"),
                   entry_line("TOOL3.ZIP", "third")});
        d.list(2, {entry_line("TOOL.ZIP", "board two")});
        d.start_at_menu();
        ASSERT_TRUE(search_with_keys_ahead(d, "tool", std::string("x") + k));
        ASSERT_TRUE(scan_stopped_after(d, "first")) << d.dump();
        EXPECT_EQ(d.s().caller_bytes().find("second"), std::string::npos);
        EXPECT_EQ(d.s().caller_bytes().find("board two"), std::string::npos);
        EXPECT_NE(d.s().caller_bytes().find("LOOKING... S=STOP"), std::string::npos);
        EXPECT_EQ(d.row(9), "");
        d.key(">");
        EXPECT_TRUE(d.wait_highlight(2)) << d.dump();
    }
}

// Keys typed ahead are taken one per line read: the Q is dropped on one line and the S stops
// the scan on the next, so exactly one line is shown.
TEST(SearchScan, TypedAheadKeysAreTakenOnePerLine) {
    Door d(Who::Caller);
    d.boards(1);
    d.list(1, {entry_line("TOOL0.ZIP", "line one"), entry_line("TOOL.ZIP", "line two"),
               entry_line("TOOL.ZIP", "line three")});
    d.start_at_menu();
    ASSERT_TRUE(search_with_keys_ahead(d, "tool", "qS"));
    ASSERT_TRUE(scan_stopped_after(d, "line one")) << d.dump();
    EXPECT_EQ(d.s().caller_bytes().find("line two"), std::string::npos);
    d.key(">");
    EXPECT_TRUE(d.wait_highlight(2)) << d.dump();
}

INSTANTIATE_TEST_SUITE_P(Who, Search, ::testing::Values(Who::Caller, Who::Local), who_name);

class Chooser : public ::testing::TestWithParam<Who> {};

TEST_P(Chooser, FiveBoardsOnOnePage) {
    Door d(GetParam());
    d.boards(5);
    d.start_at_menu();
    ASSERT_TRUE(chooser_open(d)) << d.dump();
    expect_run(d, 2, 47, "[<]=UP  [>]=DOWN  ", 48);
    expect_run(d, 3, 28, "\xC9" + std::string(29, '\xCD') + "\xBB", 49);
    for (int b = 1; b <= 5; ++b) {
        expect_run(d, 3 + b, 28, "\xBA", 49);
        expect_run(d, 3 + b, 31, "Board " + std::to_string(b), 49);
        expect_run(d, 3 + b, 58, "\xBA", 49);
    }
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.cell(9, 28).text() == "\u255A"; })) << d.dump();
    expect_run(d, 9, 28, "\xC8" + std::string(29, '\xCD') + "\xBC", 49);
    EXPECT_TRUE(d.cell(10, 28).blank());
    const char* help[] = {"SPECIAL KEYS", "", "ESC = Done", "<    = UP", ">    = Down", "SPACE to Select"};
    for (int i = 0; i < 6; ++i) expect_run(d, 12 + i, 1, help[i], 3);
    ASSERT_TRUE(cursor_on(d, 4)) << d.dump();

    for (int i = 0; i < 10; ++i) d.key(">");
    ASSERT_TRUE(cursor_on(d, 8)) << d.dump();
    EXPECT_TRUE(d.cell(7, 29).blank());
    d.key(" ");
    ASSERT_TRUE(d.wait([](const Screen& sc) {
        return sc.cell(8, 30).text() == "\u221A" && sc.cell(8, 37).attribute() == 48;
    })) << d.dump();
    expect_run(d, 8, 30, kCheck + "Board 5", 48);
    d.key("\r");
    ASSERT_TRUE(chooser_closed(d)) << d.dump();
    // The panel shows the first marked board.
    EXPECT_TRUE(d.wait_row(4, "  BOARD NAME: Board 5")) << d.dump();
}

TEST_P(Chooser, TwentyFiveBoardsOnTwoPagesAndMarksKept) {
    Door d(GetParam());
    d.boards(25);
    d.start_at_menu();
    ASSERT_TRUE(chooser_open(d)) << d.dump();
    ASSERT_TRUE(d.wait_row(23, "PRESS ENTER FOR MORE.")) << d.dump();
    for (int b = 1; b <= 19; ++b) expect_run(d, 3 + b, 31, "Board " + std::to_string(b), 49);
    expect_run(d, 23, 28, "\xC8\xCD\xB5 ", 49);
    expect_run(d, 23, 32, " PRESS ENTER FOR MORE. ", 62);
    expect_run(d, 23, 55, " \xC6\xCD\xBC", 49);
    d.key("\r");
    ASSERT_TRUE(d.wait_row(4, "Board 20")) << d.dump();
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.cell(10, 28).text() == "\u255A"; })) << d.dump();
    for (int b = 20; b <= 25; ++b) expect_run(d, b - 16, 31, "Board " + std::to_string(b), 49);
    EXPECT_TRUE(d.cell(11, 28).blank());
    EXPECT_TRUE(d.cell(23, 28).blank());
    d.key(" ");
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.cell(4, 30).text() == "\u221A"; })) << d.dump();
    d.key("d");
    ASSERT_TRUE(chooser_closed(d)) << d.dump();
    EXPECT_TRUE(d.wait_row(4, "  BOARD NAME: Board 20")) << d.dump();

    // The marks show again on the next call, and ESC on the first page ends it at once.
    ASSERT_TRUE(chooser_open(d)) << d.dump();
    ASSERT_TRUE(d.wait_row(23, "PRESS ENTER FOR MORE.")) << d.dump();
    d.key(" ");  // marks board 1
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.cell(4, 30).text() == "\u221A"; })) << d.dump();
    const size_t before_esc = d.s().caller_bytes().size();
    d.key("\x1b");
    ASSERT_TRUE(chooser_closed(d)) << d.dump();
    // The second page is never shown.
    if (d.who() == Who::Caller) {
        EXPECT_EQ(d.s().caller_bytes().find("Board 21", before_esc), std::string::npos);
    }

    EXPECT_TRUE(d.wait_row(4, "  BOARD NAME: Board 1")) << d.dump();
    ASSERT_TRUE(chooser_open(d)) << d.dump();
    ASSERT_TRUE(d.wait_row(23, "PRESS ENTER FOR MORE.")) << d.dump();
    expect_run(d, 4, 30, kCheck + "Board 1", 48);
    d.key("\r");
    ASSERT_TRUE(d.wait_row(4, "Board 20")) << d.dump();
    ASSERT_TRUE(cursor_on(d, 4)) << d.dump();
    expect_run(d, 4, 30, kCheck + "Board 20", 48);
    expect_run(d, 5, 30, " Board 21", 49);
}

// A page that ends with the last board gets the plain border and is the last page; with no
// board at all the chooser shows its empty box.
TEST_P(Chooser, PageEndingAtTheLastBoardIsTheLast) {
    for (const int n : {19, 0}) {
        Door d(GetParam());
        d.boards(n);
        d.start_at_menu();
        ASSERT_TRUE(chooser_open(d)) << d.dump();
        const int bottom = n + 4;
        ASSERT_TRUE(d.wait([bottom](const Screen& sc) { return sc.cell(bottom, 28).text() == "\u255A"; }))
            << d.dump();
        expect_run(d, bottom, 28, "\xC8" + std::string(29, '\xCD') + "\xBC", 49);
        if (n == 0) d.key(" ");  // no board under the cursor: nothing to mark
        d.key("\r");
        ASSERT_TRUE(chooser_closed(d)) << n << " boards\n" << d.dump();
        EXPECT_TRUE(d.wait_row(4, n ? "  BOARD NAME: Board 1" : "  BOARD NAME: EOF")) << d.dump();
    }
}

TEST_P(Chooser, DoneBoardEndsTheListButNotTheSearch) {
    Door d(GetParam());
    d.boards(4, {"Alpha", "Beta", "DONE! (lists below are old)", "Delta"});
    for (int b = 1; b <= 4; ++b) d.list(b, {entry_line("FILE.ZIP", "on board " + std::to_string(b))});
    d.start_at_menu();
    ASSERT_TRUE(chooser_open(d)) << d.dump();
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.cell(6, 28).text() == "\u255A"; })) << d.dump();
    expect_run(d, 4, 31, "Alpha", 49);
    expect_run(d, 5, 31, "Beta", 49);
    EXPECT_EQ(d.s().screen_dump(d.side()).find("Delta"), std::string::npos);
    d.key("\r");
    ASSERT_TRUE(chooser_closed(d)) << d.dump();
    ASSERT_TRUE(d.search("on board"));
    for (int b = 1; b <= 3; ++b) {
        ASSERT_TRUE(d.wait_row(11, "on board " + std::to_string(b))) << d.dump();
        ASSERT_TRUE(d.wait_end_of_list("* Press any key to continue or Q to QUIT searching.")) << d.dump();
        d.key("x");
    }
    ASSERT_TRUE(d.wait_row(11, "on board 4")) << d.dump();
    EXPECT_TRUE(d.wait_row(4, "BOARD NAME: Delta"));
}

// Marking one board limits the search to it; unmarking it searches every list again.
TEST_P(Chooser, MarkingAndUnmarkingSwitchTheSearch) {
    Door d(GetParam());
    d.boards(3);
    for (int b = 1; b <= 3; ++b) d.list(b, {entry_line("FILE.ZIP", "on board " + std::to_string(b))});
    d.start_at_menu();
    ASSERT_TRUE(chooser_open(d)) << d.dump();
    for (const char* k : {">", ">", " ", "\r"}) d.key(k);
    ASSERT_TRUE(chooser_closed(d)) << d.dump();
    ASSERT_TRUE(d.wait_row(4, "  BOARD NAME: Board 3")) << d.dump();
    ASSERT_TRUE(d.search("on board"));
    ASSERT_TRUE(d.wait_end_of_list(" SEARCH COMPLETED * Press any key to continue")) << d.dump();
    EXPECT_EQ(d.row(11), entry_line("FILE.ZIP", "on board 3"));
    d.key("x");
    ASSERT_TRUE(d.wait_highlight(1));

    ASSERT_TRUE(chooser_open(d)) << d.dump();
    for (const char* k : {">", ">", " ", "\r"}) d.key(k);
    ASSERT_TRUE(chooser_closed(d)) << d.dump();
    ASSERT_TRUE(d.wait_row(4, "  BOARD NAME: Board 1")) << d.dump();
    ASSERT_TRUE(d.search("on board"));
    ASSERT_TRUE(d.wait_end_of_list("* Press any key to continue or Q to QUIT searching.")) << d.dump();
    EXPECT_EQ(d.row(11), entry_line("FILE.ZIP", "on board 1"));
}

INSTANTIATE_TEST_SUITE_P(Who, Chooser, ::testing::Values(Who::Caller, Who::Local), who_name);

class ResetAndHelp : public ::testing::TestWithParam<Who> {};

TEST_P(ResetAndHelp, ResetClearsTheMarksBehindABox) {
    Door d(GetParam());
    d.boards(7);
    d.start_at_menu();
    ASSERT_TRUE(chooser_open(d)) << d.dump();
    for (const char* k : {">", " ", ">", ">", ">", ">", ">", " ", "\r"}) d.key(k);
    ASSERT_TRUE(chooser_closed(d)) << d.dump();
    ASSERT_TRUE(d.wait_row(4, "  BOARD NAME: Board 2")) << d.dump();
    d.key("r");
    ASSERT_TRUE(d.wait_row(4, "The search parameter has been reset to ALL")) << d.dump();
    expect_run(d, 3, 31, "\xC9" + std::string(48, '\xCD') + "\xBB", 52);
    expect_run(d, 4, 31, "\xBA", 52);
    expect_run(d, 4, 32, "   The search parameter has been reset to ALL   ", 113);
    expect_run(d, 4, 80, "\xBA", 52);
    expect_run(d, 5, 31, "\xC8" + std::string(48, '\xCD') + "\xBC", 52);
    EXPECT_TRUE(d.wait_highlight(3));
    // A key typed during the pause is the menu's once the box is gone.
    d.key("c");
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.row_text(12).starts_with("SPECIAL KEYS"); }))
        << d.dump();
    EXPECT_TRUE(cursor_on(d, 4));
    EXPECT_TRUE(d.cell(5, 30).blank());
    EXPECT_TRUE(d.cell(10, 30).blank());
    EXPECT_EQ(d.row(5).find("reset to ALL"), std::string::npos);
    d.key("\r");
    ASSERT_TRUE(chooser_closed(d));
    EXPECT_TRUE(d.wait_row(4, "  BOARD NAME: Board 1")) << d.dump();
}

TEST_P(ResetAndHelp, HelpPageAndItsClearing) {
    Door d(GetParam());
    d.node().write_config({{"Night Owl", "555-0101", "Springfield", "LISTS\\B1.BBS"}});
    d.start_at_menu();
    d.key("h");
    ASSERT_TRUE(d.wait_row(23, "PRESS ANY KEY TO RETURN")) << d.dump();
    expect_run(d, 3, 15, "\xC9" + std::string(53, '\xCD') + "\xBB", 30);
    expect_run(d, 4, 15, "\xBA           ZELKO - MARVA  2.01    H E L P            \xBA", 30);
    expect_run(d, 9, 15, "\xBA           a group of lists.  a \xFB marks the list.    \xBA", 30);
    expect_run(d, 22, 15, "\xBA  IE: CAR, CARd, CARdinal, CARpet......              \xBA", 30);
    expect_run(d, 23, 15,
               "\xC8" + std::string(9, '\xCD') + "      PRESS ANY KEY TO RETURN     " +
                   std::string(10, '\xCD') + "\xBC",
               30);
    EXPECT_TRUE(d.wait_highlight(4));
    d.key("x");
    ASSERT_TRUE(d.wait([](const Screen& sc) { return sc.row_text(23).empty() && sc.row_text(9).empty(); }))
        << d.dump();
    // Rows 3 to 23 hold only the panel: labels and the values of the board shown.
    const std::vector<std::string> panel = {"",
                                            "  BOARD NAME: Night Owl",
                                            "  PHONE NUM.: 555-0101",
                                            "  ADDRESS   : Springfield",
                                            "  SEARCH STR:",
                                            "  MATCHES   :"};
    EXPECT_TRUE(d.wait([&panel](const Screen& sc) {
        for (int r = 3; r <= 23; ++r)
            if (sc.row_text(r) != (r < 9 ? panel[static_cast<size_t>(r - 3)] : "")) return false;
        return true;
    })) << d.dump();
    EXPECT_TRUE(d.wait_highlight(4));
}

INSTANTIATE_TEST_SUITE_P(Who, ResetAndHelp, ::testing::Values(Who::Caller, Who::Local), who_name);

// A caller without ANSI who went on with T: the help page is blanked with 77 spaces a row,
// with nothing in between, before the labels are written again.
TEST(PlainCaller, HelpIsBlankedWithSpaces) {
    Door d(Who::Caller, false);
    d.boards(1);
    d.start();
    ASSERT_TRUE(d.s().wait_for_bytes("Press T to try anyway")) << d.dump();
    d.key("t");
    ASSERT_TRUE(d.s().wait_for_bytes(" START  CHOOSE LIST ")) << d.s().caller_bytes();
    d.key("h");
    ASSERT_TRUE(d.s().wait_for_bytes("PRESS ANY KEY TO RETURN")) << d.s().caller_bytes();
    d.key("x");
    EXPECT_TRUE(d.s().wait_for_bytes(std::string(21 * 77, ' ') + "BOARD NAME:")) << d.s().caller_bytes();
    EXPECT_EQ(d.s().caller_bytes().find("\x1b["), std::string::npos);
}

}  // namespace
}  // namespace testing_support
