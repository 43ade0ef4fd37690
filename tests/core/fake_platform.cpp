// The kit as at process start on the fake platform.
#include "fake_platform.h"

#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/serial.h"

namespace test_core {

void start_fake_platform() {
    kit_reset_for_tests();
    platform::clock::use_fake(true);
    platform::console::reset_for_tests();
    platform::diagnostics::reset_for_tests();
    platform::serial::use_backend(nullptr);
}

}  // namespace test_core
