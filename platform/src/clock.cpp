// The tick count from the monotonic clock, or a fake clock for tests.
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace platform::clock {
namespace {

const auto start = std::chrono::steady_clock::now();
bool fake = false;
uint32_t fake_ticks = 0;

}  // namespace

uint32_t ticks() {
    if (fake) return fake_ticks;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const double seconds = std::chrono::duration<double>(elapsed).count();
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
