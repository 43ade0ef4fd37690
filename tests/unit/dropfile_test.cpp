// The text drop files: discovery, the six layouts read line by line, DOOR32.SYS, and the rewrite
// at shutdown compared byte by byte with what the BBS expects.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dropfile_layout.h"
#include "kit_globals.h"
#include "node_dir.h"
#include "platform/line_config.h"

using testing_support::lines;
using testing_support::split_lines;

namespace {

// Each test puts a drop file in a node directory, runs the start-up read through start(), checks
// the members of the global od_control, and often calls kit::write_dropfile() and compares the
// bytes on disk. The read fills globals (od_control, kit::kit, default_path), so a test that reads
// several files in a loop calls kit::reset_for_tests() before each read, and clear() too where an
// earlier case's file could be found in place of the new one.
class DropFile : public testing_support::NodeDirTest {
  protected:
    // Reads the drop file as start-up does; the exit code when that ended the process, else -1.
    int start() {
        // Both critical errors end the process with exit code 0, so -1 rather than 0 has to stand
        // for "start-up went on". That is why tests assert -1 for a file that was accepted and
        // compare the code with 0 for a refused one.
        return exit_code_of([] { kit::read_dropfile(); });
    }
    // Reads, and returns what start-up wrote to the local screen only.
    std::string start_failing(int* code) {
        ::testing::internal::CaptureStderr();
        *code = start();
        // GoogleTest allows one stderr capture at a time, so the capture opened above has to be
        // closed here, after start() is done, before another case can open its own.
        return ::testing::internal::GetCapturedStderr();
    }
};

// The text with every line end, LF or CR LF, made CR LF: what a rewrite gives back for lines it
// did not change.
std::string with_crlf(const std::string& text) {
    // For example "a\nb\r\nc" becomes "a\r\nb\r\nc": the bare LF gains a CR, the existing CR LF is
    // not doubled, and the last line, which has no end, does not get one.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The test for i == 0 comes first, so a text that begins with LF does not look at the
        // character before its start. A CR that is not followed by LF is copied through unchanged.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// Most tests compare these texts with the whole of what start-up wrote, both closing line ends
// included, so one extra word on stderr fails them. This one means no file with a known name was
// found; kInvalid means a file was found but has too few lines.
const char kMissing[] = "Critical Error [Brevannic]: Door caller information file missing.\n\n";
const char kInvalid[] = "Critical Error [Brevannic]: Invalid door caller information file\n\n";

std::vector<std::string> dorinfo_rows() {
    return {"THE BOARD", "SAM", "SYSOP", "COM1", "9600 BAUD,N,8,1", "0", "JOE", "CALLER",
            "TOWN",      "1",   "20",    "45"};
}

// ---- DORINFO ------------------------------------------------------------------------------

TEST_F(DropFile, DorinfoSamplesAreReadAndNeverRewritten) {
    ASSERT_TRUE(copy_sample("jezebel-DORINFO1.DEF", "DORINFO1.DEF"));
    // The bytes are taken before start-up, so the later comparison also covers anything the read
    // itself might have done to the file.
    const std::string before = read("DORINFO1.DEF");
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.od_info_type, INFO_DORINFO);
    EXPECT_STREQ(od_control.system_name, "Planet Zod");
    EXPECT_STREQ(od_control.sysop_name, "Brian Schulteis");
    EXPECT_EQ(od_control.port, 1);
    EXPECT_EQ(od_control.baud, 38400);
    EXPECT_STREQ(od_control.user_name, "Jason Kessler");
    EXPECT_STREQ(od_control.user_location, "Port Orchard, Wa");
    EXPECT_EQ(od_control.caller_ansi, 1);
    EXPECT_EQ(od_control.user_security, 10);
    EXPECT_EQ(od_control.caller_timelimit, 60);
    // The time limit is changed on purpose. A rewrite with nothing changed could give back the
    // same bytes and go unnoticed, while 5 in place of 60 would show.
    od_control.caller_timelimit = 5;
    kit::write_dropfile();
    EXPECT_EQ(read("DORINFO1.DEF"), before);
    // Listing the whole directory also catches a backup or temporary file left beside the
    // original.
    EXPECT_EQ(files(), std::vector<std::string>{"DORINFO1.DEF"});
}

TEST_F(DropFile, DorinfoLowerCaseNameWithColonAndEmptyLastName) {
    ASSERT_TRUE(copy_sample("sonicbbs-dorinfo1.def", "dorinfo1.def"));
    ASSERT_EQ(start(), -1);
    EXPECT_STREQ(od_control.system_name, "Sonic Bbs");
    EXPECT_STREQ(od_control.sysop_name, "Igor Loncarevic");
    EXPECT_EQ(od_control.port, 1);
    EXPECT_EQ(od_control.baud, 2400);
    // First and last name are joined with a space, and the space stays when the last name is
    // empty, which is why the expected text ends in one.
    EXPECT_STREQ(od_control.user_name, "Anubis ");
    EXPECT_STREQ(od_control.user_location, "");
    EXPECT_EQ(od_control.user_security, 0);
    EXPECT_EQ(od_control.caller_timelimit, 19);
}

TEST_F(DropFile, DorinfoSpeedLineAndLengthVariants) {
    struct Case {
        const char* line;
        uint16_t baud;
        bool thirteen_lines;
    } cases[] = {{"38400 BAUD,N,8,1", 38400, false},
                 {"0 BAUD-R,N,8,1", 0, true},
                 {"57600", 57600, true},
                 {"FAST", 0, false}};
    for (const auto& c : cases) {
        // The globals keep the values of the previous case, so without the reset a speed that was
        // not read could pass on what was left over.
        kit::reset_for_tests();
        auto rows = dorinfo_rows();
        rows[4] = c.line;
        if (c.thirteen_lines) rows.push_back("-1");
        // The two line ends are shared out over the cases: files of thirteen lines use LF, files
        // of twelve use CR LF. The same values have to come out of both.
        write("DORINFO1.DEF", lines(rows, c.thirteen_lines ? "\n" : "\r\n"));
        ASSERT_EQ(start(), -1) << c.line;
        EXPECT_EQ(od_control.baud, c.baud) << c.line;
        EXPECT_EQ(od_control.caller_timelimit, 45) << c.line;
    }
}

TEST_F(DropFile, DorinfoNumbersAndNameLimits) {
    auto rows = dorinfo_rows();
    // 45 characters go in and 39 are expected back, the most system_name takes.
    rows[0] = std::string(45, 'B');
    rows[6] = "ABCDEFGHIJKLMNOPQRSTU";  // 21 characters: 17 are kept
    rows[7] = "VWXYZ";
    rows[9] = "0";
    // Security is an unsigned 16-bit number, so 70000 is held at 65535 instead of wrapping round
    // to 4464.
    rows[10] = "70000";  // held at the largest security
    rows[11] = "abc";    // no number gives 0
    write("DORINFO1.DEF", lines(rows, "\n"));
    // The member starts at 99 so that the 0 expected below can only come from reading "abc". In
    // door.sys the screen length behaves differently: there a line without a number leaves the
    // start value.
    od_control.caller_timelimit = 99;
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(std::strlen(od_control.system_name), 39u);
    EXPECT_STREQ(od_control.user_name, "Abcdefghijklmnopq Vwxyz");
    EXPECT_EQ(od_control.caller_ansi, 0);
    EXPECT_EQ(od_control.user_security, 65535);
    EXPECT_EQ(od_control.caller_timelimit, 0);
}

TEST_F(DropFile, LineLongerThanTheWorkBufferContinuesAsTheNextLine) {
    auto rows = dorinfo_rows();
    rows.insert(rows.begin(), std::string(254, 'a') + std::string(10, 'b'));
    rows.pop_back();
    write("DORINFO1.DEF", lines(rows, "\n"));
    ASSERT_EQ(start(), -1);
    // 39 characters in all, one capital and 38 small letters: the 254 that were read are cut again
    // to what the member holds.
    EXPECT_EQ(od_control.system_name, "A" + std::string(38, 'a'));
    // The ten b's were line 2, so the board's name became the first half of the sysop's name.
    EXPECT_STREQ(od_control.sysop_name, "Bbbbbbbbbb The Board");
}

TEST_F(DropFile, ShortFilesAreInvalidWithoutFallingBackToLaterFiles) {
    // The non-empty files here are one line short of their layout: 11 of 12 for DORINFO, 4 of 5
    // for the short door.sys, 31 of 32 for sfdoors.dat, 30 of 31 for callinfo.bbs and 10 of 11 for
    // door32.sys. The empty door.sys is the limit of the same rule.
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"DORINFO1.DEF", lines({"A", "B", "C", "COM1", "2400", "0", "D", "E", "F", "1", "10"})},  // 11 lines
        {"door.sys", ""},
        {"door.sys", lines({"JOHN DOE", "1", "2400", "30"})},
        {"sfdoors.dat", lines(std::vector<std::string>(31, "1"))},
        {"callinfo.bbs", lines(std::vector<std::string>(30, "1"))},
        {"door32.sys", lines({"2", "8", "38400", "X", "1", "A", "B", "10", "60", "1"})},
    };
    for (const auto& c : cases) {
        clear();
        kit::reset_for_tests();
        write(c.name, c.content);
        ASSERT_TRUE(copy_sample("esterian-CHAIN.TXT", "zz/chain.txt"));  // elsewhere: must not be looked at
        // A complete chain.txt lies beside the short DORINFO1.DEF. Start-up must still stop: the
        // first file found by name decides, and bad content does not send the search on to the
        // next name.
        if (std::string(c.name) == "DORINFO1.DEF") {
            ASSERT_TRUE(copy_sample("esterian-CHAIN.TXT", "chain.txt"));
        }
        int code = 0;
        // The message has to be the one for an invalid file, not for a missing one, since the name
        // was found.
        EXPECT_EQ(start_failing(&code), kInvalid) << c.name;
        EXPECT_EQ(code, 0) << c.name;
    }
}

