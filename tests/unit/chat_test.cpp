// Paging the sysop and the sysop's chat: what the caller's line shows.
#include <gtest/gtest.h>

#include <string>

#include "fake_line.h"
#include "kit/od_door.h"
#include "kit_fixture.h"
#include "kit_globals.h"
#include "platform/serial.h"

namespace {

using testing_support::FakeLineState;

class PageTest : public testing_support::KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        line_ = testing_support::install_fake_line();
        od_control.baud = 38400;
        od_control.caller_timelimit = 60;
        od_control.od_disable = DIS_TIMELIMIT;
        od_control.od_user_keyboard_on = 1;
        od_control.user_attribute = 6;
        od_control.od_okaytopage = 1;
        od_control.od_page_len = 15;
        od_control.od_chat_color1 = 0x0C;
        od_control.od_chat_color2 = 0x0F;
        inited = 1;
        ASSERT_EQ(fossil_init(), platform::serial::kSignature);
    }
    void TearDown() override {
        KitTest::TearDown();
        kit_reset_for_tests();
    }

    // Keys that wait in the input buffer, as if typed before the call.
    void typed(const std::string& keys) {
        for (char c : keys) add_to_buffer(c);
    }

    std::string sent() {
        platform::serial::status(0);
        return line_->sent;
    }

    FakeLineState* line_ = nullptr;
};

TEST_F(PageTest, NotAvailableWaitsForAKeyAndRingsNothing) {
    od_control.od_okaytopage = 0;
    od_control.caller_wantchat = 0;
    typed("x");
    od_page();
    EXPECT_EQ(sent(),
              "\x0c\n\rI'm afraid the sysop is not available at this time.\n\r"
              "Press any key to continue...\n\r\n\r");
    EXPECT_EQ(b_head, b_tail) << "the key was taken";
    EXPECT_EQ(od_control.caller_wantchat, 0);
}

TEST_F(PageTest, EmptyReasonEndsThePageAtOnce) {
    const std::string question = "                          Why would you like to chat?\n\r";
    struct Case {
        int ansi;
        std::string frame;
    } cases[] = {
        {0, "[" + std::string(77, '-') + "]\n\r "},
        {1, "\x1b[37m[" + std::string(77, '\xC4') + "]\n\r "},
    };
    for (const auto& c : cases) {
        line_->sent.clear();
        od_control.caller_ansi = static_cast<int8_t>(c.ansi);
        cur_attrib = 0x0C;
        od_control.caller_wantchat = 0;
        typed("\r");
        od_page();
        EXPECT_EQ(sent(), "\x0c" + question + c.frame + "\n\r") << "ansi " << c.ansi;
        EXPECT_EQ(od_control.caller_wantchat, 0);
        EXPECT_EQ(chatted, 0);
    }
}

}  // namespace
