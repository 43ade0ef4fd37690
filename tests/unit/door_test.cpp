// The search door's rules that need no kit: the board list's line rules, the search's line
// filter and test, and the error log's line.
#include "door/door.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "error_log.h"

namespace {

// Expected texts as the table stores them: name, phone and address keep their newline when it
// fits, while the path loses its last character.
struct Board {
    std::string name, phone, address, path;
};

// The end marker takes the row after the last board, so boards needs entry - 1 elements; the test
// indexes it by row without a check.
struct CfgCase {
    const char* what;
    std::string text;
    int entry;                  // expected end-marker row
    std::vector<Board> boards;  // expected rows 1 to entry - 1
};

// Runs the loader over the text as an open file and returns the row of the end marker. A failed
// temporary file gives -1, which matches no expected row and so fails the test.
int load(const std::string& text) {
    std::FILE* f = std::tmpfile();
    if (!f) return -1;
    std::fwrite(text.data(), 1, text.size(), f);
    // Goes back to the start; a stream that was just written must also be repositioned before it
    // is read.
    std::rewind(f);
    door::load_board_table(f);
    std::fclose(f);
    return door::entry;
}

// Builds valid groups of four lines, name, phone, address and path, numbered from 1 so that board
// i belongs in row i.
std::string groups(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        text += "Board " + n + "\n555-" + n + "\nTown " + n + "\nlists/b" + n + ".txt\n";
    }
    return text;
}

// These strings must stay above kCfgCases, which copies them: objects in one file are initialised
// in the order they are defined.
const std::string k23(23, 'N');
const std::string k30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
const std::string k70(70, 'p');
const std::string k200 = std::string(200, 'x');

// Comments and empty lines are skipped just where a name is expected; inside a group they count as
// fields, so ";note" becomes a phone and moves the rest down by one. A name holds 24 characters,
// so 23 and the newline fit exactly. A line of 200 is read as 189 and then 11 characters: the
// first piece, cut to 24, is the name and the second becomes the phone.
const CfgCase kCfgCases[] = {
    {"only comments and empty lines", "; boards\n;\n\n ;y\n", 1, {}},
    {"CR LF line ends read as newlines", "A\r\nB\r\nC\r\nD\r\n", 2, {{"A\n", "B\n", "C\n", "D"}}},
    {"last line ends with a newline", "A\nB\nC\nD\n", 2, {{"A\n", "B\n", "C\n", "D"}}},
    {"last path without a newline loses its last character",
     "A\nB\nC\nlist.txt",
     2,
     {{"A\n", "B\n", "C\n", "list.tx"}}},
    {"second-character semicolon skips; third is a name",
     " ;c\nx;c\nab;c\nP\nQ\nR\n",
     2,
     {{"ab;c\n", "P\n", "Q\n", "R"}}},
    {"empty lines: skipped before a group, fields inside one", "\n\nA\n\n\n\n", 2, {{"A\n", "\n", "\n", ""}}},
    {"23-character name keeps its newline, 30 are cut to 24",
     k23 + "\np\na\nx\n" + k30 + "\np\na\nx\n",
     3,
     {{k23 + "\n", "p\n", "a\n", "x"}, {k30.substr(0, 24), "p\n", "a\n", "x"}}},
    {"comment in place of a phone shifts the group",
     "A\n;note\nP\nAd\npath\n",
     3,
     {{"A\n", ";note\n", "P\n", "Ad"}, {"path\n", "", "", ""}}},
    {"comment between groups is skipped",
     "A\nB\nC\nD\n; next\nE\nF\nG\nH\n",
     3,
     {{"A\n", "B\n", "C\n", "D"}, {"E\n", "F\n", "G\n", "H"}}},
    {"path longer than 59 characters is cut to 59",
     "A\nB\nC\n" + k70 + "\n",
     2,
     {{"A\n", "B\n", "C\n", k70.substr(0, 59)}}},
    {"a line past 189 characters is read in pieces",
     k200 + "\nB\nC\n",
     2,
     {{std::string(24, 'x'), std::string(11, 'x') + "\n", "B\n", "C"}}},
    {"group cut short after its name",
     "A\nB\nC\nD\nLast\n",
     3,
     {{"A\n", "B\n", "C\n", "D"}, {"Last\n", "", "", ""}}},
};

