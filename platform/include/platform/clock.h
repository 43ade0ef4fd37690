// The BIOS-style tick count: monotonic time since start at about 18.2065 ticks a second.
// It only grows, so no timer breaks at midnight.
#pragma once

#include <cstdint>

namespace platform::clock {

inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

uint32_t ticks();

// Local date and time for logs (seconds since the epoch, as time() gives).
long long now_seconds();

// Tests: a fake clock that moves only when advanced.
void use_fake(bool on);
bool is_fake();
void advance(uint32_t ticks);
void set(uint32_t ticks);

}  // namespace platform::clock
