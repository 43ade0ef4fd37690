// The key decoder: the bytes xterm-like terminals send for each key, whole, split at every point
// and byte by byte, become the same BIOS keyboard codes; a lone Escape waits for the time given.
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "case_name.h"

namespace {

using platform::KeyDecoder;
constexpr uint64_t kLater = KeyDecoder::kEscapeWaitMs;

std::vector<uint16_t> decode_in_parts(const std::string& bytes, size_t split) {
    KeyDecoder decoder;
    std::deque<uint16_t> keys;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Bytes after the split arrive a little later, still within the Escape wait.
        decoder.feed(static_cast<uint8_t>(bytes[i]), i < split ? 0 : kLater / 2, keys);
    }
    decoder.settle(kLater * 3, keys);
    return {keys.begin(), keys.end()};
}

struct KeyCase {
    const char* bytes;
    std::vector<uint16_t> keys;
};

const KeyCase kKeyCases[] = {
    // Characters with their scan codes, and the keys that send control bytes.
    {"a", {0x1E61}},
    {"Z", {0x2C5A}},
    {"7", {0x0837}},
    {"0", {0x0B30}},
    {"!", {0x0221}},
    {"/", {0x352F}},
    {"?", {0x353F}},
    {" ", {0x3920}},
    {"\r", {0x1C0D}},
    {"\t", {0x0F09}},
    {"\x7f", {0x0E08}},
    {"\b", {0x0E08}},
    {"\x03", {0x2E03}},  // Ctrl+C
    {"\x1b", {0x011B}},  // Escape, once the wait has passed
    // Alt and a key: Escape prefix, or the eighth bit (meta).
    {"\x1b"
     "c",
     {0x2E00}},
    {"\x1b"
     "h",
     {0x2300}},
    {"\x1b"
     "H",
     {0x2300}},
    {"\x1b"
     "1",
     {0x7800}},
    {"\x1b"
     "=",
     {0x8300}},
    {"\xe3", {0x2E00}},
    {"\xe8"
     "a",
     {0x2300, 0x1E61}},
    {"\xcc", {0x2600}},  // meta L
    // Function keys: SS3, CSI ~ and the Linux console's forms.
    {"\x1bOP", {0x3B00}},
    {"\x1bOQ", {0x3C00}},
    {"\x1bOR", {0x3D00}},
    {"\x1bOS", {0x3E00}},
    {"\x1b[11~", {0x3B00}},
    {"\x1b[12~", {0x3C00}},
    {"\x1b[13~", {0x3D00}},
    {"\x1b[14~", {0x3E00}},
    {"\x1b[15~", {0x3F00}},
    {"\x1b[17~", {0x4000}},
    {"\x1b[18~", {0x4100}},
    {"\x1b[19~", {0x4200}},
    {"\x1b[20~", {0x4300}},
    {"\x1b[21~", {0x4400}},
    {"\x1b[[A", {0x3B00}},
    {"\x1b[[E", {0x3F00}},
    {"\x1b[1;2P", {0x5400}},   // Shift+F1
    {"\x1b[20;3~", {0x7000}},  // Alt+F9
    // Cursor keys and the editing block.
    {"\x1b[A", {0x4800}},
    {"\x1b[B", {0x5000}},
    {"\x1b[C", {0x4D00}},
    {"\x1b[D", {0x4B00}},
    {"\x1bOA", {0x4800}},
    {"\x1bOB", {0x5000}},
    {"\x1bOC", {0x4D00}},
    {"\x1bOD", {0x4B00}},
    {"\x1b[H", {0x4700}},
    {"\x1bOH", {0x4700}},
    {"\x1b[1~", {0x4700}},
    {"\x1b[7~", {0x4700}},
    {"\x1b[F", {0x4F00}},
    {"\x1bOF", {0x4F00}},
    {"\x1b[4~", {0x4F00}},
    {"\x1b[8~", {0x4F00}},
    {"\x1b[5~", {0x4900}},
    {"\x1b[6~", {0x5100}},
    {"\x1b[2~", {0x5200}},
    {"\x1b[3~", {0x5300}},
    {"\x1b[1;5A", {0x8D00}},  // Ctrl+Up
    {"\x1b[1;5D", {0x7300}},  // Ctrl+Left
    {"\x1b[Z", {0x0F00}},     // Shift+Tab
    // Runs of keys, sequences the door has no key for, and UTF-8 text.
    {"a\x1b[Ab", {0x1E61, 0x4800, 0x3062}},
    {"\x1b\x1b[B", {0x011B, 0x5000}},
    {"\x1b[?1;2cq", {0x1071}},  // a terminal's report is swallowed
    {"\x1b[99~", {}},
    {"\xc3\xa9", {0x0082}},       // é
    {"\xe2\x96\x91", {0x00B0}},   // ░
    {"\xe2\x82\xac", {}},         // € has no code page 437 byte
    {"\xed\xa0\x80x", {0x2D78}},  // an encoded surrogate is no character
};

