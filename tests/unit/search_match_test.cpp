// The scan's copy-free line rules give the results of search_filter and search_test.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "door/door.h"

namespace {

TEST(SearchHolds, AgreesWithSearchTest) {
    const struct {
        const char* line;
        const char* key;
    } cases[] = {
        {"CARD.ZIP  1024  cards\n", "CAR"},
        {"card.zip  1024  cards\n", "CAR"},
        {"SCAR.ARC  game\n", "CAR"},
        {"BOAT.ZIP  a sailing game\n", "CAR"},
        {"TOOLS.ZIP disk  utility\n", "DISK U"},
        {"NAME.ZIP  caf\x82 menu\n", "CAF\x90"},
        {"NAME.ZIP  caf\x82 menu\n", "CAF\x82"},
        {"X.ZIP end\n", "END\n"},
        {"X.ZIP end\n", "end"},  // a small letter in the key matches nothing
        {"X.ZIP @[`{\n", "@[`{"},
        {"X.ZIP @[`{\n", "`{@["},
        {"anything", ""},
        {"", "A"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz01 the end.\n", "THE END"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz01 the end.\n", "AB"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz01 the end.\n", "Z01 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(door::search_holds(c.line, std::strlen(c.line), door::search_key(c.key)),
                  door::search_test(c.line, c.key))
            << c.line << " / " << c.key;
    }
}

TEST(SearchHolds, AgreesWithSearchTestOnRandomLines) {
    std::mt19937 rng(11);
    const char alphabet[] = "aAbB .zZ@`[{";
    for (int round = 0; round < 20000; ++round) {
        std::string line, key;
        const size_t line_size = rng() % 80, key_size = rng() % 5;
        for (size_t i = 0; i < line_size; ++i) line.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        for (size_t i = 0; i < key_size; ++i) key.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        for (char& ch : key)
            ch = (ch >= 'a' && ch <= 'z' && rng() % 4 != 0) ? static_cast<char>(ch - 32) : ch;
        ASSERT_EQ(door::search_holds(line.data(), line.size(), door::search_key(key.c_str())),
                  door::search_test(line.c_str(), key.c_str()))
            << '"' << line << "\" / \"" << key << '"';
        ASSERT_EQ(door::search_filter(line.data(), line.size()), door::search_filter(line.c_str()))
            << '"' << line << '"';
    }
}

// The block sift gives the first position where the whole key stands (a letter in either case),
// over blocks long and short enough for every width of its vector steps, by every way of sifting
// the processor has; the blocks are full of the key's own bytes, so many positions pass the sift
// of its rarest bytes without holding the key.
TEST(SearchCandidate, FirstPositionWhereTheWholeKeyStands) {
    std::mt19937 rng(5);
    const char alphabet[] = "aAbBzZ .@`[{\n\0";
    const auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    const door::SiftWidth widths[] = {door::SiftWidth::Best, door::SiftWidth::Avx512, door::SiftWidth::Avx2,
                                      door::SiftWidth::Sse2, door::SiftWidth::Bytes};
    for (int round = 0; round < 20000; ++round) {
        const size_t size = rng() % 400, key_size = 1 + rng() % 12;
        std::string block, key;
        const char filler = "xA"[rng() % 2];
        for (size_t i = 0; i < size; ++i)
            block.push_back(rng() % 8 == 0 ? alphabet[rng() % (sizeof alphabet - 1)] : filler);
        for (size_t i = 0; i < key_size; ++i) key.push_back(fold(alphabet[rng() % 12]));
        // Near misses: the key with one byte changed, planted a few times.
        for (int miss = rng() % 4; miss > 0 && key_size <= size; --miss) {
            const size_t at = rng() % (size - key_size + 1);
            for (size_t i = 0; i < key_size; ++i) block[at + i] = key[i];
            block[at + rng() % key_size] = '~';
        }
        if (rng() % 2 == 0 && key_size <= size) {
            const size_t at = rng() % (size - key_size + 1);
            for (size_t i = 0; i < key_size; ++i)
                block[at + i] =
                    (rng() % 2 && key[i] >= 'A' && key[i] <= 'Z') ? static_cast<char>(key[i] + 32) : key[i];
        }
        size_t expected = size;
        for (size_t at = 0; at + key_size <= size && expected == size; ++at) {
            size_t i = 0;
            while (i < key_size && fold(block[at + i]) == key[i]) ++i;
            if (i == key_size) expected = at;
        }
        const door::SearchKey prepared = door::search_key(key.c_str());
        for (const door::SiftWidth width : widths) {
            if (!door::search_sift_available(width)) continue;
            ASSERT_EQ(door::search_candidate(block.data(), block.size(), prepared, width), expected)
                << "size " << size << ", key \"" << key << "\", way " << static_cast<int>(width);
        }
    }
}

// The sift looks for the key's rarest bytes, each a different byte where the key has enough,
// and apart rather than side by side where their commonness is near.
TEST(SearchKey, SiftsOnTheRarestBytes) {
    const struct {
        const char* key;
        std::vector<std::size_t> sift;
    } cases[] = {
        {"TETRIS", {0, 3, 5}},  // T, R and S: I beside S is no rarer; the second T adds nothing
        {"QXJZWV", {0, 2, 4}},  // Q, J and W: X beside both of them is not rarer enough
        {"QJXZWV", {0, 1, 3}},  // Q and J side by side are rare enough all the same
        {"THE", {0, 1, 2}},     // every byte of a short key
        {"EE", {0, 1}},         // the same byte twice when the key has no other
        {"Z", {0}},
        {"A ZIP", {0, 2, 4}},  // A, Z and P: the I stands between them, the space is most common
        {"EEEEX", {0, 1, 4}},  // a byte twice only where the key has no third
    };
    for (const auto& c : cases) {
        const door::SearchKey key = door::search_key(c.key);
        EXPECT_EQ(std::vector<std::size_t>(key.sift, key.sift + key.sifts), c.sift) << c.key;
    }
}

}  // namespace
