// The tick count: the BIOS rate from elapsed microseconds, exact for any running time, and a
// real clock that never goes back.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace clk = platform::clock;

namespace {

// 1193182 ticks every 65536 seconds, rounded down, in 128-bit arithmetic.
uint32_t expected_ticks(uint64_t us) {
    return static_cast<uint32_t>(static_cast<unsigned __int128>(us) * 1193182 / (65536ULL * 1000000ULL));
}

TEST(Clock, TicksFollowTheBiosRate) {
    constexpr uint64_t kSecond = 1000000;
    const struct {
        uint64_t us;
        uint32_t ticks;
    } cases[] = {
        {0, 0},
        {54925, 0},                             // just under one tick
        {54926, 1},                             // one tick is about 54.9254 ms
        {kSecond, 18},                          // about 18.2065 a second
        {60 * kSecond, 1092},                   // a minute, the kernel's minute in ticks
        {3600 * kSecond, 65543},                // an hour
        {65536 * kSecond, 1193182},             // the exact cycle
        {86400 * kSecond, 1573042},             // a day: no reset at midnight
        {200ULL * 86400 * kSecond, 314608535},  // 200 days: past where a plain product overflows
    };
    for (const auto& c : cases) EXPECT_EQ(clk::ticks_after_microseconds(c.us), c.ticks) << c.us;

    std::mt19937_64 rng(7);
    for (int i = 0; i < 10000; ++i) {
        const uint64_t us = rng() % (1ULL << 52);
        ASSERT_EQ(clk::ticks_after_microseconds(us), expected_ticks(us)) << us;
    }
}

TEST(Clock, RealTicksNeverGoBack) {
    clk::use_fake(false);
    uint32_t last = clk::ticks();
    auto last_time = clk::CoarseClock::now();
    for (int i = 0; i < 100000; ++i) {
        const uint32_t now = clk::ticks();
        const auto now_time = clk::CoarseClock::now();
        ASSERT_GE(now, last);
        ASSERT_GE(now_time, last_time);
        last = now;
        last_time = now_time;
    }
}

}  // namespace
