// The decoder of the caller's cursor keys. Never a crash, and:
//  - raw bytes give the same keys whole or cut in two at any point (no time passing between), and
//    a pause at the cut gives the keys of the first part settled, then those of the second alone;
//  - a script of known keys, typed byte by byte, comes back exactly: every sequence one key,
//    every character itself, every lone ESC (a pause after it) an ESC, nothing left over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "caller_keys.h"
#include "fuzz_check.h"
#include "kit/od_door.h"

namespace {

using kit::input::CallerKeys;
using kit::input::KeyRun;

constexpr uint64_t kLater = 10 * CallerKeys::kPauseMs;

void append(const KeyRun& run, std::vector<int>& out) {
    for (size_t i = 0; i < run.count; ++i) out.push_back(run.keys[i]);
}

void feed(CallerKeys& keys, const uint8_t* bytes, size_t size, uint64_t now_ms, std::vector<int>& out) {
    for (size_t i = 0; i < size; ++i) {
        KeyRun run;
        keys.feed(bytes[i], now_ms, run);
        append(run, out);
    }
}

void settle(CallerKeys& keys, uint64_t now_ms, std::vector<int>& out) {
    KeyRun run;
    keys.settle(now_ms, run);
    append(run, out);
}

bool known_key(int key) {
    switch (key) {
        case OD_KEY_UP:
        case OD_KEY_DOWN:
        case OD_KEY_LEFT:
        case OD_KEY_RIGHT:
        case OD_KEY_HOME:
        case OD_KEY_END:
        case OD_KEY_PGUP:
        case OD_KEY_PGDN:
        case OD_KEY_INSERT:
        case OD_KEY_DELETE:
            return true;
        default:
            return key >= 0 && key <= 0xFF;
    }
}

void raw(const uint8_t* data, size_t size) {
    const size_t cut = data[0] % size;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    const size_t at = cut < n ? cut : n;

    std::vector<int> whole, split, paused, first_alone;
    CallerKeys a, b, c, d;
    feed(a, bytes, n, 0, whole);
    settle(a, kLater, whole);

    feed(b, bytes, at, 0, split);
    settle(b, 0, split);  // the read ended, no time passed
    feed(b, bytes + at, n - at, 0, split);
    settle(b, kLater, split);
    if (whole != split) fuzz_check::broken("the keys are the same however the input is split");

    feed(c, bytes, at, 0, paused);
    settle(c, kLater, paused);
    if (c.holding()) fuzz_check::broken("nothing is held once the input ends");
    feed(c, bytes + at, n - at, kLater, paused);
    settle(c, 2 * kLater, paused);
    feed(d, bytes, at, 0, first_alone);
    settle(d, kLater, first_alone);
    CallerKeys e;
    feed(e, bytes + at, n - at, 0, first_alone);
    settle(e, kLater, first_alone);
    if (paused != first_alone)
        fuzz_check::broken("a pause after the first byte gives what that byte alone gives");

    size_t characters = 0;
    for (int key : whole) {
        if (!known_key(key)) fuzz_check::broken("every key decoded is a character or a known cursor key");
        if (key <= 0xFF) ++characters;
    }
    if (whole.size() > n || characters > n) fuzz_check::broken("never more keys or characters than bytes");
}

struct Token {
    const char* bytes;
    int key;  // 0: the sequence gives no key
};
constexpr Token kSequences[] = {
    {"\x1b[A", OD_KEY_UP},
    {"\x1b[B", OD_KEY_DOWN},
    {"\x1b[C", OD_KEY_RIGHT},
    {"\x1b[D", OD_KEY_LEFT},
    {"\x1bOA", OD_KEY_UP},
    {"\x1bOD", OD_KEY_LEFT},
    {"\x1b[H", OD_KEY_HOME},
    {"\x1b[F", OD_KEY_END},
    {"\x1bOH", OD_KEY_HOME},
    {"\x1bOF", OD_KEY_END},
    {"\x1b[1~", OD_KEY_HOME},
    {"\x1b[4~", OD_KEY_END},
    {"\x1b[5~", OD_KEY_PGUP},
    {"\x1b[6~", OD_KEY_PGDN},
    {"\x1b[3~", OD_KEY_DELETE},
    {"\x1b[2~", OD_KEY_INSERT},
    {"\x1b[1;5C", OD_KEY_RIGHT},
    {"\x1b[15~", 0},
    {"\x1bOP", 0},
    {"\x1b[[B", 0},
    {"\x1b[?64;1;2;6;9;15;18;21;22c", 0},
    {"\x1bP>|xterm(388)\x1b\\", 0},
    {"\x1b]11;rgb:0000/0000/0000\a", 0},
};
constexpr size_t kSequenceCount = sizeof kSequences / sizeof kSequences[0];

void script(const uint8_t* data, size_t size) {
    std::vector<int> expected, got;
    CallerKeys keys;
    uint64_t now = 0;
    for (size_t i = 0; i < size; ++i) {
        const unsigned pick = data[i] % (kSequenceCount + 2);
        std::string bytes;
        bool pause = false;
        if (pick < kSequenceCount) {
            bytes = kSequences[pick].bytes;
            if (kSequences[pick].key != 0) expected.push_back(kSequences[pick].key);
        } else if (pick == kSequenceCount) {
            bytes = "\x1b";
            expected.push_back(27);
            pause = true;
        } else {
            uint8_t ch = static_cast<uint8_t>(data[i] * 7 + 1);
            if (ch == 27) ch = 'x';
            bytes.push_back(static_cast<char>(ch));
            expected.push_back(ch);
        }
        // Byte by byte, each read ended by a look at the clock, a millisecond apart.
        for (char c : bytes) {
            feed(keys, reinterpret_cast<const uint8_t*>(&c), 1, now, got);
            settle(keys, ++now, got);
        }
        if (pause) {
            now += CallerKeys::kPauseMs;
            settle(keys, now, got);
        }
    }
    settle(keys, now + kLater, got);
    if (got != expected || keys.holding())
        fuzz_check::broken("the sequence decodes to its key, nothing held");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    if (data[0] & 1)
        script(data + 1, size - 1);
    else
        raw(data + 1, size - 1);
    return 0;
}
