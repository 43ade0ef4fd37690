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

double coarse_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const double start = coarse_seconds();
bool fake = false;
uint32_t fake_ticks = 0;

}  // namespace

uint32_t ticks() {
    if (fake) return fake_ticks;
    return static_cast<uint32_t>((coarse_seconds() - start) * kTicksPerSecond);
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
