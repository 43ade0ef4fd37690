// The tick count from the monotonic clock, or a fake clock for tests.
//
// The kernel pass reads the tick count once for every pass, twice for every file-list line
// searched, so it reads the coarse monotonic clock: a few nanoseconds instead of a hardware clock
// read, and its few milliseconds of resolution are far finer than a tick (about 55 ms). The
// reading is kept for the line's and the keyboard's polls in the same pass.
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <ctime>

namespace platform::clock {
namespace {

// Nanoseconds of the latest reading; atomic because the process's watchdog thread may read too.
std::atomic<int64_t> latest_ns{0};

int64_t read_ns() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const int64_t ns = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    latest_ns.store(ns, std::memory_order_relaxed);
    return ns;
}

// The reading the tick count starts from: the first one taken, not one taken when the program is
// loaded. The kit as a shared library is loaded, and its static values set, before a preloaded
// library that stands in for the clock (libfaketime, as the tests run doors) is ready, so a
// reading then would be of another clock than every later one. Atomic for the watchdog thread.
std::atomic<int64_t> start_ns{-1};

int64_t since_start_ns(int64_t ns) noexcept {
    int64_t start = start_ns.load(std::memory_order_relaxed);
    if (start < 0) [[unlikely]] {
        start = -1;
        if (start_ns.compare_exchange_strong(start, ns, std::memory_order_relaxed)) start = ns;
    }
    return ns - start;
}
bool fake = false;
uint32_t fake_ticks = 0;

// The coarse clock steps every few milliseconds: between steps the tick count is the same.
int64_t converted_ns = -1;
uint32_t converted_ticks = 0;

}  // namespace

CoarseClock::time_point CoarseClock::now() noexcept {
    return time_point(std::chrono::nanoseconds(read_ns()));
}

CoarseClock::time_point CoarseClock::recent() noexcept {
    return time_point(std::chrono::nanoseconds(latest_ns.load(std::memory_order_relaxed)));
}

uint32_t ticks_after_microseconds(uint64_t us) {
    // 1193182 ticks every 65536 seconds, in integers (divisions by constants are cheap), split
    // so that the product cannot overflow however long the door runs.
    constexpr uint64_t kMicrosPerCycle = 65536ULL * 1000000ULL;
    constexpr uint64_t kTicksPerCycle = 1193182;
    return static_cast<uint32_t>(us / kMicrosPerCycle * kTicksPerCycle +
                                 us % kMicrosPerCycle * kTicksPerCycle / kMicrosPerCycle);
}

uint32_t ticks() {
    const int64_t ns = read_ns();
    if (fake) return fake_ticks;
    if (ns == converted_ns) return converted_ticks;
    converted_ns = ns;
    converted_ticks = ticks_after_microseconds(static_cast<uint64_t>(since_start_ns(ns)) / 1000);
    return converted_ticks;
}

uint64_t milliseconds() {
    const int64_t ns = read_ns();
    if (fake) return static_cast<uint64_t>(fake_ticks) * 65536000ULL / 1193182ULL;
    return static_cast<uint64_t>(since_start_ns(ns)) / 1000000;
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
