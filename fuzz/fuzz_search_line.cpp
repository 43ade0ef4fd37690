// Fuzzes the search's line filter and test with arbitrary lines and search strings, against a
// plain restatement of the rules.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "door/door.h"
#include "door/door_state.h"
#include "fuzz_check.h"

namespace {

// Only a to z change ('a', 97, becomes 65); code page letters above 127 stay as they are.
int cap(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// Capitalises only the line's side, so key must already be in capitals or its small letters never
// match.
bool holds(const char* line, const char* key) {
    const size_t n = std::strlen(line), k = std::strlen(key);
    // An empty key matches at once, even in an empty line; a key longer than the line never enters
    // the loop.
    for (size_t at = 0; at + k <= n; ++at) {
        size_t i = 0;
        while (i < k && cap(static_cast<unsigned char>(line[at + i])) == static_cast<unsigned char>(key[i]))
            ++i;
        if (i == k) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte splits the input: a search string of up to 25 characters, then the line.
    size_t key_len = data[0] % 26;
    // Keeps the line's length below from wrapping: with size 3 and a first byte of 30, 4 is cut to
    // 2 and the line is empty.
    if (key_len > size - 1) key_len = size - 1;
    // One byte more than the longest key, so the zero fill always ends it; a NUL in the input ends
    // it sooner.
    char key[26] = {};
    std::memcpy(key, data + 1, key_len);
    for (char* p = key; *p; ++p) *p = static_cast<char>(cap(static_cast<unsigned char>(*p)));
    size_t line_len = size - 1 - key_len;
    if (line_len > 79) line_len = 79;
    char line[80] = {};
    std::memcpy(line, data + 1 + key_len, line_len);

    const char* dot = std::strchr(line, '.');
    // "AB.ZIP" gives 2 and passes; a period in front gives 0 and fails, as does an empty line.
    const size_t before = dot ? static_cast<size_t>(dot - line) : std::strlen(line);
    if (door::search_filter(line) != (before >= 1 && before <= 9))
        fuzz_check::broken(
            "a line is a file line when a period comes in its first ten characters, or it is shorter");
    if (door::search_test(line, key) != holds(line, key))
        fuzz_check::broken("a line matches when it holds the key, in any case");
    if (door::search_filter(line, std::strlen(line)) != (before >= 1 && before <= 9))
        fuzz_check::broken("the sized filter agrees with the plain one");
    if (door::search_holds(line, std::strlen(line), door::search_key(key)) != holds(line, key))
        fuzz_check::broken("the search's matching agrees with the plain match");
    if (std::strlen(door::bfile) != std::strlen(line))
        fuzz_check::broken("the capitalised copy is as long as the line");
    return 0;
}
