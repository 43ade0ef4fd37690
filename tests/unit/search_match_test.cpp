// The scan's copy-free line rules give the results of search_filter and search_test.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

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
        EXPECT_EQ(search_holds(c.line, std::strlen(c.line), search_key(c.key)), search_test(c.line, c.key))
            << c.line << " / " << c.key;
    }
}

TEST(SearchHolds, AgreesWithSearchTestOnRandomLines) {
    std::mt19937 rng(11);
    // The four signs sit just outside the letter ranges, and @ and ` as well as [ and { differ by
    // 32 like a capital and its small letter, so folding too wide a range shows up.
    const char alphabet[] = "aAbB .zZ@`[{";
    for (int round = 0; round < 20000; ++round) {
        std::string line, key;
        const size_t line_size = rng() % 80, key_size = rng() % 5;
        for (size_t i = 0; i < line_size; ++i) line.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        for (size_t i = 0; i < key_size; ++i) key.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        // About a quarter of the small letters stay small, so keys that break the capitals rule
        // are compared too.
        for (char& ch : key)
            ch = (ch >= 'a' && ch <= 'z' && rng() % 4 != 0) ? static_cast<char>(ch - 32) : ch;
        ASSERT_EQ(search_holds(line.data(), line.size(), search_key(key.c_str())),
                  search_test(line.c_str(), key.c_str()))
            << '"' << line << "\" / \"" << key << '"';
        ASSERT_EQ(search_filter(line.data(), line.size()), search_filter(line.c_str())) << '"' << line << '"';
    }
}

// The block sift gives the first position where the key's first and last bytes stand (a letter
// in either case), over blocks long and short enough for every width of its vector steps.
TEST(SearchCandidate, FirstPositionOfTheKeysFirstAndLastBytes) {
    std::mt19937 rng(5);
    // The NUL counts as a block byte here, but keys draw from the first 12 characters only, so
    // c_str() never cuts a key short.
    const char alphabet[] = "aAbBzZ .@`[{\n\0";
    const auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    for (int round = 0; round < 20000; ++round) {
        const size_t size = rng() % 400, key_size = 1 + rng() % 12;
        std::string block, key;
        // No key can contain x, while A often is a key's end byte: the one filler makes candidates
        // rare, the other frequent.
        const char filler = "xA"[rng() % 2];
        for (size_t i = 0; i < size; ++i)
            block.push_back(rng() % 8 == 0 ? alphabet[rng() % (sizeof alphabet - 1)] : filler);
        for (size_t i = 0; i < key_size; ++i) key.push_back(fold(alphabet[rng() % 12]));
        if (rng() % 2 == 0 && key_size <= size) {
            // The last start still fits the key: size 10 and key size 4 give 0 to 6.
            const size_t at = rng() % (size - key_size + 1);
            for (size_t i = 0; i < key_size; ++i)
                block[at + i] =
                    (rng() % 2 && key[i] >= 'A' && key[i] <= 'Z') ? static_cast<char>(key[i] + 32) : key[i];
        }
        // The block's size stands for no candidate.
        size_t expected = size;
        // Adding on the left keeps the unsigned arithmetic from wrapping when the key is longer
        // than the block.
        for (size_t at = 0; at + key_size <= size; ++at) {
            // The bytes between are not compared, so the expected position may come before the
            // planted key.
            if (fold(block[at]) == key[0] && fold(block[at + key_size - 1]) == key[key_size - 1]) {
                expected = at;
                break;
            }
        }
        ASSERT_EQ(search_candidate(block.data(), block.size(), search_key(key.c_str())), expected)
            << "size " << size << ", key \"" << key << '"';
    }
}

}  // namespace