class KeyDecoderCases : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderCases, SameKeysHoweverTheBytesAreSplit) {
    const KeyCase& c = GetParam();
    const std::string bytes = c.bytes;
    for (size_t split = 0; split <= bytes.size(); ++split) {
        EXPECT_EQ(decode_in_parts(bytes, split), c.keys) << "split at " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminal, KeyDecoderCases, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return testing_support::bytes_name(info.param.bytes); });

TEST(KeyDecoder, EveryPrintableCharacterHasItsScanCode) {
    for (int c = 0x20; c < 0x7F; ++c) {
        const uint16_t key = KeyDecoder::plain_key(static_cast<uint8_t>(c));
        EXPECT_EQ(key & 0xFF, c);
        EXPECT_NE(key >> 8, 0) << static_cast<char>(c);
    }
    // Shifted and plain characters share their key's scan code.
    const char* pairs[] = {"aA", "1!",  "2@", "-_",  "=+", "[{", "]}",
                           ";:", "'\"", "`~", "\\|", ",<", ".>", "/?"};
    for (const char* p : pairs) {
        EXPECT_EQ(KeyDecoder::plain_key(p[0]) >> 8, KeyDecoder::plain_key(p[1]) >> 8) << p;
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        EXPECT_EQ(KeyDecoder::alt_key(c), KeyDecoder::plain_key(c) & 0xFF00) << c;
    }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeToPass) {
    KeyDecoder decoder;
    std::deque<uint16_t> keys;
    decoder.feed(0x1B, 1000, keys);
    EXPECT_TRUE(decoder.holding());
    decoder.settle(1000 + kLater - 1, keys);
    EXPECT_TRUE(keys.empty());
    decoder.settle(1000 + kLater, keys);
    EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), std::vector<uint16_t>{0x011B});
    EXPECT_FALSE(decoder.holding());

    // Bytes after the wait are keys of their own, not the rest of a sequence.
    keys.clear();
    decoder.feed(0x1B, 2000, keys);
    decoder.settle(2000 + kLater, keys);
    decoder.feed('[', 2000 + kLater, keys);
    decoder.feed('A', 2000 + kLater, keys);
    EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()),
              (std::vector<uint16_t>{0x011B, 0x1A5B, 0x1E41}));

    // The start of a sequence left hanging stands for Alt and its key.
    keys.clear();
    decoder.feed(0x1B, 3000, keys);
    decoder.feed('[', 3000, keys);
    decoder.settle(3000 + kLater, keys);
    EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), std::vector<uint16_t>{0x1A00});
}

TEST(KeyDecoder, OverlongSequenceIsDroppedAndDecodingGoesOn) {
    KeyDecoder decoder;
    std::deque<uint16_t> keys;
    const std::string junk = "\x1b[" + std::string(100, '1');
    for (char c : junk) decoder.feed(static_cast<uint8_t>(c), 0, keys);
    for (char c : std::string("~x")) decoder.feed(static_cast<uint8_t>(c), 0, keys);
    decoder.settle(kLater, keys);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), 0x2D78);
}

}  // namespace