TEST_F(DropFile, EightLineSampleDorinfoIsInvalid) {
    // The sample has eight lines where the layout needs twelve, so a real file is refused just
    // like the made-up short ones above.
    ASSERT_TRUE(copy_sample("esterian-DORINFO1.DEF", "DORINFO1.DEF"));
    int code = -1;
    EXPECT_EQ(start_failing(&code), kInvalid);
    EXPECT_EQ(code, 0);
}

TEST_F(DropFile, NoDropFileIsMissing) {
    // The directory is not empty, but the name in it belongs to no layout, so the result is
    // "missing" and the content is not judged.
    write("readme.txt", "not a drop file\n");
    int code = -1;
    EXPECT_EQ(start_failing(&code), kMissing);
    EXPECT_EQ(code, 0);
}

TEST_F(DropFile, NodeNumberChoosesTheDorinfoFile) {
    // Nodes 1 to 9 choose DORINFO<n>.DEF. The values outside that range here, 0, 12 and -4, fall
    // back to file 1, and the node number itself is set to 1. A node within the range whose file
    // is absent does not fall back: node 3 with only DORINFO1.DEF present is the missing file, and
    // the number stays 3.
    struct Case {
        int node;
        std::vector<int> present;
        const char* board;  // nullptr: the file is missing
        int node_after;
    } cases[] = {
        {3, {1, 3}, "Board 3", 3}, {0, {1, 3}, "Board 1", 1}, {12, {1}, "Board 1", 1},
        {-4, {1}, "Board 1", 1},   {9, {1, 9}, "Board 9", 9}, {3, {1}, nullptr, 3},
    };
    for (const auto& c : cases) {
        clear();
        kit::reset_for_tests();
        for (int n : c.present) {
            auto rows = dorinfo_rows();
            // The node number goes into the board name, which read back as "Board 3" tells which
            // of the files was opened.
            rows[0] = "BOARD " + std::to_string(n);
            write("DORINFO" + std::to_string(n) + ".DEF", lines(rows));
        }
        // The node has to be set between the reset and the read, because the read both uses it and
        // may correct it.
        od_control.od_rbbs_node = static_cast<int8_t>(c.node);
        if (c.board) {
            ASSERT_EQ(start(), -1) << c.node;
            EXPECT_STREQ(od_control.system_name, c.board) << c.node;
        } else {
            int code = -1;
            EXPECT_EQ(start_failing(&code), kMissing) << c.node;
        }
        EXPECT_EQ(od_control.od_rbbs_node, c.node_after) << c.node;
    }
}

TEST_F(DropFile, SearchOrderTakesTheFirstFileFound) {
    write("DORINFO1.DEF", lines(dorinfo_rows()));
    ASSERT_TRUE(copy_sample("cycon-DOOR.SYS", "DOOR.SYS"));
    ASSERT_TRUE(copy_sample("ec2game-door32.sys", "door32.sys"));
    // DOOR.SYS is present but was not the file read. Its bytes are kept to show that the rewrite
    // leaves alone a file start-up passed over.
    const std::string door_sys = read("DOOR.SYS");
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.od_info_type, INFO_DORINFO);
    kit::write_dropfile();
    EXPECT_EQ(read("DOOR.SYS"), door_sys);

    // With the DORINFO file gone the next name in the order wins, so DOOR.SYS is chosen although
    // door32.sys lies there too.
    std::filesystem::remove(path("DORINFO1.DEF"));
    // The reset clears the result of the first read, so that the type checked below has to come
    // from the second one.
    kit::reset_for_tests();
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.od_info_type, INFO_DOOR_SYS_FULL);
}

// ---- directory ----------------------------------------------------------------------------

TEST_F(DropFile, DirectoryChoice) {
    // The four files differ in their minutes, 10, 20, 30 and 40, so caller_timelimit alone tells
    // which directory was read. The file outside the node directories stands for the current
    // directory.
    write("nodeA/door.sys", lines({"A", "1", "2400", "10", "G"}));
    write("nodeB/door.sys", lines({"B", "1", "2400", "20", "G"}));
    write("nodeC/door.sys", lines({"C", "1", "2400", "30", "G"}));
    write("door.sys", lines({"D", "1", "2400", "40", "G"}));
    const std::string env_dir = path("nodeC").string();
    // A precondition on the temporary directory: the path must fit the kit's directory field
    // whole, otherwise the cases that use the environment would test the rule for overlong paths
    // instead.
    ASSERT_LT(env_dir.size(), 60u);

    // The order is info_path, then default_path, then DOOR_DROP_DIR, then the current directory.
    // An empty default_path takes the directory that was chosen, while one already set is kept:
    // with nodeA in info_path and nodeB in default_path the read uses nodeA and default_path stays
    // nodeB.
    struct Case {
        const char* info_path;
        const char* default_dir;
        bool env;
        int minutes;
        std::string ipath_after;
        std::string default_after;
    } cases[] = {
        {"nodeA", "", false, 10, "nodeA", "nodeA"}, {"nodeA", "nodeB", true, 10, "nodeA", "nodeB"},
        {"", "nodeB", true, 20, "nodeB", "nodeB"},  {"", "", true, 30, env_dir, env_dir},
        {"", "", false, 40, ".\\", ".\\"},
    };
    for (const auto& c : cases) {
        kit::reset_for_tests();
        std::strcpy(od_control.info_path, c.info_path);
        std::strcpy(default_path, c.default_dir);
        if (c.env) {
            setenv("DOOR_DROP_DIR", env_dir.c_str(), 1);
        } else {
            // The environment belongs to the whole process, so the variable set by an earlier row
            // has to be taken away again for the rows that do without it.
            unsetenv("DOOR_DROP_DIR");
        }
        ASSERT_EQ(start(), -1) << c.minutes;
        EXPECT_EQ(od_control.caller_timelimit, c.minutes);
        // ipath holds the directory as it was given, without a separator added. The current
        // directory is shown as a dot and a backslash, and files are still found there.
        EXPECT_EQ(kit::kit.ipath, c.ipath_after);
        EXPECT_EQ(default_path, c.default_after);
    }
}

TEST_F(DropFile, OverlongDropDirIsNotCutToAnotherDirectory) {
    const std::string base = path("n").string();
    // Keeps the subtraction on the next line from going below zero, which for an unsigned size
    // would ask for a huge string.
    ASSERT_LT(base.size(), 59u);
    // The cut path is exactly 59 characters long and the full one 61. A door.sys with 10 minutes
    // waits in the directory that the cut would name, so a path shortened without notice would
    // show up as 10 instead of 40.
    const std::string cut = base + std::string(59 - base.size(), 'x');  // what cutting would give
    const std::string full = cut + "yy";
    write(std::filesystem::path(cut).filename().string() + "/door.sys", lines({"A", "1", "2400", "10", "G"}));
    write("door.sys", lines({"D", "1", "2400", "40", "G"}));
    setenv("DOOR_DROP_DIR", full.c_str(), 1);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(start(), -1);
    // The variable must be named in the report, so that the operator learns why the directory set
    // there was not used. The call then goes on with the current directory.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("DOOR_DROP_DIR"), std::string::npos);
    EXPECT_EQ(od_control.caller_timelimit, 40);
    EXPECT_STREQ(kit::kit.ipath, ".\\");
}

// ---- chain.txt ----------------------------------------------------------------------------

TEST_F(DropFile, ChainTxtSampleReadAndWrittenBack) {
    ASSERT_TRUE(copy_sample("esterian-CHAIN.TXT", "CHAIN.TXT"));
    // The rows are taken before the read, as the rewrite further down replaces the file they come
    // from.
    auto rows = split_lines(read("CHAIN.TXT"));
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.od_info_type, INFO_CHAIN_TXT);
    EXPECT_EQ(od_control.caller_usernum, 1);
    EXPECT_STREQ(od_control.ra_userhandle, "Sysop");
    EXPECT_STREQ(od_control.user_name, "Sysop");
    EXPECT_STREQ(od_control.caller_callsign, "");
    EXPECT_EQ(od_control.caller_sex, 'M');
    EXPECT_STREQ(od_control.user_lastdate, "03/13/26");
    EXPECT_EQ(od_control.ra_screenwidth, 80);
    EXPECT_EQ(od_control.user_screen_length, 25);
    EXPECT_EQ(od_control.user_security, 25);
    EXPECT_EQ(kit::kit.is_sysop, 0);
    EXPECT_EQ(kit::kit.is_cosys, 1);
    EXPECT_EQ(od_control.caller_ansi, 1);
    EXPECT_EQ(od_control.caller_timelimit, 60);
    EXPECT_NE(od_control.baud, 0);
    EXPECT_EQ(od_control.port, 0);
    EXPECT_STREQ(od_control.user_password, "Sysop");

    od_control.caller_timelimit = 65;
    kit::write_dropfile();
    ASSERT_EQ(rows.size(), 32u);  // lines after the layout's last come back too
    // 65 minutes are 65 * 60 = 3900 seconds. A changed time is written as four blanks and the
    // number with two decimals; the other rows stay exactly as they came from the sample.
    rows[15] = "    3900.00";
    EXPECT_EQ(read("CHAIN.TXT"), lines(rows));  // 115200 on line 20 survives the 16-bit member
    EXPECT_EQ(files(), std::vector<std::string>{"CHAIN.TXT"});
}