class BoardListLines : public ::testing::TestWithParam<CfgCase> {};

TEST_P(BoardListLines, FillTheTable) {
    const CfgCase& c = GetParam();
    // Stops the test on a wrong count, because the loop below would otherwise index boards with
    // rows that may not exist.
    ASSERT_EQ(load(c.text), c.entry);
    for (int row = 1; row < c.entry; ++row) {
        const Board& b = c.boards[static_cast<size_t>(row - 1)];
        EXPECT_EQ(door::var.boardname[row], b.name) << "row " << row;
        EXPECT_EQ(door::var.boardph[row], b.phone) << "row " << row;
        EXPECT_EQ(door::var.boardadd[row], b.address) << "row " << row;
        EXPECT_EQ(door::var.boardpath[row], b.path) << "row " << row;
        EXPECT_EQ(door::var.flag[row], 0);
    }
    EXPECT_STREQ(door::var.boardname[c.entry], "EOF");
    EXPECT_STREQ(door::var.boardph[c.entry], "");
    EXPECT_STREQ(door::var.boardpath[c.entry], "");
    // The row after the marker must be empty, so nothing was stored beyond the end of the list.
    EXPECT_STREQ(door::var.boardname[c.entry + 1], "");
}

// Replaces each character that a test name may not hold with an underscore: "CR LF line ends"
// becomes "CR_LF_line_ends".
std::string case_name(const ::testing::TestParamInfo<CfgCase>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardListLines, ::testing::ValuesIn(kCfgCases), case_name);

// Of 80 groups, 74 are kept and the marker goes into row 75; the other six are dropped without
// disturbing the last board.
TEST(BoardList, KeepsTheFirst74BoardsWithTheEndMarkerAfterThem) {
    ASSERT_EQ(load(groups(80)), 75);
    EXPECT_STREQ(door::var.boardname[1], "Board 1\n");
    EXPECT_STREQ(door::var.boardname[74], "Board 74\n");
    EXPECT_STREQ(door::var.boardpath[74], "lists/b74.txt");
    EXPECT_STREQ(door::var.boardname[75], "EOF");
}

TEST(BoardList, ReadsAgainFromAnEmptyTable) {
    // Fills rows 1 to 3 first. If the second load didn't clear the table, row 3 would still read
    // "Board 3" behind the new marker in row 2.
    load(groups(3));
    ASSERT_EQ(load("A\nB\nC\nD\n"), 2);
    EXPECT_STREQ(door::var.boardname[2], "EOF");
    EXPECT_STREQ(door::var.boardname[3], "");
}

struct FilterCase {
    const char* line;
    bool tested;
};

// The length tested is that of the text before the period, or of the whole line with its newline
// when there is no period. That is why "NINECHARS" fails with 10 while "ABCDEFGHI.ZIP" passes with
// 9, and why a bare newline passes with 1. A description line fails because its period comes too
// late.
TEST(SearchFilter, TestsOnlyLinesWithANamePartOf1To9Characters) {
    const FilterCase cases[] = {
        {"README.TXT     1234  readme\n", true},
        {".PROFILE\n", false},
        {"LONGFILENAME.ZIP\n", false},
        {"SEVENLT\n", true},  // no period: the length with its newline, 8
        {"EIGHTCHR\n", true},
        {"NINECHARS\n", false},  // 10 with its newline
        {"ABCDEFGHI.ZIP\n", true},
        {"ABCDEFGHIJ.ZIP\n", false},
        {"                    A card reader. Needs DOS 3.\n", false},
        {"\n", true},
        {"", false},
        {"X", true},
    };
    for (const FilterCase& c : cases)
        EXPECT_EQ(door::search_filter(c.line), c.tested) << '"' << c.line << '"';
}

