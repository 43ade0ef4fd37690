// The platform put back as at process start, for in-process tests, fuzz targets and benchmarks:
// one call in place of a reset for each part.
#pragma once

namespace platform {

// No caller's line and the default line setting; the console's screen, keys and key decoder
// reset; diagnostics on standard error as before start-up knows of a caller; waits as the clock
// gives them; the real clock, or the fake one at tick 0 when fake_clock is true (moved only by
// the caller).
void reset_for_tests(bool fake_clock = false);

}  // namespace platform