std::vector<std::string> chain_rows() {
    // The 30 lines of the layout. The entries k0 to k12 stand on lines the kit does not convert,
    // so in a rewrite each must come back in its own place. The date has two characters too many,
    // to show that the member takes eight.
    std::vector<std::string> rows = {"12", "HANDLE", "JOE USER", "CALL", "k0", "F",  "k1", "01/02/03xx",
                                     "80", "24",     "30",       "1",    "0",  "1",  "1",  "600.00",
                                     "k3", "k4",     "k5",       "2400", "2",  "k6", "PW", "k2"};
    for (int k = 7; k <= 12; ++k) rows.push_back(std::string("k").append(std::to_string(k)));
    return rows;
}

TEST_F(DropFile, ChainTxtConvertsEveryLine) {
    // The file is written with LF here, and the rewrite is compared with CR LF text.
    write("chain.txt", lines(chain_rows(), "\n"));
    ASSERT_EQ(start(), -1);
    EXPECT_STREQ(od_control.ra_userhandle, "Handle");
    EXPECT_STREQ(od_control.user_name, "Joe User");
    EXPECT_STREQ(od_control.caller_callsign, "Call");
    EXPECT_STREQ(od_control.user_lastdate, "01/02/03");
    EXPECT_EQ(od_control.caller_timelimit, 10);
    EXPECT_EQ(od_control.baud, 2400);
    EXPECT_EQ(od_control.port, 1);
    kit::write_dropfile();
    // Nothing was changed, so the lines come back as the BBS wrote them: "HANDLE" stays in
    // capitals and the date keeps its "xx", although the members hold "Handle" and "01/02/03". The
    // rewrite therefore cannot simply print the members.
    EXPECT_EQ(read("chain.txt"), lines(chain_rows()));

    // Every member changed: each line is written from its member.
    auto& c = od_control;
    c.caller_usernum = 13;
    std::strcpy(c.ra_userhandle, "Other");
    std::strcpy(c.user_name, "Ann Lee");
    std::strcpy(c.caller_callsign, "Sign");
    c.caller_sex = 'M';
    std::strcpy(c.user_lastdate, "04/05/06");
    c.ra_screenwidth = 40;
    c.user_screen_length = 25;
    c.user_security = 0;
    kit::kit.is_sysop = 1;
    kit::kit.is_cosys = 1;
    c.caller_ansi = 0;
    c.caller_timelimit = 9;
    c.baud = 0;
    c.port = 0;
    std::strcpy(c.user_password, "New");
    kit::write_dropfile();
    // Traced from the members: 9 minutes give 540 seconds, port 0 gives "1" because the file
    // counts ports from one, and the k lines stay as they were.
    const std::vector<std::string> expected = {
        "13", "Other", "Ann Lee", "Sign", "k0", "M",          "k1", "04/05/06", "40",  "25",
        "0",  "1",     "1",       "0",    "0",  "    540.00", "k3", "k4",       "k5",  "KB",
        "1",  "k6",    "New",     "k2",   "k7", "k8",         "k9", "k10",      "k11", "k12"};
    EXPECT_EQ(split_lines(read("chain.txt")), expected);
}

// One-byte members take 0 to 255 as their low byte (a screen width of 132 stays 132) and hold
// numbers beyond at the ends: 256 on the ANSI line stays ANSI. The port is the line's number less
// one, held within a signed byte.
TEST_F(DropFile, ChainTxtOneByteNumbersKeepTheirByte) {
    // -300 is held at -128, whose byte is 128, and 300 at 255. On the ANSI line -1 becomes the
    // byte 255. A port line of 200 means port 199, held at 127, and -500 is held at -128.
    struct Case {
        const char* width;
        const char* ansi;
        const char* port;
        uint8_t width_read;
        uint8_t ansi_read;
        int8_t port_read;
    } cases[] = {
        {"300", "256", "200", 255, 255, 127}, {"-300", "-1", "-500", 128, 255, -128},
        {"80", "0", "1", 80, 0, 0},           {"132", "1", "2", 132, 1, 1},
        {"255", "128", "1", 255, 128, 0},
    };
    for (const auto& c : cases) {
        kit::reset_for_tests();
        auto rows = chain_rows();
        rows[8] = c.width;
        rows[13] = c.ansi;
        rows[20] = c.port;
        write("chain.txt", lines(rows));
        ASSERT_EQ(start(), -1);
        // The member is a signed byte, so 132 is stored as -124. The comparison goes through the
        // unsigned type to see the byte itself.
        EXPECT_EQ(static_cast<uint8_t>(od_control.ra_screenwidth), c.width_read) << c.width;
        EXPECT_EQ(static_cast<uint8_t>(od_control.caller_ansi), c.ansi_read) << c.ansi;
        EXPECT_EQ(od_control.port, c.port_read) << c.port;
        kit::write_dropfile();
        // The values held at a limit still go back as the original text, "300" and not "255",
        // since the member has not changed since the read.
        EXPECT_EQ(read("chain.txt"), lines(rows)) << c.width;
    }
    // A width the door sets is written as the byte's value.
    od_control.ra_screenwidth = static_cast<int8_t>(200);
    kit::write_dropfile();
    // 200 is stored as -56 in the signed member, and the line must still say 200.
    EXPECT_EQ(split_lines(read("chain.txt"))[8], "200");
}

TEST_F(DropFile, ChainTxtLocalLogOnAndEmptySexLine) {
    auto rows = chain_rows();
    rows[5] = "";
    rows[14] = "0";
    rows[19] = "KB";
    write("chain.txt", lines(rows));
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.baud, 0);
    kit::write_dropfile();
    EXPECT_EQ(read("chain.txt"), lines(rows));
    od_control.baud = 9600;  // the door made the log-on remote
    kit::write_dropfile();
    const auto written = split_lines(read("chain.txt"));
    // Checked with ASSERT so that the indexes used below are known to exist.
    ASSERT_EQ(written.size(), 30u);
    // The empty line for the sex was not touched, so it stays empty although other lines are now
    // rewritten.
    EXPECT_EQ(written[5], "");
    EXPECT_EQ(written[14], "1");
    EXPECT_EQ(written[19], "9600");
    EXPECT_EQ(written[20], "2");
}

TEST_F(DropFile, ChainTxtSecondsWithoutOverflow) {
    // Seconds become whole minutes, so 3599 is 59; writing 59 * 60 = 3540 back for an unchanged
    // call would lose 59 seconds, and the text is kept instead. A changed value is multiplied out
    // beyond 16 bits: 32766 * 60 = 1965960. Where the read was held at 32767, the minute taken is
    // subtracted from the BBS's own number: 99999999 - 60 = 99999939.
    struct Case {
        const char* seconds;
        int16_t minutes;
        int16_t written_minutes;
        const char* written;
    } cases[] = {
        {"3599", 59, 59, "3599"},  // unchanged: as the BBS wrote it
        {"3599", 59, 58, "    3480.00"},
        {"59", 0, 0, "59"},
        {"1966020.00", 32767, 32766, "    1965960.00"},
        {"99999999", 32767, 32767, "99999999"},
        {"99999999", 32767, 32766, "    99999939.00"},  // held at the largest: moved by the minute taken
        {"  -120", -2, -3, "    -180.00"},
    };
    for (const auto& c : cases) {
        kit::reset_for_tests();
        auto rows = chain_rows();
        rows[15] = c.seconds;
        write("chain.txt", lines(rows));
        ASSERT_EQ(start(), -1);
        EXPECT_EQ(od_control.caller_timelimit, c.minutes) << c.seconds;
        // The limit is set even where it equals the value read. Setting the same number is not a
        // change, so those rows expect the original text.
        od_control.caller_timelimit = c.written_minutes;
        kit::write_dropfile();
        EXPECT_EQ(split_lines(read("chain.txt"))[15], c.written) << c.seconds;
    }
}

TEST_F(DropFile, ChainTxtLongHandleShiftsTheLaterLines) {
    auto rows = chain_rows();
    // The handle takes 34 characters. The six left over are read as the next line, which moves
    // "JOE USER" and "CALL" down by one.
    rows[1] = std::string(34, 'H') + "abcdef";  // 40 characters
    write("chain.txt", lines(rows));
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.ra_userhandle, "H" + std::string(33, 'h'));
    EXPECT_STREQ(od_control.user_name, "Abcdef");          // the rest of line 2
    EXPECT_STREQ(od_control.caller_callsign, "Joe User");  // line 3, one late
    EXPECT_EQ(kit::kit.storestr.text[4], "CALL\n");
}

// ---- sfdoors.dat --------------------------------------------------------------------------

