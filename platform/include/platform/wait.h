// Giving up the processor between kernel passes: block until input is waiting on the caller's
// line or the local keyboard, or until max_ticks ticks have passed, whichever comes first.
#pragma once

#include <cstdint>

namespace platform {

// Returns true when input may be waiting. With the fake clock it advances the clock instead of sleeping.
// max_ms, when not negative, shortens the wait to that many milliseconds.
bool wait_for_input(uint32_t max_ticks, int max_ms = -1);

// Whole-second pause (the door's own 2, 3 and 4 second waits); sleeps, runs no kernel pass.
void pause_seconds(unsigned seconds);

// Sleep until the tick count passes `deadline` (the page's one-second rings).
void sleep_until_tick(uint32_t deadline);

}  // namespace platform
