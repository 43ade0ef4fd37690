// Waits until the monotonic clock has advanced by a minute, then says so and exits 0. Under
// libfaketime at sixty times the real speed this takes a second; with the real clock, a minute.
#include <time.h>

#include <cstdio>

int main() {
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    do {
        timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while (now.tv_sec - start.tv_sec < 60);
    std::printf("a minute passed\n");
    return 0;
}
