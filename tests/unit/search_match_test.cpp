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
    const char alphabet[] = "aAbB .zZ@`[{";
    for (int round = 0; round < 20000; ++round) {
        std::string line, key;
        const size_t line_size = rng() % 80, key_size = rng() % 5;
        for (size_t i = 0; i < line_size; ++i) line.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        for (size_t i = 0; i < key_size; ++i) key.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        for (char& ch : key)
            ch = (ch >= 'a' && ch <= 'z' && rng() % 4 != 0) ? static_cast<char>(ch - 32) : ch;
        ASSERT_EQ(search_holds(line.data(), line.size(), search_key(key.c_str())),
                  search_test(line.c_str(), key.c_str()))
            << '"' << line << "\" / \"" << key << '"';
        ASSERT_EQ(search_filter(line.data(), line.size()), search_filter(line.c_str())) << '"' << line << '"';
    }
}

}  // namespace
