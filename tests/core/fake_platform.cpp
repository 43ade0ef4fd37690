// The kit as at process start on the fake platform.
#include "fake_platform.h"

#include "kit_globals.h"
#include "platform/test_reset.h"

namespace test_core {

void start_fake_platform() {
    kit_reset_for_tests();
    platform::reset_for_tests(true);
}

}  // namespace test_core
