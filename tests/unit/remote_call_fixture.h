// Fixtures for unit tests of a call through the kit: the kit as start-up leaves it, put back after
// each test. LocalCallTest starts as a local log-on and its tests may make the call remote with
// go_remote(); RemoteCallTest starts with the caller on the fake line at 38400 baud and the time
// limit off, for tests of what a remote caller's line gets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "fake_platform.h"
#include "kit/od_control.h"
#include "kit_fixture.h"
#include "kit_globals.h"
#include "platform/serial.h"

namespace testing_support {

class LocalCallTest : public KitTest {
  protected:
    // remote_baud: the speed go_remote() gives the caller.
    explicit LocalCallTest(uint16_t remote_baud = 38400) : remote_baud_(remote_baud) {}

    void SetUp() override {
        KitTest::SetUp();
        test_core::start_kit_as_inited();
    }

    // The caller on the fake line, at the fixture's speed, with the line's driver started.
    FakeLineState* go_remote() {
        line_ = install_fake_line();
        od_control.baud = remote_baud_;
        EXPECT_EQ(kit::fossil_init(), platform::serial::kSignature);
        return line_;
    }

    FakeLineState* line_ = nullptr;

  private:
    uint16_t remote_baud_;
};

class RemoteCallTest : public LocalCallTest {
  protected:
    void SetUp() override {
        LocalCallTest::SetUp();
        od_control.caller_timelimit = 60;
        od_control.od_disable = DIS_TIMELIMIT;
        go_remote();
        ASSERT_FALSE(HasFailure()) << "the line's driver did not start";
    }
};

}  // namespace testing_support
