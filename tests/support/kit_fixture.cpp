/*
 * Puts each test on the fake platform with exits caught, then clears the serial backend and
 * switches off the fake clock and waits.
 */
#include "kit_fixture.h"

#include "fake_platform.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/wait.h"

namespace testing_support {

void KitTest::SetUp() {
    test_core::start_fake_platform();
    test_core::catch_exits();
}

void KitTest::TearDown() {
    test_core::let_exits_end();
    platform::serial::use_backend(nullptr);
    platform::clock::use_fake(false);
    platform::fake_waits_see_every_event(false);
}

}  // namespace testing_support
