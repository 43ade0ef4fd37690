// The platform put back as at process start, for in-process tests, fuzz targets and benchmarks:
// one call in place of a reset for each part.
#pragma once

namespace platform {

// No caller's line and the default line setting; the console's screen, keys and key decoder
// reset; diagnostics on standard error as before start-up knows of a caller; waits as the clock
// gives them; the real clock, or the fake one at tick 0 when fake_clock is true (moved only by
// the caller).
void reset_for_tests(bool fake_clock = false);

// For a test that reads the console's cells (console::cell): from now on until the next reset, a
// console nobody can ever see (DOOR_CONSOLE=none, or that default of a caller on stdio with no
// node socket) keeps them too, as a console with a terminal or viewers does; it keeps none else.
void keep_console_cells();

}  // namespace platform
