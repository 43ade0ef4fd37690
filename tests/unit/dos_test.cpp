// DOS names, text-mode line ends and one-step file replacement.
#include "platform/dos.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
namespace dos = platform::dos;

namespace {

// The shared temporary directory, its path as text for the cases to join names to.
class TempDir {
  public:
    const std::string& path() const { return path_; }

  private:
    test_core::TempDir dir_{"zm-dos"};
    // Has to be declared after dir_: members are initialised in declaration order, and this one
    // reads the directory's path.
    std::string path_ = dir_.path().string();
};

// The stream is a temporary that closes at the end of the statement, so the content is on disk
// when the function returns. Any earlier content is replaced.
void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Reads bytes unchanged, CR LF included; a file that can't be opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sorted because directory order is unspecified. The tests compare the full list, so a second
// spelling of a name or a leftover temporary file shows up.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Builds a small tree in mixed case, DOORS/ZM/DOOR.SYS and Lists/Files.Bbs, so that a name
// resolved correctly differs from the one asked for.
class DosNames : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here skips the test body. With an empty path, the directories below
        // would be created at the root of the file system.
        ASSERT_FALSE(tmp.path().empty());
        fs::create_directories(tmp.path() + "/DOORS/ZM");
        fs::create_directories(tmp.path() + "/Lists");
        write_file(tmp.path() + "/DOORS/ZM/DOOR.SYS", "drop\r\n");
        write_file(tmp.path() + "/Lists/Files.Bbs", "list\r\n");
        ::unsetenv("DOOR_DRIVE_C");
        ::unsetenv("DOOR_DRIVE_D");
        ::unsetenv("DOOR_DRIVE_Q");
    }
    void TearDown() override {
        ::unsetenv("DOOR_DRIVE_C");
        ::unsetenv("DOOR_DRIVE_Q");
    }
    TempDir tmp;
};

TEST_F(DosNames, ResolvesCaseBackslashesAndMissingComponents) {
    const std::string& t = tmp.path();
    // Each component takes the spelling of an existing entry that matches it regardless of case.
    // From the first missing one on, the rest stays as typed: below Nope, "zm" and "door.sys"
    // remain in small letters although DOORS/ZM exists. Dots and a trailing separator are kept.
    const struct {
        std::string dos, linux_path;
    } cases[] = {
        {t + "\\DOORS\\ZM\\DOOR.SYS", t + "/DOORS/ZM/DOOR.SYS"},
        {t + "\\doors\\zm\\door.sys", t + "/DOORS/ZM/DOOR.SYS"},
        {t + "/Doors/Zm/Door.Sys", t + "/DOORS/ZM/DOOR.SYS"},
        {t + "\\lists\\FILES.BBS", t + "/Lists/Files.Bbs"},
        {t + "\\doors\\zm\\new.txt", t + "/DOORS/ZM/new.txt"},
        {t + "\\doors\\Nope\\zm\\door.sys", t + "/DOORS/Nope/zm/door.sys"},
        {t + "\\doors\\zm\\", t + "/DOORS/ZM/"},
        {t + "\\doors\\.\\zm\\..\\zm\\door.sys", t + "/DOORS/./ZM/../ZM/DOOR.SYS"},
    };
    for (const auto& c : cases) EXPECT_EQ(dos::resolve(c.dos), c.linux_path) << c.dos;
}

TEST_F(DosNames, RelativeNamesStartAtTheCurrentDirectory) {
    // The current directory belongs to the whole process, so it is remembered here and put back at
    // the end, before the temporary tree is removed.
    const std::string before = dos::current_directory();
    ASSERT_TRUE(dos::change_directory(tmp.path() + "\\doors"));
    // A relative name stays relative: its case is corrected, but no directory is put in front.
    EXPECT_EQ(dos::resolve("zm\\door.sys"), "ZM/DOOR.SYS");
    EXPECT_EQ(dos::resolve(".\\zm\\door.sys"), "./ZM/DOOR.SYS");
    EXPECT_EQ(dos::resolve("..\\lists\\files.bbs"), "../Lists/Files.Bbs");
    EXPECT_EQ(fs::path(dos::current_directory()).filename(), "DOORS");
    ASSERT_TRUE(dos::change_directory(before));
}

