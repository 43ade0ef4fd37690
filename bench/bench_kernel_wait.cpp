// A key wait on the real clock: processor time used while the door sits idle in od_get_key, and
// the time from a caller's byte entering a socket pair to od_get_key returning it.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kit/od_door.h"
#include "platform/line_config.h"
#include "platform/serial.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int64_t nanoseconds_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void send_byte(int fd, char byte) {
    if (write(fd, &byte, 1) != 1) {
        std::perror("write");
        std::exit(1);
    }
}

}  // namespace

int main() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        std::perror("socketpair");
        return 1;
    }
    const int door_end = fds[0], caller_end = fds[1];

    setenv("DOOR_CONSOLE", "none", 1);
    std::string error;
    const auto spec = platform::serial::parse_line_spec("fd:" + std::to_string(door_end), &error);
    if (!spec) {
        std::fprintf(stderr, "line: %s\n", error.c_str());
        return 1;
    }
    auto backend = platform::serial::open_line(*spec, &error);
    if (!backend) {
        std::fprintf(stderr, "line: %s\n", error.c_str());
        return 1;
    }
    platform::serial::use_backend(std::move(backend));
    od_control.od_disable = DIS_DROPFILE | DIS_TIMELIMIT;
    od_control.baud = 38400;
    od_init();
    od_control.od_inactivity = 0;
    od_control.od_status_on = 0;

    // Idle: the door waits for a key that comes only after a few seconds.
    constexpr double kIdleSeconds = 3.0;
    std::thread late_key([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
        send_byte(caller_end, 'i');
    });
    const double cpu_before = cpu_seconds();
    const auto wall_before = Clock::now();
    const char idle_key = od_get_key(1);
    const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    const double cpu = cpu_seconds() - cpu_before;
    late_key.join();

    // Latency: the caller types a key at irregular moments while the door waits.
    constexpr int kRounds = 200;
    std::vector<std::atomic<int64_t>> sent_ns(kRounds);  // when each key was written
    std::vector<double> latency_ms(kRounds);
    std::atomic<int> next{0};
    std::thread typist([&] {
        for (int i = 0; i < kRounds; ++i) {
            while (next.load() != i) std::this_thread::sleep_for(std::chrono::microseconds(100));
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + (i * 7) % 23));
            sent_ns[i].store(nanoseconds_now());
            send_byte(caller_end, static_cast<char>('a' + i % 26));
        }
    });
    bool in_order = true;
    for (int i = 0; i < kRounds; ++i) {
        const char key = od_get_key(1);
        const int64_t got = nanoseconds_now();
        in_order = in_order && key == static_cast<char>('a' + i % 26);
        latency_ms[i] = static_cast<double>(got - sent_ns[i].load()) / 1e6;
        next.store(i + 1);
    }
    typist.join();
    std::sort(latency_ms.begin(), latency_ms.end());

    std::printf("kernel wait: idle %.1f s in od_get_key, cpu %.4f s = %.2f%% of one core (key '%c')\n", wall,
                cpu, 100.0 * cpu / wall, idle_key);
    std::printf("kernel wait: caller key latency over %d keys: median %.3f ms, p99 %.3f ms, max %.3f ms%s\n",
                kRounds, latency_ms[kRounds / 2], latency_ms[kRounds * 99 / 100], latency_ms[kRounds - 1],
                in_order ? "" : " (keys out of order!)");
    std::fflush(stdout);
    od_exit(0, 0);
}