std::vector<std::string> sfdoors_rows() {
    // The 32 lines of the layout. The k lines are not converted and must come back in place. The
    // TRUE and FALSE lines are at index 9 for ANSI, 16 for sysop next and 20 for error free.
    std::vector<std::string> rows = {"7",   "JANE ROE", "PASSWORD", "k0", "2400", "2",  "30",
                                     "k13", "k14",      "TRUE",     "20", "3",    "4",  "k1",
                                     "k2",  "k3",       "FALSE",    "k4", "k5",   "k6", "TRUE"};
    for (int k = 7; k <= 12; ++k) rows.push_back(std::string("k").append(std::to_string(k)));
    for (const char* r : {"100", "200", "300", "555-1234", "DALLAS, TX"}) rows.push_back(r);
    return rows;
}

TEST_F(DropFile, SfdoorsRoundTrip) {
    write("SFDOORS.DAT", lines(sfdoors_rows()));
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.od_info_type, INFO_SFDOORS_DAT);
    EXPECT_EQ(od_control.caller_usernum, 7);
    EXPECT_STREQ(od_control.user_name, "Jane Roe");
    EXPECT_STREQ(od_control.user_password, "Password");
    EXPECT_EQ(od_control.baud, 2400);
    EXPECT_EQ(od_control.port, 1);
    EXPECT_EQ(od_control.caller_timelimit, 30);
    EXPECT_EQ(od_control.caller_ansi, 1);
    EXPECT_EQ(od_control.user_security, 20);
    EXPECT_EQ(od_control.user_uploads, 3);
    EXPECT_EQ(od_control.user_downloads, 4);
    EXPECT_EQ(od_control.ra_sysop_next, 0);
    EXPECT_EQ(od_control.ra_error_free, 1);
    EXPECT_EQ(od_control.user_todayk, 100);
    EXPECT_EQ(od_control.user_upk, 200);
    EXPECT_EQ(od_control.user_downk, 300);
    EXPECT_STREQ(od_control.user_homephone, "555-1234");
    EXPECT_STREQ(od_control.user_location, "Dallas, Tx");

    od_control.caller_timelimit = 25;
    od_control.ra_sysop_next = 1;
    kit::write_dropfile();
    auto expected = sfdoors_rows();
    expected[6] = "25";
    expected[16] = "TRUE";
    EXPECT_EQ(read("SFDOORS.DAT"), lines(expected));
}

TEST_F(DropFile, SfdoorsFlagLines) {
    // The one text that switches a flag off is "FALSE" in capitals with nothing after it. An empty
    // line, small letters or a trailing blank all count as on.
    struct Case {
        const char* line;
        int8_t flag;
    } cases[] = {{"FALSE", 0}, {"TRUE", 1}, {"false", 1}, {"", 1}, {"FALSE ", 1}};
    for (const auto& c : cases) {
        kit::reset_for_tests();
        auto rows = sfdoors_rows();
        rows[9] = c.line;
        write("sfdoors.dat", lines(rows, "\n"));
        ASSERT_EQ(start(), -1);
        EXPECT_EQ(od_control.caller_ansi, c.flag) << '"' << c.line << '"';
    }
}

// ---- door.sys -----------------------------------------------------------------------------

TEST_F(DropFile, FullDoorSysOf52LinesComesBackWhole) {
    ASSERT_TRUE(copy_sample("cycon-DOOR.SYS", "DOOR.SYS"));
    auto expected = split_lines(read("DOOR.SYS"));
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.od_info_type, INFO_DOOR_SYS_FULL);
    // Port -1 together with speed 0 is how a local log-on looks after the read.
    EXPECT_EQ(od_control.port, -1);
    EXPECT_EQ(od_control.baud, 0);
    EXPECT_STREQ(od_control.user_name, "Corporal Clegg");
    EXPECT_STREQ(od_control.user_location, "Media, Pa");
    EXPECT_STREQ(od_control.user_homephone, "215 566-4648");
    EXPECT_STREQ(od_control.user_dataphone, "215 566-4648");
    EXPECT_STREQ(od_control.user_password, ";lkjj");
    EXPECT_EQ(od_control.user_security, 255);
    EXPECT_EQ(od_control.user_numcalls, 2060);
    EXPECT_STREQ(od_control.user_lastdate, "11/23/94");
    EXPECT_EQ(od_control.caller_timelimit, 32756);
    EXPECT_EQ(od_control.caller_ansi, 1);
    EXPECT_EQ(od_control.user_screen_length, 23);
    EXPECT_STREQ(od_control.ra_subdate, "12/31/99");
    EXPECT_EQ(od_control.caller_usernum, 1);
    EXPECT_EQ(od_control.user_uploads, 0);  // "Z" is no number
    EXPECT_EQ(od_control.user_downloads, 22);
    EXPECT_EQ(od_control.user_todayk, 4);

    // Only the time left changed: line 19 in minutes and line 18 in seconds say it; every other
    // line, "Z", "GR" and the upper-case name among them, and the 23 lines after the layout's
    // last, come back as the BBS wrote them.
    ASSERT_EQ(expected.size(), 52u);
    od_control.caller_timelimit = 17;
    kit::write_dropfile();
    // 17 minutes are 17 * 60 = 1020 seconds. Both lines describe the same time, so changing one
    // without the other would leave the BBS with a file that contradicts itself.
    expected[17] = "1020";
    expected[18] = "17";
    EXPECT_EQ(read("DOOR.SYS"), lines(expected));
    EXPECT_EQ(files(), std::vector<std::string>{"DOOR.SYS"});
}

// Written back with nothing changed, each real file comes back byte for byte but for its line
// ends, which become CR LF (a missing final line end stays missing).
TEST_F(DropFile, RealDoorSysVariantsComeBackAsRead) {
    // The samples come from different packages, and all of them must be recognised as the full
    // layout. Each row gives a few members that are known to move when a line is miscounted.
    struct Case {
        const char* sample;
        const char* user;
        int16_t minutes;
        uint16_t baud;
        int8_t port;
    } cases[] = {
        {"edandd-DOOR.SYS", "John Stephenson", 1440, 0, -1},
        {"spaceace-DOOR.SYS", "Bean Zilla", 452, 0, -1},
        {"usurperreborn-door.sys", "Jason Testplayer", 60, 0, -1},
        {"esterian-DOOR.SYS", "Y", 1, 1, 0},            // fields out of order, read as they fall
        {"roo-DOOR.SYS", "Frank Boyd", 998, 19200, 3},  // COM4 without a colon is the full layout
        {"cycon-DOOR.SYS", "Corporal Clegg", 32756, 0, -1},
    };
    for (const auto& c : cases) {
        clear();
        kit::reset_for_tests();
        ASSERT_TRUE(copy_sample(c.sample, "door.sys"));
        const std::string before = read("door.sys");
        ASSERT_EQ(start(), -1) << c.sample;
        EXPECT_EQ(od_control.od_info_type, INFO_DOOR_SYS_FULL) << c.sample;
        EXPECT_STREQ(od_control.user_name, c.user) << c.sample;
        EXPECT_EQ(od_control.caller_timelimit, c.minutes) << c.sample;
        EXPECT_EQ(od_control.baud, c.baud) << c.sample;
        EXPECT_EQ(od_control.port, c.port) << c.sample;
        kit::write_dropfile();
        EXPECT_EQ(read("door.sys"), with_crlf(before)) << c.sample;
    }
}

std::vector<std::string> door_sys_rows(const char* first, const char* speed) {
    std::vector<std::string> rows = {first,      "s0",         "s1",   "s2",  speed, "s3",     "s4", "s5",
                                     "s6",       "ANN O'NEIL", "OSLO", "123", "456", "SECRET", "50", "7",
                                     "01/01/99", "s7",         "33",   "M",   "24",  "s8",     "s9", "s10",
                                     "02/02/02", "9",          "1",    "2",   "3"};
    return rows;
}

TEST_F(DropFile, DoorSysFirstLineChoosesTheLayout) {
    struct Case {
        const char* first;
        int8_t info_type;
        int8_t port;
        uint16_t baud;
    } cases[] = {
        {"COM2:", INFO_DOOR_SYS_FULL, 1, 9600},
        {"COM1:", INFO_DOOR_SYS_FULL, 0, 9600},
        {"COM4", INFO_DOOR_SYS_FULL, 3, 9600},  // without the colon
        {"COM0:", INFO_DOOR_SYS_FULL, -1, 0},   // local whatever line 5 says
        {"COM0", INFO_DOOR_SYS_FULL, -1, 0},
        {"com2:", INFO_DOOR_SYS_SHORT, 0, 0},
        {"COMX:", INFO_DOOR_SYS_FULL, 'X' - '1', 9600},  // full when the fifth character is a colon
        {"COM:", INFO_DOOR_SYS_SHORT, 0, 0},             // no fifth character at all
        {"COMPTON", INFO_DOOR_SYS_SHORT, 0, 0},
        {"JOHN DOE", INFO_DOOR_SYS_SHORT, 0, 0},
    };
    for (const auto& c : cases) {
        kit::reset_for_tests();
        const auto rows = door_sys_rows(c.first, "9600");
        write("door.sys", lines(rows));
        ASSERT_EQ(start(), -1) << c.first;
        EXPECT_EQ(od_control.od_info_type, c.info_type) << c.first;
        // The port and speed columns of the short rows are fillers. Under that layout the same
        // lines mean other things, so nothing more is checked for them.
        if (c.info_type != INFO_DOOR_SYS_FULL) continue;
        EXPECT_EQ(od_control.port, c.port) << c.first;
        EXPECT_EQ(od_control.baud, c.baud) << c.first;
        kit::write_dropfile();
        EXPECT_EQ(read("door.sys"), lines(rows)) << c.first;  // line 1 as the BBS wrote it
    }
}

