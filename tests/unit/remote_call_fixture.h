// A fixture for unit tests of what a remote caller's line gets: the kit as start-up leaves it, the
// caller on the fake line at 38400 baud with the time limit off, and the kit put back after each test.
#pragma once

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "kit/od_control.h"
#include "kit_fixture.h"
#include "kit_globals.h"
#include "platform/serial.h"

namespace testing_support {

class RemoteCallTest : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        test_core::start_kit_as_inited();
        line_ = install_fake_line();
        od_control.baud = 38400;
        od_control.caller_timelimit = 60;
        od_control.od_disable = DIS_TIMELIMIT;
        ASSERT_EQ(kit::fossil_init(), platform::serial::kSignature);
    }

    FakeLineState* line_ = nullptr;
};

}  // namespace testing_support
