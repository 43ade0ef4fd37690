// The BIOS-style tick count: monotonic time since start at about 18.2065 ticks a second.
// It only grows, so no timer breaks at midnight.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::clock {

inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// Reads the coarse clock (CoarseClock::now), so that CoarseClock::recent() is current after it.
uint32_t ticks();

// The tick count after `us` microseconds of running: 1193182 ticks every 65536 seconds, exact
// (rounded down) however long the door runs. ticks() is this of the time since start.
uint32_t ticks_after_microseconds(uint64_t us);

// A monotonic clock that costs a few nanoseconds to read, with a resolution of a few
// milliseconds: for the throttles that run on every kernel pass. Meets the standard's clock
// requirements, so std::chrono durations work with it. Not moved by the fake clock.
struct CoarseClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<CoarseClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
    // The reading of the latest now() (or ticks()) in the process, without reading the clock:
    // for the polls within one kernel pass, which reads the clock once as it starts.
    static time_point recent() noexcept;
};

// Milliseconds since start, for waits finer than a tick (telling a lone Escape from a key's
// sequence). Follows the fake clock when it is in use.
uint64_t milliseconds();

// Local date and time for logs (seconds since the epoch, as time() gives).
long long now_seconds();

// Tests: a fake clock that moves only when advanced.
void use_fake(bool on);
bool is_fake();
void advance(uint32_t ticks);
void set(uint32_t ticks);

}  // namespace platform::clock
