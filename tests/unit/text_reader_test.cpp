// The block reader gives the lines read_text_line gives, whatever the block size.
#include "platform/text_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace dos = platform::dos;

namespace {

std::string temp_file(const std::string& content) {
    std::string name = (std::filesystem::temp_directory_path() / "zm-text-reader-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    EXPECT_GE(fd, 0);
    ::close(fd);
    std::ofstream(name, std::ios::binary) << content;
    return name;
}

// Each line's text up to its NUL.
std::vector<std::string> by_fgets(const std::string& path, int size) {
    std::vector<std::string> lines;
    dos::File f = dos::open(path, "r");
    std::vector<char> buf(static_cast<size_t>(size));
    while (dos::read_text_line(buf.data(), size, f.get())) lines.emplace_back(buf.data());
    return lines;
}

std::vector<std::string> by_reader(const std::string& path, int size, size_t block) {
    std::vector<std::string> lines;
    dos::TextReader reader(block);
    EXPECT_TRUE(reader.open(path));
    std::vector<char> buf(static_cast<size_t>(size));
    long n;
    while ((n = reader.next(buf.data(), size)) >= 0) {
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf.data()));
        lines.emplace_back(buf.data());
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
        const std::string path = temp_file(content);
        for (int size : {2, 3, 4, 5, 80}) {
            for (size_t block : {size_t{8}, size_t{1} << 17})
                EXPECT_EQ(by_reader(path, size, block), by_fgets(path, size))
                    << testing::PrintToString(content) << " size " << size << " block " << block;
        }
        std::filesystem::remove(path);
    }
}

TEST(TextReader, GivesTheLinesOfReadTextLineAcrossBlocks) {
    std::mt19937 rng(7);
    const char alphabet[] = {'a', 'b', '.', ' ', '\r', '\n', '\0'};
    for (int round = 0; round < 40; ++round) {
        std::string content;
        const size_t length = rng() % 3000;
        for (size_t i = 0; i < length; ++i) content.push_back(alphabet[rng() % sizeof alphabet]);
        const std::string path = temp_file(content);
        for (int size : {2, 5, 80})
            for (size_t block : {size_t{81}, size_t{97}, size_t{4096}})
                EXPECT_EQ(by_reader(path, size, block), by_fgets(path, size)) << "round " << round;
        std::filesystem::remove(path);
    }
}

TEST(TextReader, RefusesWhatCannotBeOpened) {
    dos::TextReader reader;
    errno = 0;
    EXPECT_FALSE(reader.open("/nonexistent-zm-dir/FILES.BBS"));
    EXPECT_EQ(errno, ENOENT);
    char buf[80];
    EXPECT_EQ(reader.next(buf, sizeof buf), -1);
}

}  // namespace
