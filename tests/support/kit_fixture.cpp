#include "kit_fixture.h"

#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/serial.h"

namespace testing_support {

void KitTest::SetUp() {
    kit_reset_for_tests();
    platform::clock::use_fake(true);
    platform::console::reset_for_tests();
    platform::serial::use_backend(nullptr);
    platform::process::set_exit_hook([](int code) { throw ProcessExit{code}; });
}

void KitTest::TearDown() {
    platform::process::set_exit_hook(nullptr);
    platform::serial::use_backend(nullptr);
    platform::clock::use_fake(false);
}

}  // namespace testing_support
