// What of a file is shown: its SAUCE record, comment block and end-of-file mark left out.
#include "sauce.h"

#include <gtest/gtest.h>

#include <string>

#include "file_pages.h"

namespace {

// A 128-byte SAUCE record with the given number of comment lines.
std::string record(int comments) {
    // Only the seven-byte ID and the comment count at offset 104 are set; the other fields stay
    // spaces, so the tests rest on these two.
    std::string r = "SAUCE00";
    r.resize(128, ' ');
    r[104] = static_cast<char>(comments);
    return r;
}

// A five-byte tag, then 64 bytes a line: two lines make 5 + 128 = 133 bytes.
std::string comments(int lines) {
    return "COMNT" + std::string(static_cast<size_t>(lines) * 64, 'c');
}

size_t shown(const std::string& file) {
    return kit::sauce::content_length(reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

TEST(Sauce, RecordCommentsAndEndMarkAreLeftOut) {
    const std::string art = "\x1b[1;31mART\r\n";
    // With two comment lines the file is 12 + 1 + 133 + 128 = 274 bytes, and 12 are shown. A count
    // of 3 would need a 197-byte block, but just 13 bytes precede that record. "B" is a separate
    // literal because \x1aB would be read as one hex escape.
    const struct {
        const char* name;
        std::string file;
        size_t want;
    } cases[] = {
        {"no record", art, art.size()},
        {"empty file", "", 0},
        {"end mark alone", art + "\x1a", art.size()},
        {"record", art + "\x1a" + record(0), art.size()},
        {"record without end mark", art + record(0), art.size()},
        {"record and two comment lines", art + "\x1a" + comments(2) + record(2), art.size()},
        {"comment count without its block", art + "\x1a" + record(3), art.size()},
        {"only a record", record(0), 0},
        {"SAUCE of another version is text", art + "SAUCE01" + std::string(121, ' '), art.size() + 128},
        {"an end mark inside stays",
         "A\x1a"
         "B" +
             record(0),
         3},
        {"shorter than a record", "SAUCE00", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.file), c.want) << c.name;
}

// Lines end at offsets 5, 10 and 17; "four" has no line feed and ends at 21.
TEST(FilePages, PagesEndAfterTheirLastLineFeed) {
    const std::string text = "one\r\ntwo\r\nthree\r\nfour";
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(kit::file_pages::page_end(data, text.size(), 0, 1), 5u);
    EXPECT_EQ(kit::file_pages::page_end(data, text.size(), 0, 2), 10u);
    // The result is an offset from the start of the data, not from the page's start.
    EXPECT_EQ(kit::file_pages::page_end(data, text.size(), 5, 2), 17u);
    EXPECT_EQ(kit::file_pages::page_end(data, text.size(), 10, 5), text.size());  // fewer lines left
    EXPECT_EQ(kit::file_pages::page_end(data, text.size(), 0, 3), 17u);
}

}  // namespace