TEST_F(DosNames, DriveLettersMapThroughTheEnvironment) {
    ::setenv("DOOR_DRIVE_C", tmp.path().c_str(), 1);
    // A mapped drive stands for the root of the tree, with or without a separator after the colon,
    // so "C:doors" and "C:\\doors" name the same directory. Without a mapping that separator
    // matters: "D:\\nowhere" becomes absolute and "D:file.txt" relative.
    const struct {
        std::string dos, linux_path;
    } cases[] = {
        {"C:\\DOORS\\ZM\\door.sys", tmp.path() + "/DOORS/ZM/DOOR.SYS"},
        {"c:\\doors\\zm\\door.sys", tmp.path() + "/DOORS/ZM/DOOR.SYS"},
        {"C:doors", tmp.path() + "/DOORS"},
        {"C:", tmp.path()},
        {"C:\\", tmp.path() + "/"},
        {"D:\\nowhere\\file.txt", "/nowhere/file.txt"},  // no mapping: the drive letter is dropped
        {"D:file.txt", "file.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(dos::resolve(c.dos), c.linux_path) << c.dos;
    // The report is optional; null asks for the verdict alone.
    EXPECT_TRUE(dos::check_drive_settings(nullptr));
}

TEST_F(DosNames, UnusableDriveMappingIsReportedAndResolveMapsThroughItAsSet) {
    write_file(tmp.path() + "/plain", "x");
    // Two ways to be unusable: a path that doesn't exist and one that is a plain file.
    for (const std::string& bad : {tmp.path() + "/missing", tmp.path() + "/plain"}) {
        ::setenv("DOOR_DRIVE_Q", bad.c_str(), 1);
        platform::settings::Unusable unusable;
        EXPECT_FALSE(dos::check_drive_settings(&unusable));
        EXPECT_EQ(unusable.name, "DOOR_DRIVE_Q");
        EXPECT_EQ(unusable.value, bad);
        EXPECT_EQ(unusable.reason, "not an existing directory");
        EXPECT_EQ(unusable.exit_code, platform::settings::kExitBadDrive);
        // Past start-up's check (the directory went away meanwhile), a name on the drive does not open.
        EXPECT_EQ(dos::resolve("Q:\\DOOR.SYS"), bad + "/DOOR.SYS");
        EXPECT_FALSE(dos::open("Q:\\DOOR.SYS", "r"));
    }
}

TEST_F(DosNames, OpenUsesTheExistingNameAndRefusesDirectories) {
    {
        // The inner block closes the file at its end, so "new" is written out before it is read
        // back below.
        dos::File f = dos::open(tmp.path() + "\\doors\\zm\\door.sys", "wt");
        ASSERT_TRUE(f);
        std::fputs("new", f.get());
    }
    // A single entry shows that the small-letter name opened the existing file and didn't create a
    // second one beside it.
    EXPECT_EQ(entries(tmp.path() + "/DOORS/ZM"), std::vector<std::string>{"DOOR.SYS"});
    EXPECT_EQ(read_file(tmp.path() + "/DOORS/ZM/DOOR.SYS"), "new");

    // Cleared first, so that EISDIR must come from this call. On Linux fopen can open a directory
    // for reading, so the refusal has to be made explicitly.
    errno = 0;
    EXPECT_FALSE(dos::open(tmp.path() + "\\doors", "r"));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(dos::open(tmp.path() + "\\nothing.txt", "r"));
}

// size counts the terminator, as with fgets: a buffer of 4 returns at most 3 characters at a time.
// Reading stops at the first call that finds nothing more.
std::vector<std::string> read_lines(const std::string& content, int size) {
    std::FILE* f = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), f);
    std::rewind(f);
    std::vector<std::string> lines;
    std::vector<char> buf(static_cast<size_t>(size));
    while (dos::read_text_line(buf.data(), size, f)) lines.emplace_back(buf.data());
    std::fclose(f);
    return lines;
}