// Line 1 is written from the port only when the port or the speed changed, in the BBS's style.
TEST_F(DropFile, DoorSysPortLineKeepsItsColonStyle) {
    // A speed of 0 means a local call, which is written as COM0 even though the port member still
    // says 3. In the last row a local file turns remote: port 0 at 2400 is written as COM1.
    struct Case {
        const char* first;
        int8_t port;
        uint16_t baud;
        const char* written;
    } cases[] = {
        {"COM4", 1, 9600, "COM2"},
        {"COM4", 3, 0, "COM0"},
        {"COM4:", 3, 0, "COM0:"},
        {"COM0:", 0, 2400, "COM1:"},
    };
    for (const auto& c : cases) {
        kit::reset_for_tests();
        write("door.sys", lines(door_sys_rows(c.first, "9600")));
        ASSERT_EQ(start(), -1) << c.first;
        od_control.port = c.port;
        od_control.baud = c.baud;
        kit::write_dropfile();
        EXPECT_EQ(split_lines(read("door.sys"))[0], c.written) << c.first << ' ' << c.baud;
    }
}

TEST_F(DropFile, DoorSysNumberConversions) {
    auto rows = door_sys_rows("COM1:", "2400");
    // Read as a signed number and cut to 16 bits, -3 would come out as 65533, close to the highest
    // security there is; it is held at 0.
    rows[14] = "-3";        // security, unsigned 16-bit: never 65533
    // Leading blanks and a plus sign are accepted, and the number ends at the first character that
    // is not a digit, so this line gives 42.
    rows[15] = "  +42abc";  // calls
    rows[20] = "abc";       // screen length: no number leaves the start value
    rows[25] = "-40000";    // user number, signed 16-bit
    rows[26] = "70000";     // uploads
    write("door.sys", lines(rows, "\n"));
    // Set before the read, because the check is that a line without a number leaves this member
    // alone.
    od_control.user_screen_length = 23;
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.user_security, 0);
    EXPECT_EQ(od_control.user_numcalls, 42);
    EXPECT_EQ(od_control.user_screen_length, 23);
    EXPECT_EQ(od_control.caller_usernum, -32768);
    EXPECT_EQ(od_control.user_uploads, 65535);
}

// A BBS's "unlimited" minutes must not wrap to a negative number, which would end the call at once.
TEST_F(DropFile, MinutesAboveTheFieldsRangeAreTheLargestItHolds) {
    // Cut to 16 bits, 32768 would turn into -32768, 65535 into -1 and 99999 into -31073. The table
    // covers both door.sys layouts, DORINFO and door32.sys, and one number below the range, which
    // is held at -32768.
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int16_t minutes;
    } cases[] = {
        {"door.sys",
         [] {
             // The lambda is called on the spot, so each row of the table holds a finished copy of
             // the standard lines with one entry changed.
             auto r = door_sys_rows("COM1:", "2400");
             r[18] = "99999";
             return r;
         }(),
         32767},
        {"door.sys",
         [] {
             auto r = door_sys_rows("COM1:", "2400");
             r[18] = "-99999";
             return r;
         }(),
         -32768},
        {"door.sys", {"JOE", "1", "2400", "32768", "G"}, 32767},
        {"door.sys", {"JOE", "1", "2400", "65535", "G"}, 32767},
        {"DORINFO1.DEF",
         [] {
             auto r = dorinfo_rows();
             r[11] = "99999";
             return r;
         }(),
         32767},
        {"door32.sys", {"0", "-1", "0", "BBS", "1", "JOE", "joe", "20", "99999", "1", "1"}, 32767},
    };
    for (const auto& c : cases) {
        // The file names differ between cases, and a door.sys left over from an earlier one would
        // be found before door32.sys.
        clear();
        kit::reset_for_tests();
        write(c.name, lines(c.rows));
        ASSERT_EQ(start(), -1) << c.name;
        EXPECT_EQ(od_control.caller_timelimit, c.minutes) << c.name << ' ' << c.rows.size();
    }
}

TEST_F(DropFile, LongSavedLineContinuesAsTheNextLineAndGoesBackWhole) {
    auto rows = door_sys_rows("COM1:", "2400");
    rows[1] = std::string(100, 'x');  // a saved line holds 79 characters
    rows.pop_back();
    write("door.sys", lines(rows, "\n"));
    ASSERT_EQ(start(), -1);
    // The first piece is saved without a line end and the second with one. Written one after the
    // other they make the line of 100 characters whole again.
    EXPECT_EQ(kit::kit.storestr.text[1], std::string(79, 'x'));
    EXPECT_EQ(kit::kit.storestr.text[2], std::string(21, 'x') + "\n");
    EXPECT_EQ(kit::kit.storestr.text[3], "s1\n");
    // Line 5 is now "s2", no speed: with COM1 on line 1 the speed comes from line 2, which holds
    // none either, so the call is remote at 38400.
    EXPECT_EQ(od_control.baud, 38400);
    EXPECT_STREQ(od_control.user_name, "S6");  // line 10 is now "s6"
    kit::write_dropfile();
    const auto written = split_lines(read("door.sys"));
    // 28 lines as in the file, not the 29 pieces that were read: the split must not leave a line
    // break behind.
    ASSERT_EQ(written.size(), 28u);
    EXPECT_EQ(written[1], std::string(100, 'x'));
    EXPECT_EQ(written[2], "s1");
}

TEST_F(DropFile, DoorSysShortLayoutRoundTrip) {
    write("Door.Sys", lines({"JOHN DOE", "2", "9600", "30", "GR"}, "\n"));
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.od_info_type, INFO_DOOR_SYS_SHORT);
    EXPECT_STREQ(od_control.user_name, "John Doe");
    // The file counts ports from one and the member from zero.
    EXPECT_EQ(od_control.port, 1);
    EXPECT_EQ(od_control.baud, 9600);
    EXPECT_EQ(od_control.caller_timelimit, 30);
    EXPECT_EQ(od_control.caller_ansi, 1);
    od_control.caller_timelimit = 31;
    kit::write_dropfile();
    // The name goes back in capitals, although the member holds "John Doe", because the call did
    // not change it.
    EXPECT_EQ(read("Door.Sys"), lines({"JOHN DOE", "2", "9600", "31", "GR"}));
    EXPECT_EQ(files(), std::vector<std::string>{"Door.Sys"});

    // Each line the call changed is written from its member.
    std::strcpy(od_control.user_name, "Ann Lee");
    od_control.port = 0;
    od_control.baud = 2400;
    od_control.caller_ansi = 0;
    kit::write_dropfile();
    // The new name is written in the letters the member holds. ANSI switched off is written as
    // "M", whereas the unchanged "GR" was kept above.
    EXPECT_EQ(read("Door.Sys"), lines({"Ann Lee", "1", "2400", "31", "M"}));
}

// A short-layout door.sys read from a longer file gives the BBS back the lines it did not read.
TEST_F(DropFile, DoorSysShortLayoutKeepsTheLinesAfterIt) {
    // The lines after the fifth mix capitals, small letters and an empty line, so that dropping,
    // joining or converting one of them would show.
    const std::vector<std::string> rows = {"JOHN DOE", "1", "38400", "30", "G", "EXTRA 6", "", "extra 8"};
    write("door.sys", lines(rows, "\n"));
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.od_info_type, INFO_DOOR_SYS_SHORT);
    od_control.caller_timelimit = 12;
    kit::write_dropfile();
    auto expected = rows;
    expected[3] = "12";
    EXPECT_EQ(read("door.sys"), lines(expected));
}

TEST_F(DropFile, DoorSysShortLocalLogOnStaysLocal) {
    const std::vector<std::string> rows = {"JOHN DOE", "0", "2400", "30", "M"};
    write("door.sys", lines(rows));
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.port, -1);
    EXPECT_EQ(od_control.baud, 0);
    kit::write_dropfile();
    EXPECT_EQ(read("door.sys"), lines(rows));
    // The second read takes the kit's own rewrite as its input, to show that a local call survives
    // from one door to the next.
    kit::reset_for_tests();
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.port, -1);
    EXPECT_EQ(od_control.baud, 0);

    // A log-on the door made local is written as -1 and a speed of 0, and stays local.
    const std::vector<std::string> remote = {"JOHN DOE", "1", "2400", "30", "M"};
    write("door.sys", lines(remote));
    kit::reset_for_tests();
    ASSERT_EQ(start(), -1);
    od_control.baud = 0;
    kit::write_dropfile();
    EXPECT_EQ(read("door.sys"), lines({"JOHN DOE", "-1", "0", "30", "M"}));
    kit::reset_for_tests();
    ASSERT_EQ(start(), -1);
    // The value fits the port being taken from the first character less '1': for "-1" that is '-',
    // 45 - 49 = -4, and for "0" it is 48 - 49 = -1. Both are negative, and the speed is 0 in both
    // cases.
    EXPECT_EQ(od_control.port, -4);
    EXPECT_EQ(od_control.baud, 0);
}

