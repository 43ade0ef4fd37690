// The platform put back as at process start, for in-process tests.
#include "platform/test_reset.h"

#include "console_internal.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/line_config.h"
#include "platform/serial.h"
#include "platform/wait.h"

namespace platform {

void reset_for_tests(bool fake_clock) {
    serial::use_backend(nullptr);
    serial::set_fallback_line("");
    console::reset_for_tests();
    diagnostics::reset_for_tests();
    fake_waits_see_every_event(false);
    clock::use_fake(fake_clock);
}

void keep_console_cells() {
    console_internal::keep_cells_for_tests();
}

}  // namespace platform