TEST(TextFiles, ReadsCrLfAsOneLineFeedAndSplitsLongLines) {
    using L = std::vector<std::string>;
    // Just the CR directly before an LF disappears, so "\r\r\n" reads as "\r\n". With a buffer of
    // 5, "abc\r" fills all four places before the LF is seen; the LF then takes the place of the
    // CR and the line is "abc\n". With "abc\rxy" the next character isn't an LF, so the CR stays
    // and x starts the next piece.
    const struct {
        std::string content;
        int size;
        L lines;
    } cases[] = {
        {"a\r\nb\r\n", 80, L{"a\n", "b\n"}},
        {"a\nb", 80, L{"a\n", "b"}},
        {"", 80, L{}},
        {"\r\r\n", 80, L{"\r\n"}},
        {"a\rb\rc\r", 80, L{"a\rb\rc\r"}},  // a lone CR is an ordinary character
        {"a\r\nb\nc\rd\r\n", 80, L{"a\n", "b\n", "c\rd\n"}},
        {"abcdef\r\n", 4, L{"abc", "def", "\n"}},
        {"ab\r\ncd", 3, L{"ab", "\n", "cd"}},
        {"abc\r\nd", 5, L{"abc\n", "d"}},  // the CR filled the buffer, its LF comes next
        {"abc\rxy\n", 5, L{"abc\r", "xy\n"}},
        {"abc\r", 5, L{"abc\r"}},
        {"\r\n\r\n", 2, L{"\n", "\n"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_lines(c.content, c.size), c.lines) << testing::PrintToString(c.content);
}

TEST(TextFiles, WritesLineFeedsAsCrLf) {
    // Every LF gets a CR in front, even one that already has it: "\r\n" comes out as "\r\r\n". A
    // CR alone passes through unchanged.
    const struct {
        std::string text, bytes;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"\n\r\n\r", "\r\n\r\r\n\r"},
    };
    for (const auto& c : cases) {
        std::FILE* f = std::tmpfile();
        dos::write_text(f, c.text.c_str());
        // The position after writing is the number of bytes produced, so it must be read before
        // the rewind.
        std::string got(static_cast<size_t>(std::ftell(f)), '\0');
        std::rewind(f);
        ASSERT_EQ(std::fread(got.data(), 1, got.size(), f), got.size());
        std::fclose(f);
        EXPECT_EQ(got, c.bytes) << testing::PrintToString(c.text);
    }
}

class ReplaceFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path().empty());
        // A directory of its own, so that entries(dir) lists nothing but what replace_file leaves
        // there.
        dir = tmp.path() + "/node";
        fs::create_directory(dir);
        file = dir + "/DOOR.SYS";
    }
    TempDir tmp;
    std::string dir, file;
};

TEST_F(ReplaceFile, NewFileTakesTheUmask) {
    // With this mask a new file's 0666 becomes 0640. The old mask is put back straight after the
    // call, since it applies to the whole process.
    const mode_t old = ::umask(027);
    EXPECT_TRUE(dos::replace_file(file, "one\r\ntwo\r\n"));
    ::umask(old);
    EXPECT_EQ(read_file(file), "one\r\ntwo\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"DOOR.SYS"});
}

TEST_F(ReplaceFile, KeepsPermissionsAndOwnerAndTheExistingName) {
    // Longer than the new content, so a file overwritten in place without being cut would show the
    // old tail.
    write_file(file, "old contents that are longer\r\n");
    // An unusual mode that the common umasks would not produce, so finding it afterwards means it
    // was carried over from the old file.
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    // Giving a file to another user needs root, so ownership is checked just when the test runs as
    // root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    }

    EXPECT_TRUE(dos::replace_file(dir + "\\door.sys", "new\r\n"));
    EXPECT_EQ(read_file(file), "new\r\n");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"DOOR.SYS"});
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
}

TEST_F(ReplaceFile, FailureLeavesTheOldFileWhole) {
    const std::string old = "old drop file\r\n";
    write_file(file, old);

    // The directory does not exist: nothing is created anywhere.
    EXPECT_FALSE(dos::replace_file(tmp.path() + "/gone/DOOR.SYS", "x"));
    EXPECT_FALSE(fs::exists(tmp.path() + "/gone"));

    // A disk that fills up: the file size limit makes the write fail part way.
    struct sigaction ignore {
    }, saved{};
    // Writing past the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write fail with an error that replace_file can report.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &saved);
    rlimit limit{}, small{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Lowers the soft limit alone; the hard limit stays, so an ordinary user can raise it again.
    // Eight bytes are far below the 4096 to be written.
    small = limit;
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept in a variable so that the limit and the signal handling are restored before any check
    // runs; a failure message written to a file would otherwise meet the same limit.
    const bool replaced = dos::replace_file(file, std::string(4096, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(read_file(file), old);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"DOOR.SYS"});
}

TEST_F(ReplaceFile, ReadOnlyDirectoryLeavesTheOldFileWhole) {
    // Root isn't bound by directory permissions, so the replacement would succeed.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write into a read-only directory";
    }
    write_file(file, "old\r\n");
    // Takes away the right to create or rename entries while the file itself stays writable, so an
    // overwrite in place would go through and be caught. The mode is restored before the checks,
    // which also lets the directory be cleaned up.
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    EXPECT_FALSE(dos::replace_file(file, "new\r\n"));
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(read_file(file), "old\r\n");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"DOOR.SYS"});
}

}  // namespace