TEST_F(DropFile, SpeedAbove65535IsWrittenBackAsRead) {
    write("door.sys", lines(door_sys_rows("COM1:", "115200")));
    ASSERT_EQ(start(), -1);
    // The member has 16 bits, so 115200 is held at 65535. That number must not reach the file,
    // which is why the line is compared with its original text while the speed is unchanged.
    EXPECT_EQ(od_control.baud, 65535);
    kit::write_dropfile();
    EXPECT_EQ(split_lines(read("door.sys"))[4], "115200");
    od_control.baud = 2400;
    kit::write_dropfile();
    EXPECT_EQ(split_lines(read("door.sys"))[4], "2400");
}

TEST_F(DropFile, CaseVariantsAreRewrittenUnderTheirOwnName) {
    // File names are told apart by case on this platform, so the kit has to match the name in
    // whatever letters it comes and remember the spelling it found.
    for (const char* name : {"DOOR.SYS", "door.sys", "Door.Sys", "DoOr.SyS"}) {
        for (const char* end : {"\n", "\r\n"}) {
            clear();
            kit::reset_for_tests();
            write(name, lines(door_sys_rows("COM1:", "2400"), end));
            ASSERT_EQ(start(), -1) << name;
            EXPECT_EQ(od_control.od_info_type, INFO_DOOR_SYS_FULL) << name;
            EXPECT_EQ(od_control.caller_timelimit, 33) << name;
            od_control.caller_timelimit = 12;
            kit::write_dropfile();
            // One file, under the spelling it had. A rewrite under a fixed spelling would leave
            // the BBS's own file unchanged and put a second one next to it.
            EXPECT_EQ(files(), std::vector<std::string>{name});
            EXPECT_EQ(split_lines(read(name))[18], "12") << name;
        }
    }
}

TEST_F(DropFile, RewriteKeepsPermissionsAndOwner) {
    write("door.sys", lines(door_sys_rows("COM1:", "2400")));
    ASSERT_EQ(chmod(path("door.sys").c_str(), 0640), 0);
    // Giving a file to another owner needs root, so the owner and group are checked in that case
    // alone, and the permission bits in both.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path("door.sys").c_str(), 4321, 4322), 0);
    }
    ASSERT_EQ(start(), -1);
    kit::write_dropfile();
    struct stat st {};
    ASSERT_EQ(stat(path("door.sys").c_str(), &st), 0);
    // The mask leaves out the file type, which st_mode carries along with the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
}

TEST_F(DropFile, RewriteThatCannotBeDoneCreatesNothing) {
    write("node/door.sys", lines(door_sys_rows("COM1:", "2400")));
    std::strcpy(od_control.info_path, "node");
    ASSERT_EQ(start(), -1);
    // The directory goes away between the read and the rewrite. The kit must not bring it back,
    // nor put a door.sys into the current directory instead.
    std::filesystem::remove_all(path("node"));
    kit::write_dropfile();
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// ---- the rewrite of every layout ----------------------------------------------------------

// What the call changed is the one line that differs; everything else, the lines past the
// layout's last among them, comes back as read.
TEST_F(DropFile, OnlyTheLineOfAChangedValueIsRewritten) {
    auto with_tail = [](std::vector<std::string> rows) {
        // A line of text and an empty line after the layout's last, so that most cases also check
        // that what the kit does not read comes back.
        rows.push_back("; THE BBS'S OWN");
        rows.push_back("");
        return rows;
    };
    // The change is a plain function pointer, which works because the lambdas capture nothing and
    // act on the global od_control. The field line counts from 0, so 18 means the nineteenth line.
    struct Case {
        const char* label;
        const char* name;
        std::vector<std::string> rows;
        void (*change)();
        size_t line;
        const char* written;
    } cases[] = {
        {"chain lock-out", "chain.txt", with_tail(chain_rows()), [] { od_control.user_security = 0; }, 10,
         "0"},
        {"chain minutes", "chain.txt", with_tail(chain_rows()), [] { od_control.caller_timelimit = 9; }, 15,
         "    540.00"},
        {"sfdoors lock-out", "sfdoors.dat", with_tail(sfdoors_rows()), [] { od_control.user_security = 0; },
         10, "0"},
        {"sfdoors minutes", "sfdoors.dat", with_tail(sfdoors_rows()),
         [] { od_control.caller_timelimit = 29; }, 6, "29"},
        {"sfdoors sysop next", "sfdoors.dat", with_tail(sfdoors_rows()), [] { od_control.ra_sysop_next = 1; },
         16, "TRUE"},
        {"door.sys lock-out", "door.sys", with_tail(door_sys_rows("COM1:", "2400")),
         [] { od_control.user_security = 0; }, 14, "0"},
        {"door.sys minutes", "door.sys", with_tail(door_sys_rows("COM1:", "2400")),
         [] { od_control.caller_timelimit = 32; }, 18, "32"},
        {"door.sys name", "door.sys", with_tail(door_sys_rows("COM1:", "2400")),
         [] { std::strcpy(od_control.user_name, "Ann Lee"); }, 9, "Ann Lee"},
        {"door.sys short minutes", "door.sys", with_tail({"JOHN DOE", "1", "2400", "30", "GR"}),
         [] { od_control.caller_timelimit = 29; }, 3, "29"},
        // Minutes the kit held at its largest keep the BBS's number, less the minutes taken.
        {"door.sys unlimited", "door.sys", with_tail({"JOHN DOE", "1", "2400", "99999", "GR"}),
         [] { od_control.caller_timelimit = 32765; }, 3, "99997"},
        {"sfdoors unlimited", "sfdoors.dat",
         [] {
             auto r = sfdoors_rows();
             // 99999 is held at 32767 when read. Taking one minute leaves 32766, one less than the
             // value read, so the line becomes 99999 - 1 = 99998 and not 32766.
             r[6] = "99999";
             return r;
         }(),
         [] { --od_control.caller_timelimit; }, 6, "99998"},
        {"door.sys above the range",
         "door.sys",
         {"JOHN DOE", "1", "2400", "40000", "GR"},
         [] { od_control.caller_timelimit = 32767 - 5; },
         3,
         "39995"},
    };
    for (const auto& c : cases) {
        clear();
        kit::reset_for_tests();
        write(c.name, lines(c.rows, "\n"));
        ASSERT_EQ(start(), -1) << c.label;
        // The first rewrite comes before the change and must give the text back. The second shows
        // that a rewrite can be repeated in the same run and still compares with what was first
        // read.
        kit::write_dropfile();
        EXPECT_EQ(read(c.name), lines(c.rows)) << c.label;
        c.change();
        kit::write_dropfile();
        auto expected = c.rows;
        expected[c.line] = c.written;
        EXPECT_EQ(read(c.name), lines(expected)) << c.label;
    }
}

// ---- callinfo.bbs -------------------------------------------------------------------------

TEST_F(DropFile, CallinfoIsReadAndNeverRewritten) {
    // All 31 lines the layout needs, filled with "x" so that a value taken from the wrong line
    // stands out. The entries set below are the ones whose members are checked.
    std::vector<std::string> rows(31, "x");
    rows[0] = "JOHN DOE";
    rows[2] = "SPRINGFIELD";
    rows[3] = "50";
    rows[4] = "45";
    rows[5] = "MONO";
    rows[6] = "SECRET";
    rows[16] = "555-1212";
    rows[22] = "24";
    rows[28] = "COM2";
    rows[30] = "19200";
    write("CALLINFO.BBS", lines(rows));
    const std::string before = read("CALLINFO.BBS");
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.od_info_type, INFO_CALLINFO_BBS);
    EXPECT_STREQ(od_control.user_name, "John Doe");
    EXPECT_STREQ(od_control.user_location, "Springfield");
    EXPECT_EQ(od_control.user_security, 50);
    EXPECT_EQ(od_control.caller_timelimit, 45);
    EXPECT_EQ(od_control.caller_ansi, 0);
    EXPECT_STREQ(od_control.user_password, "Secret");
    EXPECT_STREQ(od_control.user_homephone, "555-1212");
    EXPECT_EQ(od_control.user_screen_length, 24);
    EXPECT_EQ(od_control.port, 1);
    EXPECT_EQ(od_control.baud, 19200);
    // Nothing was changed here, but the comparison also covers the line ends and the list of
    // files.
    kit::write_dropfile();
    EXPECT_EQ(read("CALLINFO.BBS"), before);
    EXPECT_EQ(files(), std::vector<std::string>{"CALLINFO.BBS"});

    // "MONO" gave ANSI off and "COLOR" gives it on; the rest of the file stays the same for the
    // second read.
    rows[5] = "COLOR";
    write("CALLINFO.BBS", lines(rows));
    kit::reset_for_tests();
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.caller_ansi, 1);
}

// ---- DOOR32.SYS ---------------------------------------------------------------------------

