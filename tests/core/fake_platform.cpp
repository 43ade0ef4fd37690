// The kit as at process start on the fake platform.
#include "fake_platform.h"

#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/test_reset.h"

namespace test_core {

void start_fake_platform() {
    kit::reset_for_tests();
    platform::reset_for_tests(true);
}

void start_kit_as_inited() {
    start_fake_platform();
    kit::start_values_before_dropfile();
    kit::start_values_after_dropfile();
    kit::kit.inited = 1;
    kit::kit.last_activity = kit::kit.last_minute = kit::kit.last_statup = platform::clock::ticks();
}

void leave_fake_platform() {
    kit::reset_for_tests();
    platform::reset_for_tests();
}

}  // namespace test_core