// The keys are written in capitals, since the line is capitalised before the comparison.
struct TestCase {
    const char* line;
    const char* key;
    bool match;
};

TEST(SearchTest, FindsTheKeyRegardlessOfTheCaseOfLetters) {
    const TestCase cases[] = {
        {"CARD.ZIP  1024  cards\n", "CAR", true},
        {"card.zip  1024  cards\n", "CAR", true},
        {"SCAR.ARC  game\n", "CAR", true},
        {"BOAT.ZIP  a sailing game\n", "CAR", false},
        {"TOOLS.ZIP disk utility\n", "DISK U", true},
        {"TOOLS.ZIP disk  utility\n", "DISK U", false},  // spaces match exactly
        {"NAME.ZIP  caf\x82 menu\n", "CAF\x90", false},  // only a to z are capitalised
        {"NAME.ZIP  caf\x82 menu\n", "CAF\x82", true},
        {"X.ZIP end\n", "END\n", true},  // the newline is part of the line
    };
    for (const TestCase& c : cases)
        EXPECT_EQ(door::search_test(c.line, c.key), c.match) << c.line << " / " << c.key;
}

// The capitalised copy stays in the shared buffer even when the key isn't found, and the next call
// replaces it.
TEST(SearchTest, LeavesTheCapitalisedLineInBfile) {
    door::search_test("abc.zip 12 Mixed Case\n", "ZZZ");
    EXPECT_STREQ(door::bfile, "ABC.ZIP 12 MIXED CASE\n");
}

// The copy keeps 79 of the 120 characters, so a key of 80 can't match although the full line
// contains it.
TEST(SearchTest, CutsALongLineToTheCopysCapacity) {
    const std::string line(120, 'a');
    EXPECT_FALSE(door::search_test(line.c_str(), std::string(80, 'A').c_str()));
    EXPECT_EQ(std::string(door::bfile), std::string(79, 'A'));
}

// The log's time stamp and line, with the local time zone set to UTC.
class ErrorLog : public ::testing::Test {
  protected:
    void SetUp() override {
        // The zone must be set before tzset reads it; otherwise the expected hours would depend on
        // the machine's local time.
        setenv("TZ", "UTC", 1);
        tzset();
        // The process number keeps test processes that run at the same time out of each other's
        // directories.
        dir_ = std::filesystem::temp_directory_path() / ("zm_log_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        // Saved before the move, because the log is written to the current directory and TearDown
        // has to find its way back.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Leaves the directory before deleting it, so the process isn't left with a current
        // directory that is gone.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    // Binary mode keeps the CR LF pairs visible to the comparison. A missing log reads as an empty
    // string.
    std::string log_text() const {
        std::ifstream in(dir_ / "ZMERROR.DAT", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir_, old_;
};

TEST_F(ErrorLog, StampIsWeekdayMonthDayTimeYear) {
    char stamp[door::kStampSize];
    // The day is padded with a zero, "04", where the C library's ctime would put a blank.
    door::time_stamp(1709543103, stamp);  // Monday, 4 March 2024, 09:05:03
    EXPECT_STREQ(stamp, "Mon Mar 04 09:05:03 2024");
    door::time_stamp(1735689599, stamp);  // the last second of 2024
    EXPECT_STREQ(stamp, "Tue Dec 31 23:59:59 2024");
}

TEST_F(ErrorLog, AppendsOneLineAnError) {
    // The stamp follows the name with no separator, so any blanks between them must come from the
    // message. The second call has an empty name and must append to the first line, not replace
    // it.
    door::log_error("* ERROR *  Could not find ", "LISTS\\B2.TXT", 1709543103);
    door::log_error("* ERROR *  Could not find zm3.cfg file  ", "", 1709543104);
    EXPECT_EQ(log_text(),
              "* ERROR *  Could not find LISTS\\B2.TXTMon Mar 04 09:05:03 2024\r\n"
              "* ERROR *  Could not find zm3.cfg file  Mon Mar 04 09:05:04 2024\r\n");
}

}  // namespace
