// The tick count from the monotonic clock, or a fake clock for tests.
//
// The kernel pass reads the tick count several times for every file-list line searched, so it
// reads the coarse monotonic clock: a few nanoseconds instead of a hardware clock read, and its
// few milliseconds of resolution are far finer than a tick (about 55 ms).
#include "platform/clock.h"

#include <time.h>

#include <ctime>

namespace platform::clock {
namespace {

const CoarseClock::time_point start = CoarseClock::now();
bool fake = false;
uint32_t fake_ticks = 0;

}  // namespace

CoarseClock::time_point CoarseClock::now() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

uint32_t ticks() {
    if (fake) return fake_ticks;
    // 1193182 ticks every 65536 seconds, in integers (divisions by constants are cheap), split
    // so that the product cannot overflow however long the door runs.
    constexpr uint64_t kMicrosPerCycle = 65536ULL * 1000000ULL;
    constexpr uint64_t kTicksPerCycle = 1193182;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(CoarseClock::now() - start);
    const uint64_t us = static_cast<uint64_t>(elapsed.count());
    return static_cast<uint32_t>(us / kMicrosPerCycle * kTicksPerCycle +
                                 us % kMicrosPerCycle * kTicksPerCycle / kMicrosPerCycle);
}

long long now_seconds() {
    return static_cast<long long>(std::time(nullptr));
}

void use_fake(bool on) {
    fake = on;
    fake_ticks = 0;
}
bool is_fake() {
    return fake;
}
void advance(uint32_t n) {
    fake_ticks += n;
}
void set(uint32_t n) {
    fake_ticks = n;
}

}  // namespace platform::clock
