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
    const double seconds = std::chrono::duration<double>(CoarseClock::now() - start).count();
    return static_cast<uint32_t>(seconds * kTicksPerSecond);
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
