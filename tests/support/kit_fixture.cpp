/*
 * Brackets each test between installing the fake platform, then exit catching, and undoing both in
 * reverse.
 */
#include "kit_fixture.h"

#include "fake_platform.h"

namespace testing_support {

void KitTest::SetUp() {
    test_core::start_fake_platform();
    test_core::catch_exits();
}

void KitTest::TearDown() {
    test_core::let_exits_end();
    test_core::leave_fake_platform();
}

}  // namespace testing_support