TEST_F(DropFile, Door32SamplesAreReadAndNeverRewritten) {
    struct Case {
        const char* sample;
        const char* name;
        uint16_t baud;
        const char* line;
        const char* user;
        const char* alias;
        uint16_t security;
        int16_t minutes;
    } cases[] = {
        {"ec2game-door32.sys", "door32.sys", 38400, "fd:8,telnet", "Mason Green", "Zzzzrrr", 100, 90},
        {"ghostnet-door32.sys", "Door32.Sys", 0, "stdio", "James Coyle", "G00r00", 255, 58},
        {"esterian-DOOR32.SYS", "DOOR32.SYS", 38400, "fd:664,telnet", "Mason Green", "Mag", 10, 44},
    };
    for (const auto& c : cases) {
        clear();
        kit::reset_for_tests();
        // Reading a DOOR32.SYS can set the line to the caller's descriptor. It is put back to
        // stdio for each case, so that the setting checked below comes from this file and not from
        // the one before.
        platform::serial::set_fallback_line("stdio");
        ASSERT_TRUE(copy_sample(c.sample, c.name));
        const std::string before = read(c.name);
        ASSERT_EQ(start(), -1) << c.sample;
        EXPECT_EQ(od_control.od_info_type, INFO_DOOR32_SYS) << c.sample;
        EXPECT_EQ(od_control.baud, c.baud) << c.sample;
        EXPECT_EQ(platform::serial::line_setting(), c.line) << c.sample;
        EXPECT_STREQ(od_control.user_name, c.user) << c.sample;
        EXPECT_STREQ(od_control.ra_userhandle, c.alias) << c.sample;
        EXPECT_EQ(od_control.user_security, c.security) << c.sample;
        EXPECT_EQ(od_control.caller_timelimit, c.minutes) << c.sample;
        EXPECT_EQ(od_control.caller_ansi, 1) << c.sample;
        kit::write_dropfile();
        EXPECT_EQ(read(c.name), before) << c.sample;
        EXPECT_EQ(files(), std::vector<std::string>{c.name});
    }
}

TEST_F(DropFile, Door32CommTypesAndEmulations) {
    // The first line chooses the connection: 1 gives "fd:7", 2 adds ",telnet", and 0 keeps stdio,
    // where a handle of -1 means a remote caller and 5 a local one. A speed of 0 on a remote call
    // becomes 38400, and 115200 is held at 65535. Of the emulations, 0 and 5 mean no ANSI, and 2
    // adds Avatar.
    struct Case {
        const char* comm;
        const char* handle;
        const char* speed;
        const char* emulation;
        uint16_t baud;
        const char* line;
        int8_t ansi;
        int8_t avatar;
    } cases[] = {
        {"0", "-1", "0", "1", 38400, "stdio", 1, 0},  // the caller on standard input and output
        {"0", "5", "38400", "0", 0, "stdio", 0, 0},   // local log-on
        {"1", "7", "0", "2", 38400, "fd:7", 1, 1},
        {"2", "9", "115200", "3", 65535, "fd:9,telnet", 1, 0},
        {"2", "9", "57600", "4", 57600, "fd:9,telnet", 1, 0},
        {"2", "9", "19200", "5", 19200, "fd:9,telnet", 0, 0},
    };
    for (const auto& c : cases) {
        kit::reset_for_tests();
        platform::serial::set_fallback_line("stdio");
        write("DOOR32.SYS", lines({c.comm, c.handle, c.speed, "Some BBS", "3", "ANN LEE", "annie", "20", "40",
                                   c.emulation, "2"},
                                  "\n"));
        ASSERT_EQ(start(), -1);
        EXPECT_EQ(od_control.baud, c.baud) << c.comm << ' ' << c.handle;
        EXPECT_EQ(platform::serial::line_setting(), c.line) << c.comm << ' ' << c.handle;
        EXPECT_EQ(od_control.caller_ansi, c.ansi) << c.emulation;
        EXPECT_EQ(od_control.od_avatar, c.avatar) << c.emulation;
    }
}

TEST_F(DropFile, Door32DescriptorYieldsToDoorLine) {
    setenv("DOOR_LINE", "stdio", 1);
    ASSERT_TRUE(copy_sample("ec2game-door32.sys", "door32.sys"));
    ASSERT_EQ(start(), -1);
    // The call is still remote at the file's 38400. DOOR_LINE replaces the descriptor and nothing
    // else that was read.
    EXPECT_EQ(od_control.baud, 38400);
    EXPECT_EQ(platform::serial::line_setting(), "stdio");
    // The variable would otherwise stay set for the tests that run later in the same process and
    // override their descriptors.
    unsetenv("DOOR_LINE");
}

TEST_F(DropFile, ClassicLayoutsComeBeforeDoor32) {
    ASSERT_TRUE(copy_sample("ec2game-door32.sys", "DOOR32.SYS"));
    write("DOOR.SYS", lines({"JOHN DOE", "1", "2400", "30", "GR"}));
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(od_control.od_info_type, INFO_DOOR_SYS_SHORT);
    // The line stays at stdio, which shows that the descriptor in DOOR32.SYS was not taken up on
    // the way to DOOR.SYS.
    EXPECT_EQ(platform::serial::line_setting(), "stdio");
}

// ---- bytes the call did not change ---------------------------------------------------------

