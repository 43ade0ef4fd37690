// The decoder of the caller's cursor keys: each sequence one key, nothing left behind, and a
// lone ESC told from a sequence's start by the pause after it.
#include "caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/od_door.h"

namespace {

using kit::input::CallerKeys;
using kit::input::KeyRun;

// Only the first count entries of the run belong to it; what follows in the array is not read.
std::vector<int> collect(const KeyRun& run) {
    return std::vector<int>(run.keys.begin(), run.keys.begin() + static_cast<long>(run.count));
}

// Feeds the bytes at now_ms and returns the keys they complete.
std::vector<int> feed(CallerKeys& keys, const std::string& bytes, uint64_t now_ms) {
    std::vector<int> out;
    // Each byte gets its own KeyRun, and a byte may complete no key at all, as the '[' after an
    // ESC does. The cast keeps high bytes positive: '\xe9' must arrive as 0xE9, not as a negative
    // number.
    for (char c : bytes) {
        KeyRun run;
        keys.feed(static_cast<uint8_t>(c), now_ms, run);
        for (int k : collect(run)) out.push_back(k);
    }
    return out;
}

// Passes the time without a byte, which is how the decoder learns that a pause has gone by and
// gives up what it holds.
std::vector<int> settle(CallerKeys& keys, uint64_t now_ms) {
    KeyRun run;
    keys.settle(now_ms, run);
    return collect(run);
}

struct Case {
    const char* bytes_name;
    std::string bytes;
    std::vector<int> keys;  // after the bytes and the pause
};

TEST(CallerKeys, EachSequenceIsOneKeyAndLeavesNothingBehind) {
    const std::vector<Case> cases = {
        {"up", "\x1b[A", {OD_KEY_UP}},
        {"down", "\x1b[B", {OD_KEY_DOWN}},
        {"right", "\x1b[C", {OD_KEY_RIGHT}},
        {"left", "\x1b[D", {OD_KEY_LEFT}},
        {"application up", "\x1bOA", {OD_KEY_UP}},
        {"application left", "\x1bOD", {OD_KEY_LEFT}},
        {"home", "\x1b[H", {OD_KEY_HOME}},
        {"end", "\x1b[F", {OD_KEY_END}},
        {"application home", "\x1bOH", {OD_KEY_HOME}},
        {"application end", "\x1bOF", {OD_KEY_END}},
        {"home by number", "\x1b[1~", {OD_KEY_HOME}},
        {"rxvt home", "\x1b[7~", {OD_KEY_HOME}},
        {"insert", "\x1b[2~", {OD_KEY_INSERT}},
        {"delete", "\x1b[3~", {OD_KEY_DELETE}},
        {"end by number", "\x1b[4~", {OD_KEY_END}},
        {"rxvt end", "\x1b[8~", {OD_KEY_END}},
        {"page up", "\x1b[5~", {OD_KEY_PGUP}},
        {"page down", "\x1b[6~", {OD_KEY_PGDN}},
        {"ctrl right", "\x1b[1;5C", {OD_KEY_RIGHT}},
        {"shift delete", "\x1b[3;2~", {OD_KEY_DELETE}},
        // Keys the door has no use for vanish whole: no stray letters.
        {"F1", "\x1bOP", {}},
        {"F5", "\x1b[15~", {}},
        {"console F1", "\x1b[[A", {}},
        {"shift tab", "\x1b[Z", {}},
        {"unknown number", "\x1b[99~", {}},
        // Around and between sequences.
        {"characters around", "a\x1b[Cb", {'a', OD_KEY_RIGHT, 'b'}},
        {"two arrows", "\x1b[D\x1b[D", {OD_KEY_LEFT, OD_KEY_LEFT}},
        {"lone ESC", "\x1b", {27}},
        {"ESC and a letter", "\x1bq", {27, 'q'}},
        {"ESC then an arrow", "\x1b\x1b[A", {27, OD_KEY_UP}},
        {"ESC [ and a control byte", "\x1b[\r", {27, '[', '\r'}},
        {"ESC [ left open", "\x1b[", {27, '['}},
        {"parameter after intermediate", "\x1b[ 1A", {27, '[', ' ', '1', 'A'}},
        {"high bytes pass", "\xe9\x1b[A\xff", {0xE9, OD_KEY_UP, 0xFF}},
        // A terminal's answers, of any length, vanish whole too; one too long to have been typed
        // is dropped even when it breaks off.
        {"long parameters", "\x1b[" + std::string(20, '1') + "A", {}},
        {"device attributes", "a\x1b[?64;1;2;6;9;15;18;21;22cb", {'a', 'b'}},
        {"cursor position report", "\x1b[24;80R", {}},
        {"mode report", "\x1b[?2026;2$y", {}},
        {"version string", "\x1bP>|xterm(388)\x1b\\", {}},
        {"colour answer ended by BEL", "\x1b]11;rgb:0000/0000/0000\a", {}},
        {"colour answer ended by ESC \\", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", {}},
        {"long form broken off", "\x1b[?" + std::string(20, '9') + "\rq", {'\r', 'q'}},
        {"string broken by a control byte", "\x1b]x\x01", {27, ']', 'x', 1}},
        {"ESC in a string starts afresh", "\x1b]0;t\x1b[A", {27, ']', '0', ';', 't', OD_KEY_UP}},
        {"ESC P alone", "\x1bP", {27, 'P'}},
    };
    for (const Case& c : cases) {
        CallerKeys keys;
        std::vector<int> got = feed(keys, c.bytes, 0);
        for (int k : settle(keys, 1000)) got.push_back(k);
        EXPECT_EQ(got, c.keys) << c.bytes_name;
        EXPECT_FALSE(keys.holding()) << c.bytes_name;
    }
}

TEST(CallerKeys, ALoneEscWaitsOutThePauseAfterTheLastByte) {
    CallerKeys keys;
    EXPECT_TRUE(feed(keys, "\x1b", 1000).empty());
    EXPECT_TRUE(keys.holding());
    // The bound is exact: one millisecond short of kPauseMs the ESC is still held, and at kPauseMs
    // it is released.
    EXPECT_TRUE(settle(keys, 1000 + CallerKeys::kPauseMs - 1).empty());
    EXPECT_EQ(settle(keys, 1000 + CallerKeys::kPauseMs), std::vector<int>{27});
    EXPECT_FALSE(keys.holding());
}

// At time 100 the ESC is 100 ms old but the '[' only 60. A pause of 75 counted from the ESC would
// already have broken the sequence into 27 and '['; counted from the '[', it leaves time for the
// 'C' to complete the arrow.
TEST(CallerKeys, ASequenceSplitAcrossReadsIsOneKey) {
    CallerKeys keys;
    EXPECT_TRUE(feed(keys, "\x1b", 0).empty());
    EXPECT_TRUE(settle(keys, 40).empty());
    EXPECT_TRUE(feed(keys, "[", 40).empty());
    // The pause counts from the latest byte: 40 + 75 is not yet reached.
    EXPECT_TRUE(settle(keys, 100).empty());
    EXPECT_EQ(feed(keys, "C", 100), std::vector<int>{OD_KEY_RIGHT});
}

TEST(CallerKeys, BytesAfterThePauseStandForThemselves) {
    CallerKeys keys;
    feed(keys, "\x1b", 0);
    EXPECT_EQ(settle(keys, 200), std::vector<int>{27});
    // With the ESC already released, '[' starts nothing, so both characters come straight from
    // feed with no settle needed.
    EXPECT_EQ(feed(keys, "[C", 200), (std::vector<int>{'[', 'C'}));
}

}  // namespace
