// Caller input: the ring buffer, od_get_key, od_input_str and od_clear_keybuffer.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "fake_platform.h"
#include "kit/od_door.h"
#include "kit_fixture.h"
#include "kit_globals.h"
#include "platform/conio.h"
#include "platform/console.h"
#include "platform/test_reset.h"
#include "remote_call_fixture.h"

namespace {

using testing_support::FakeLineState;
using testing_support::LocalCallTest;

class InputTest : public LocalCallTest {
  protected:
    InputTest() : LocalCallTest(2400) {}
    void SetUp() override {
        LocalCallTest::SetUp();
        // With the time limit off, the minutes left cannot end the door while a test runs kernel
        // passes through od_get_key.
        od_control.od_disable = DIS_TIMELIMIT;
    }
};

TEST_F(InputTest, RingHoldsSixtyThreeAndDropsTheNext) {
    for (int i = 0; i < 63; ++i) kit::add_to_buffer(static_cast<char>('A' + i % 26));
    // The exclamation mark is outside the A to Z cycle, so the search below would find it if it
    // had been stored.
    kit::add_to_buffer('!');  // the 64th is dropped
    EXPECT_EQ(kit::get_char(), 'A');
    kit::add_to_buffer('#');  // room again after one read
    std::string rest;
    // An empty ring reads as 0, which ends the loop; this works because no zero was stored. One
    // read left 62 characters, and the # makes 63 again.
    for (int ch; (ch = kit::get_char()) != 0;) rest += static_cast<char>(ch);
    ASSERT_EQ(rest.size(), 63u);
    EXPECT_EQ(rest.substr(0, 2), "BC");
    EXPECT_EQ(rest.back(), '#');
    EXPECT_EQ(rest.find('!'), std::string::npos);
}

// The ring holds 63 characters in 64 slots. One put and one take per round move both indices 64
// steps, so they come back to 0. The values run from 1 to 64 because a stored 0 would look like an
// empty ring.
TEST_F(InputTest, IndicesWrapAndTheRingReadsEmpty) {
    for (int i = 0; i < 64; ++i) {
        kit::add_to_buffer(static_cast<char>(1 + i));
        EXPECT_EQ(kit::get_char(), 1 + i);
    }
    EXPECT_EQ(kit::kit.b_head, 0);
    EXPECT_EQ(kit::kit.b_tail, 0);
    EXPECT_EQ(kit::get_char(), 0);
}

TEST_F(InputTest, HighBytesComeBackUnsignedFromGetCharAndSignedFromGetKey) {
    kit::add_to_buffer(static_cast<char>(0xE9));
    kit::add_to_buffer(static_cast<char>(0xE9));
    EXPECT_EQ(kit::get_char(), 0xE9);
    // The same byte is 233 from get_char but -23 here, so code that compares a key with a high
    // character must allow for the sign.
    EXPECT_EQ(static_cast<int>(od_get_key(0)), static_cast<int>(static_cast<signed char>(0xE9)));
}

TEST_F(InputTest, StoredZeroReadsAsNoKeyWithoutWaiting) {
    kit::add_to_buffer('\0');
    kit::add_to_buffer('x');
    // A stored zero and an empty ring give the same result; only the x from the next call shows
    // that the zero was taken out.
    EXPECT_EQ(od_get_key(0), 0);  // the zero is consumed
    EXPECT_EQ(od_get_key(0), 'x');
    EXPECT_EQ(od_get_key(0), 0);
}

TEST_F(InputTest, WaitingSkipsStoredZeros) {
    kit::add_to_buffer('\0');
    kit::add_to_buffer('\0');
    kit::add_to_buffer('y');
    EXPECT_EQ(od_get_key(1), 'y');
}

TEST_F(InputTest, GetKeyWithoutWaitingRunsExactlyOnePass) {
    od_control.key_sysopnext = 0x3100;
    platform::console::push_key(0x3100);
    platform::console::push_key(0x3100);
    EXPECT_EQ(od_get_key(0), 0);
    // The key is a toggle, so a second pass would have switched the flag back to 0. The bioskey(1)
    // call below only looks at the waiting key and does not take it.
    EXPECT_EQ(od_control.ra_sysop_next, 1);  // one key taken, one still waiting
    EXPECT_NE(platform::conio::bioskey(1), 0);
}

TEST_F(InputTest, WaitingSkipsALocalKeyWithoutCharacter) {
    // The low byte of a key code is its character: 0x4B00 has none, while 0x2D78 carries 0x78, the
    // x.
    platform::console::push_key(0x4B00);  // cursor left: stored as 0
    platform::console::push_key(0x2D78);  // x
    EXPECT_EQ(od_get_key(1), 'x');
}

// One line typed by the caller, with the text that must be stored and the exact bytes sent back.
// Both limits of the character range are inclusive, and a refused character is not echoed.
struct EditCase {
    const char* name;
    std::string typed;  // by the caller, ending with the carriage return
    int max_len;
    unsigned char min_char, max_char;
    std::string result;
    std::string echo;
};

class InputStrTest : public InputTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(InputStrTest, EditsTheLine) {
    const EditCase& c = GetParam();
    FakeLineState* line = go_remote();
    // The whole line waits at the driver before the call, and its carriage return is what ends the
    // input; a row without one would leave od_input_str waiting.
    line->typed.assign(c.typed.begin(), c.typed.end());
    char text[64];
    // Filling the buffer with # leaves no zero in it, so the comparison below passes only if
    // od_input_str ends the text itself, even when max_len is 0.
    std::memset(text, '#', sizeof text);
    od_input_str(text, c.max_len, c.min_char, c.max_char);
    EXPECT_EQ(std::string(text), c.result);
    EXPECT_EQ(line->sent, c.echo);
}

// An erased character is echoed as backspace, space, backspace. In "backspace frees room" a and b
// fill the 2 places, the backspace removes b, c takes its place and d is refused, giving ac. The
// return is recognised before the range is applied, so it ends the line even when only A to Z are
// allowed.
INSTANTIATE_TEST_SUITE_P(
    Rules, InputStrTest,
    ::testing::Values(EditCase{"plain", "abc\r", 10, 32, 127, "abc", "abc\n\r"},
                      EditCase{"no room at all", "ab\r", 0, 32, 127, "", "\n\r"},
                      EditCase{"length limit", "abcd\r", 2, 32, 127, "ab", "ab\n\r"},
                      EditCase{"backspace removes", "ab\bc\r", 10, 32, 127, "ac", "ab\b \bc\n\r"},
                      EditCase{"backspace frees room", "ab\bcd\r", 2, 32, 127, "ac", "ab\b \bc\n\r"},
                      EditCase{"backspace on empty ignored", "\bx\r", 10, 32, 127, "x", "x\n\r"},
                      EditCase{"backspace on empty stored from 0", "\bx\r", 10, 0, 127, "\bx", "\bx\n\r"},
                      EditCase{"high bytes above 127 ignored", "\xe9z\r", 10, 32, 127, "z", "z\n\r"},
                      EditCase{"high bytes up to 255 taken", "\xe9z\r", 10, 32, 255, "\xe9z", "\xe9z\n\r"},
                      EditCase{"return ends above the range", "Ab\r", 10, 'A', 'Z', "A", "A\n\r"},
                      EditCase{"line feed is ordinary", "\na\r", 10, 0, 127, "\na", "\na\n\r"},
                      EditCase{"line feed out of range", "\na\r", 10, 32, 127, "a", "a\n\r"},
                      // Most terminals send DEL for Backspace: it erases and is never stored.
                      EditCase{"DEL erases", "carx\x7f\r", 10, 32, 127, "car", "carx\b \b\n\r"},
                      EditCase{"DEL frees room",
                               "ab\x7f\x7f"
                               "cd\r",
                               2, 32, 127, "cd", "ab\b \b\b \bcd\n\r"},
                      EditCase{"DEL on empty never stored", "\x7fx\r", 10, 0, 255, "x", "x\n\r"},
                      // Cursor and editing keys are no characters.
                      EditCase{"cursor keys ignored", "a\x1b[Db\x1bOC\x1b[3~\r", 10, 0, 255, "ab", "ab\n\r"}),
    [](const ::testing::TestParamInfo<EditCase>& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique, so two rows must not differ in punctuation alone.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(InputTest, ClearingInRemoteModeDropsTheRingAndTheDriversBytes) {
    FakeLineState* line = go_remote();
    kit::add_to_buffer('a');
    // No pass runs between here and the clearing, so a is in the ring while b and c are still at
    // the driver, and both places have to be emptied.
    line->typed.assign({'b', 'c'});
    od_clear_keybuffer();
    EXPECT_EQ(line->purges, 1);
    EXPECT_TRUE(line->typed.empty());
    EXPECT_EQ(kit::get_char(), 0);
    // A byte that arrives after the clearing must still come through as a key.
    line->typed.assign({'d'});
    EXPECT_EQ(od_get_key(0), 'd');
}

TEST_F(InputTest, FirstUseStartsTheKit) {
    // Clearing the flag makes od_get_key itself do the start-up that the fixture has already done.
    kit::kit.inited = 0;
    od_control.od_inactivity = 0;                          // so that the start value below is od_init's
    od_control.od_disable = DIS_DROPFILE | DIS_TIMELIMIT;  // no drop file, so no minutes
    platform::keep_console_cells();                        // the status line is read from them
    EXPECT_EQ(od_get_key(0), 0);
    EXPECT_EQ(kit::kit.inited, 1);
    EXPECT_EQ(od_control.od_inactivity, 200);               // start values given
    EXPECT_EQ(platform::console::cell(1, 25) & 0xFF, 'S');  // the status line drawn
}

}  // namespace