// Every byte comes back as it was but for the line ends, which become CR LF: a NUL inside a line
// ends only what the kit reads from it, and a byte-order mark before line 1 is not part of it.
TEST_F(DropFile, BytesTheCallDidNotChangeComeBack) {
    const std::string bom = "\xEF\xBB\xBF";
    auto full = [](std::vector<std::string> changes) {
        auto rows = door_sys_rows("COM1:", "2400");
        for (size_t i = 0; i + 1 < changes.size(); i += 2) rows[std::stoul(changes[i])] = changes[i + 1];
        return lines(rows, "\n");
    };
    // Texts with a NUL inside are built with an explicit length, because a plain literal would end
    // at the NUL. Two bytes of a mark are not a mark: they count as the first characters of the
    // name, and this is why the "j" after them is small. A lone CR does not end a line and stays
    // part of the name.
    struct Case {
        const char* label;
        const char* name;
        std::string bytes;
        int8_t info_type;
        const char* user;
        int16_t minutes;
        const char* changed_minutes;  // the minutes line after one minute less, nullptr: not checked
    } cases[] = {
        {"nul in a kept line", "door.sys", full({"1", std::string("s\0zero", 6)}), INFO_DOOR_SYS_FULL,
         "Ann O'neil", 33, "32"},
        {"nul in the name", "door.sys", full({"9", std::string("ANN\0 O'NEIL", 11)}), INFO_DOOR_SYS_FULL,
         "Ann", 33, "32"},
        {"nul in the minutes", "door.sys", full({"18", std::string("33\0x", 4)}), INFO_DOOR_SYS_FULL,
         "Ann O'neil", 33, "32"},
        {"nul in the last line", "door.sys", full({"28", std::string("3\0", 2)}), INFO_DOOR_SYS_FULL,
         "Ann O'neil", 33, "32"},
        {"byte-order mark", "DOOR.SYS", bom + full({}), INFO_DOOR_SYS_FULL, "Ann O'neil", 33, "32"},
        {"byte-order mark, short", "door.sys", bom + lines({"JOHN DOE", "1", "2400", "30", "G"}, "\n"),
         INFO_DOOR_SYS_SHORT, "John Doe", 30, "29"},
        {"half a mark", "door.sys", "\xEF\xBB" + lines({"JOHN DOE", "1", "2400", "30", "G"}, "\n"),
         INFO_DOOR_SYS_SHORT, "\xEF\xBBjohn Doe", 30, "29"},
        {"lone CR", "door.sys", lines({"JOHN\rDOE", "1", "2400", "30\r", "G"}, "\r\n"), INFO_DOOR_SYS_SHORT,
         "John\rdoe", 30, nullptr},
        {"nul in chain.txt", "chain.txt", bom + lines([] {
                                              auto rows = chain_rows();
                                              rows[4] = std::string("k\0\0", 3);
                                              return rows;
                                          }()),
         INFO_CHAIN_TXT, "Joe User", 10, nullptr},
    };
    for (const auto& c : cases) {
        clear();
        kit::reset_for_tests();
        write(c.name, c.bytes);
        ASSERT_EQ(start(), -1) << c.label;
        EXPECT_EQ(od_control.od_info_type, c.info_type) << c.label;
        EXPECT_STREQ(od_control.user_name, c.user) << c.label;
        EXPECT_EQ(od_control.caller_timelimit, c.minutes) << c.label;
        if (c.info_type == INFO_DOOR_SYS_FULL) {
            EXPECT_EQ(od_control.caller_ansi, 0) << c.label;  // line 20 M
        }
        kit::write_dropfile();
        // The whole file is compared, so bytes behind a NUL must come back although the members
        // never saw them.
        EXPECT_EQ(read(c.name), with_crlf(c.bytes)) << c.label;
        if (!c.changed_minutes) continue;
        --od_control.caller_timelimit;
        kit::write_dropfile();
        // Both texts are split in the same way, the original with its line ends already made CR
        // LF, so that a difference in a line is a difference in its content.
        const auto before = split_lines(with_crlf(c.bytes));
        const auto after = split_lines(read(c.name));
        ASSERT_EQ(after.size(), before.size()) << c.label;
        // Counts the differing lines instead of building the expected text. Exactly one may
        // differ, and the check after it makes sure that it is the minutes.
        size_t differ = 0;
        for (size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
        EXPECT_EQ(differ, 1u) << c.label;
        const size_t minutes_line = c.info_type == INFO_DOOR_SYS_FULL ? 18 : 3;
        EXPECT_EQ(after[minutes_line], c.changed_minutes) << c.label;
        EXPECT_EQ(read(c.name).substr(0, 3) == bom, c.bytes.substr(0, 3) == bom) << c.label;
    }
}

// What follows the layout's last line is kept up to 64 KB, whole; a file with more is left as it
// is, with a report, rather than cut.
TEST_F(DropFile, MoreThanTheAllowanceAfterTheLastLineLeavesTheFileAlone) {
    const std::string head = lines({"JOHN DOE", "1", "2400", "30", "G"});
    // The two sizes lie on either side of the limit: exactly the allowance, and one byte more.
    for (const size_t extra : {kit::dropfile::kRestCapacity, kit::dropfile::kRestCapacity + 1}) {
        clear();
        kit::reset_for_tests();
        std::string tail;
        while (tail.size() < extra) tail += "a line of the BBS's own\n";
        // Cuts the text to one byte short of the wanted size, and the LF added next makes it
        // exactly that size. The tail is then complete lines, with the last one perhaps shorter.
        tail.resize(extra - 1);
        tail += "\n";
        write("door.sys", head + tail);
        ASSERT_EQ(start(), -1) << extra;
        --od_control.caller_timelimit;
        kit::write_dropfile();
        const std::string after = read("door.sys");
        if (extra <= kit::dropfile::kRestCapacity) {
            // The limit counts the bytes as they were in the file: at the exact limit the tail
            // grows by one CR for each line and is still written whole. Comparing inside
            // EXPECT_TRUE keeps a failure from printing both long texts.
            EXPECT_TRUE(after == lines({"JOHN DOE", "1", "2400", "29", "G"}) + with_crlf(tail)) << extra;
        } else {
            EXPECT_TRUE(after == head + tail) << extra;  // left alone, not cut
        }
    }
}

// door.sys line 5 is the speed; older packages write the Y/N "locked" flag there. With a real port
// on line 1 such a line makes no local log-on: the speed comes from line 2, or is 38400.
TEST_F(DropFile, DoorSysLine5WithoutASpeed) {
    struct Case {
        const char* port;
        const char* line2;
        const char* line5;
        uint16_t baud;
    } cases[] = {
        {"COM1:", "19200", "N", 19200},  {"COM2", "19200", "Y", 19200}, {"COM9:", "9600", "0", 9600},
        {"COM1:", "N", "N", 38400},      {"COM1:", "0", "N", 38400},    {"COM1:", "19200", "38400", 38400},
        {"COM0:", "19200", "N", 0},      {"COMX:", "19200", "N", 0},  // the Parts' reading
        {"COM1:", "115200", "N", 65535},
    };
    for (const auto& c : cases) {
        kit::reset_for_tests();
        auto rows = door_sys_rows(c.port, c.line5);
        rows[1] = c.line2;
        write("door.sys", lines(rows, "\n"));
        ASSERT_EQ(start(), -1) << c.port << ' ' << c.line2 << ' ' << c.line5;
        EXPECT_EQ(od_control.baud, c.baud) << c.port << ' ' << c.line2 << ' ' << c.line5;
        kit::write_dropfile();
        EXPECT_EQ(read("door.sys"), lines(rows)) << c.port << ' ' << c.line2 << ' ' << c.line5;
    }
}

// A value the sysop set is written even where it equals what the line was read as: a security
// of -3 (or none) reads as 0, and the lock-out's 0 must still reach the BBS.
TEST_F(DropFile, ValueTheKitSetIsWrittenEvenWhenItEqualsTheRead) {
    for (const char* security : {"-3", "", "none", "0"}) {
        kit::reset_for_tests();
        auto rows = door_sys_rows("COM1:", "2400");
        rows[14] = security;
        write("door.sys", lines(rows));
        ASSERT_EQ(start(), -1) << security;
        // First the rewrite without the mark, to show that the BBS's own text is still given back
        // when nobody set the value.
        kit::write_dropfile();
        EXPECT_EQ(read("door.sys"), lines(rows)) << security;  // not set: as read
        od_control.user_security = 0;
        // The member is named by its address. The assignment alone leaves no trace, since the read
        // already gave 0, and comparing 0 with 0 would put "-3" back into the file.
        kit::dropfile::value_set(&od_control.user_security);
        kit::write_dropfile();
        rows[14] = "0";
        EXPECT_EQ(read("door.sys"), lines(rows)) << security;
    }
}

// DOOR_DROP_FILE names the file: it alone is read, in the layout its name says, and rewritten;
// the other files of the directory (EXITINFO.BBS among them) are never read or written.
TEST_F(DropFile, NamedFileIsTheOneReadAndRewritten) {
    // The user differs in every row, so user_name proves which file was read. The last column says
    // whether the layout is one that gets rewritten; DORINFO, door32.sys and callinfo.bbs are read
    // only.
    struct Case {
        const char* named;
        int8_t info_type;
        const char* user;
        bool rewritten;
    } cases[] = {
        {"CHAIN.TXT", INFO_CHAIN_TXT, "Joe User", true},
        {"DOOR.SYS", INFO_DOOR_SYS_FULL, "Ann O'neil", true},
        {"DORINFO1.DEF", INFO_DORINFO, "Joe Caller", false},
        {"door32.sys", INFO_DOOR32_SYS, "Ann Lee", false},
        {"Callinfo.Bbs", INFO_CALLINFO_BBS, "John Doe", false},
        {"sfdoors.dat", INFO_SFDOORS_DAT, "Jane Roe", true},
    };
    std::vector<std::string> callinfo(31, "x");
    callinfo[0] = "JOHN DOE";
    callinfo[4] = "45";
    // All the files lie in the directory together, so the usual search would stop at DORINFO1.DEF.
    // The text files use LF, so a rewrite shows in the line ends even though no value is changed.
    const std::vector<std::pair<std::string, std::string>> node = {
        {"DORINFO1.DEF", lines({"THE BOARD", "SAM", "SYSOP", "COM1", "9600 BAUD,N,8,1", "0", "JOE", "CALLER",
                                "TOWN", "1", "20", "45"},
                               "\n")},
        {"CHAIN.TXT", lines(chain_rows(), "\n")},
        {"DOOR.SYS", lines(door_sys_rows("COM1:", "2400"), "\n")},
        {"door32.sys", lines({"2", "3", "0", "BBS", "1", "ANN LEE", "ann", "20", "50", "1", "1"}, "\n")},
        {"Callinfo.Bbs", lines(callinfo, "\n")},
        {"sfdoors.dat", lines(sfdoors_rows(), "\n")},
        {"EXITINFO.BBS", std::string(1493, '\x11')},
    };
    for (const auto& c : cases) {
        clear();
        kit::reset_for_tests();
        for (const auto& [name, bytes] : node) write(name, bytes);
        setenv("DOOR_DROP_FILE", path(c.named).c_str(), 1);
        ASSERT_EQ(start(), -1) << c.named;
        EXPECT_EQ(od_control.od_info_type, c.info_type) << c.named;
        EXPECT_EQ(od_control.od_extended_info, 0) << c.named;
        EXPECT_STREQ(od_control.user_name, c.user) << c.named;
        // The directory comes from the path of the named file, and it carries a closing slash.
        EXPECT_EQ(kit::drop_directory(), dir_.string() + "/") << c.named;
        // Called so that the test covers this path too: the EXITINFO.BBS that happens to lie there
        // was not read for this call and must not be overwritten.
        kit::write_exitinfo();
        kit::write_dropfile();
        for (const auto& [name, bytes] : node) {
            const bool this_one = name == c.named;
            // Files that were not named are compared with their original LF bytes, and so is the
            // named one if its layout is read only. For the rest, CR LF line ends show that the
            // rewrite took place.
            EXPECT_EQ(read(name), this_one && c.rewritten ? with_crlf(bytes) : bytes)
                << c.named << ": " << name;
        }
    }
}

TEST_F(DropFile, NamedFileMissingOrOfNoLayoutIsTheMissingFile) {
    // A good door.sys lies in the current directory. When the named file cannot be used, start-up
    // must stop and not turn to this one.
    write("door.sys", lines({"JOHN DOE", "1", "2400", "30", "G"}));
    // The content would do for a short door.sys, but the layout is taken from the name, and this
    // name has none.
    write("notes.txt", lines({"JOHN DOE", "1", "2400", "30", "G"}));
    // The first row is a path that does not exist, reported with the system's own error text. The
    // others fail on the name: no layout, a letter where DORINFO has its digit, and a directory.
    struct Case {
        const char* named;
        const char* said;
    } cases[] = {
        {"gone/door.sys", "DOOR_DROP_FILE \"gone/door.sys\": No such file or directory\n"},
        {"notes.txt", "DOOR_DROP_FILE \"notes.txt\" names no drop-file layout"},
        {"DORINFOX.DEF", "names no drop-file layout"},
        {".", "names no drop-file layout"},
    };
    for (const auto& c : cases) {
        kit::reset_for_tests();
        setenv("DOOR_DROP_FILE", c.named, 1);
        int code = 0;
        const std::string said = start_failing(&code);
        EXPECT_EQ(code, 0) << c.named;
        // Two messages are expected in the same output: the one that names the variable and its
        // problem, and the general one about the missing file. Searching for each leaves room for
        // the other.
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find(kMissing), std::string::npos) << said;
    }
}

}  // namespace
