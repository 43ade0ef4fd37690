// The block reader gives the lines read_text_line gives, whatever the block size.
#include "platform/text_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace dos = platform::dos;

namespace {

// A file holding `content` in a fresh temporary directory, gone with the object.
struct TempFile {
    // The stream is a temporary, closed at the end of its statement, so the content is on disk
    // before a reader opens the file. Binary mode keeps each \r and \n as given.
    explicit TempFile(const std::string& content) {
        EXPECT_TRUE(dir);
        std::ofstream(path, std::ios::binary) << content;
    }
    test_core::TempDir dir{"zm-text-reader"};
    // Must be declared after dir, because members are initialised in order of declaration and this
    // path is built from the directory's.
    std::string path = (dir.path() / "list.txt").string();
};

// Each line's text up to its NUL.
std::vector<std::string> by_fgets(const std::string& path, int size) {
    // This is the reference result that by_reader is compared with. The buffer is reused for each
    // line, so every line is copied into the vector.
    std::vector<std::string> lines;
    dos::File f = dos::open(path, "r");
    std::vector<char> buf(static_cast<size_t>(size));
    while (dos::read_text_line(buf.data(), size, f.get())) lines.emplace_back(buf.data());
    return lines;
}

// ahead_every: the reader tops its block up after every so many lines (0: never).
std::vector<std::string> by_reader(const std::string& path, int size, size_t block, int ahead_every = 0) {
    std::vector<std::string> lines;
    dos::TextReader reader(block);
    EXPECT_TRUE(reader.open(path));
    std::vector<char> buf(static_cast<size_t>(size));
    long n;
    // Only a negative result ends the loop: a length of 0 is still a line, one whose first
    // character is a NUL.
    while ((n = reader.next(buf.data(), size)) >= 0) {
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf.data()));
        lines.emplace_back(buf.data());
        if (ahead_every > 0 && lines.size() % static_cast<size_t>(ahead_every) == 0) reader.read_ahead();
    }
    return lines;
}

TEST(TextReader, GivesTheLinesOfReadTextLine) {
    const std::string cases[] = {
        "a\r\nb\r\n", "a\nb",
        "",           "\r\r\n",
        "a\rb\rc\r",  "a\r\nb\nc\rd\r\n",
        "abcdef\r\n", "ab\r\ncd",
        "abc\r\nd",   "abc\rxy\n",
        "abc\r",      "\r\n\r\n",
        "ab\0c\r\n",  std::string("abc\0\r\nx", 7),
    };
    for (const std::string& content : cases) {
        const TempFile file(content);
        const std::string& path = file.path;
        // A buffer of 2 has room for one character beside the NUL, so small sizes split lines at
        // many places, even around \r and \n.
        for (int size : {2, 3, 4, 5, 80}) {
            // The small block makes the reader refill in the middle of longer contents, while 1 <<
            // 17 = 131072 bytes hold every case at once.
            for (size_t block : {size_t{8}, size_t{1} << 17})
                EXPECT_EQ(by_reader(path, size, block), by_fgets(path, size))
                    << testing::PrintToString(content) << " size " << size << " block " << block;
        }
    }
}

TEST(TextReader, GivesTheLinesOfReadTextLineAcrossBlocks) {
    // The fixed seed gives the same contents on every run, so a failing round can be repeated.
    std::mt19937 rng(7);
    // Three of the seven characters are \r, \n and NUL, so the special cases come often and also
    // fall on block edges.
    const char alphabet[] = {'a', 'b', '.', ' ', '\r', '\n', '\0'};
    for (int round = 0; round < 40; ++round) {
        std::string content;
        const size_t length = rng() % 3000;
        for (size_t i = 0; i < length; ++i) content.push_back(alphabet[rng() % sizeof alphabet]);
        const TempFile file(content);
        const std::string& path = file.path;
        // Blocks of 81 and 97 bytes put the edges at changing places within lines; 4096 takes in
        // any content whole, since the length is at most 2999.
        for (int size : {2, 5, 80})
            for (size_t block : {size_t{81}, size_t{97}, size_t{4096}})
                for (int ahead_every : {0, 1, 3})
                    EXPECT_EQ(by_reader(path, size, block, ahead_every), by_fgets(path, size))
                        << "round " << round << " size " << size << " block " << block << " ahead "
                        << ahead_every;
    }
}

// Reading ahead fills the block behind the unread lines in one read, once a quarter of it has been
// taken, so that the next lines come without one; before that, and at the end, it reads nothing.
TEST(TextReader, ReadsAheadOnceAQuarterOfTheBlockIsTaken) {
    std::string content;
    for (int i = 0; i < 100; ++i) content += "LINE" + std::to_string(1000 + i) + "\r\n";  // 10 bytes each
    const TempFile file(content);
    const std::string& path = file.path;
    // The block holds ten lines of 10 bytes, and a quarter of it is 25 bytes: two lines taken (20)
    // are too few, three (30) are enough.
    dos::TextReader reader(100);
    ASSERT_TRUE(reader.open(path));
    char buf[80];
    reader.read_ahead();
    EXPECT_EQ(reader.reads(), 0u) << "nothing taken yet";
    ASSERT_GE(reader.next(buf, sizeof buf), 0);
    EXPECT_EQ(reader.reads(), 1u);
    ASSERT_GE(reader.next(buf, sizeof buf), 0);
    reader.read_ahead();
    EXPECT_EQ(reader.reads(), 1u) << "a fifth taken";
    ASSERT_GE(reader.next(buf, sizeof buf), 0);
    reader.read_ahead();
    EXPECT_EQ(reader.reads(), 2u) << "three tenths taken";
    for (int line = 4; line <= 10; ++line) {
        ASSERT_GE(reader.next(buf, sizeof buf), 0);
        EXPECT_EQ(std::string(buf), "LINE" + std::to_string(999 + line) + "\n");
    }
    EXPECT_EQ(reader.reads(), 2u) << "the lines after the read-ahead came without a read";
    std::string rest;
    while (reader.next(buf, sizeof buf) >= 0) rest += buf;
    // Ten of the 100 lines are gone, and each of the other 90 is 9 characters without its \r.
    EXPECT_EQ(rest.size(), 90u * 9);
    const unsigned long at_end = reader.reads();
    reader.read_ahead();
    EXPECT_EQ(reader.reads(), at_end) << "nothing is read once the end was found";
    reader.close();
    // A closed reader must accept this call, and the next one reports the end.
    reader.read_ahead();
    EXPECT_EQ(reader.next(buf, sizeof buf), -1);
}

TEST(TextReader, RefusesWhatCannotBeOpened) {
    dos::TextReader reader;
    // Cleared first, so that the ENOENT checked below can only have been set after this point.
    errno = 0;
    EXPECT_FALSE(reader.open("/nonexistent-zm-dir/FILES.BBS"));
    EXPECT_EQ(errno, ENOENT);
    char buf[80];
    // A reader whose open failed behaves like one at its end.
    EXPECT_EQ(reader.next(buf, sizeof buf), -1);
}

}  // namespace
