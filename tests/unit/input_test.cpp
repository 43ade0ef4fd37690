// Caller input: the ring buffer, od_get_key, od_input_str and od_clear_keybuffer.
#include <gtest/gtest.h>

#include <string>

#include "kit/od_door.h"
#include "kit_fixture.h"
#include "kit_globals.h"
#include "platform/console.h"

namespace {

using testing_support::FakeLineState;
using testing_support::install_fake_line;
using testing_support::KitTest;

class InputTest : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        inited = 1;  // the kit counts as started; nothing else of start-up is needed here
        od_control.od_user_keyboard_on = 1;
        od_control.od_disable = DIS_TIMELIMIT;
    }

    // A remote log-on on a fake line.
    FakeLineState* go_remote() {
        FakeLineState* line = install_fake_line();
        od_control.baud = 2400;
        fossil_init();
        return line;
    }
};

TEST_F(InputTest, RingHoldsSixtyThreeAndDropsTheNext) {
    for (int i = 0; i < 63; ++i) add_to_buffer(static_cast<char>('A' + i % 26));
    add_to_buffer('!');  // the 64th is dropped
    EXPECT_EQ(get_char(), 'A');
    add_to_buffer('#');  // room again after one read
    std::string rest;
    for (int ch; (ch = get_char()) != 0;) rest += static_cast<char>(ch);
    ASSERT_EQ(rest.size(), 63u);
    EXPECT_EQ(rest.substr(0, 2), "BC");
    EXPECT_EQ(rest.back(), '#');
    EXPECT_EQ(rest.find('!'), std::string::npos);
}

TEST_F(InputTest, IndicesWrapAndTheRingReadsEmpty) {
    for (int i = 0; i < 64; ++i) {
        add_to_buffer(static_cast<char>(1 + i));
        EXPECT_EQ(get_char(), 1 + i);
    }
    EXPECT_EQ(b_head, 0);
    EXPECT_EQ(b_tail, 0);
    EXPECT_EQ(get_char(), 0);
}

TEST_F(InputTest, HighBytesComeBackUnsignedFromGetCharAndSignedFromGetKey) {
    add_to_buffer(static_cast<char>(0xE9));
    add_to_buffer(static_cast<char>(0xE9));
    EXPECT_EQ(get_char(), 0xE9);
    EXPECT_EQ(static_cast<int>(od_get_key(0)), static_cast<int>(static_cast<signed char>(0xE9)));
}

TEST_F(InputTest, StoredZeroReadsAsNoKeyWithoutWaiting) {
    add_to_buffer('\0');
    add_to_buffer('x');
    EXPECT_EQ(od_get_key(0), 0);  // the zero is consumed
    EXPECT_EQ(od_get_key(0), 'x');
    EXPECT_EQ(od_get_key(0), 0);
}

TEST_F(InputTest, WaitingSkipsStoredZeros) {
    add_to_buffer('\0');
    add_to_buffer('\0');
    add_to_buffer('y');
    EXPECT_EQ(od_get_key(1), 'y');
}

}  // namespace
