// The kit's key wait on the real clock, in-process: processor time used while od_get_key waits
// idle, and the time from a key entering the caller's line (a socket pair) or the sysop's
// terminal (a pseudo-terminal) to od_get_key returning it.
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "kit/od_door.h"
#include "platform/serial.h"

using namespace bench;

namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int64_t nanoseconds_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

bool send_byte(int fd, char byte) {
    return write(fd, &byte, 1) == 1;
}

// The door waits in od_get_key for a key that comes from fd only after the given time.
void idle(int fd, double seconds) {
    std::thread late_key([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        send_byte(fd, 'i');
    });
    const double cpu_before = cpu_seconds();
    const auto start = Clock::now();
    const char key = od_get_key(1);
    const double wall = ms_since(start) / 1000.0;
    const double cpu = cpu_seconds() - cpu_before;
    late_key.join();
    const std::string what = "od_get_key idle " + fmt("%.0f", seconds) + " s, remote";
    if (key != 'i') return row("kernel wait", what, "failed: wrong key", "");
    row("kernel wait", what, fmt("%.3f", 100.0 * cpu / wall) + " % of a core", "< 1 %",
        100.0 * cpu / wall < 1.0);
}

// Keys written to fd at irregular moments while the door waits; the time until od_get_key has
// each one.
void latency(int fd, const std::string& side, int keys) {
    std::vector<std::atomic<int64_t>> sent_ns(keys);
    std::vector<double> ms(keys);
    std::atomic<int> next{0};
    std::thread typist([&] {
        for (int i = 0; i < keys; ++i) {
            while (next.load() != i) std::this_thread::sleep_for(std::chrono::microseconds(100));
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + (i * 7) % 23));
            sent_ns[i].store(nanoseconds_now());
            send_byte(fd, static_cast<char>('a' + i % 26));
        }
    });
    bool in_order = true;
    for (int i = 0; i < keys; ++i) {
        const char key = od_get_key(1);
        const int64_t got = nanoseconds_now();
        in_order = in_order && key == static_cast<char>('a' + i % 26);
        ms[i] = static_cast<double>(got - sent_ns[i].load()) / 1e6;
        next.store(i + 1);
    }
    typist.join();
    std::sort(ms.begin(), ms.end());
    const std::string what = std::to_string(keys) + " keys, " + side;
    if (!in_order) return row("kernel wait", what, "failed: keys out of order", "");
    // A few milliseconds: a key shown within a typist's stroke, far under any terminal's repeat.
    constexpr double kFewMs = 5.0;
    row("kernel wait", what + ", median", fmt("%.3f ms", ms[keys / 2]), "a few ms (under 5)",
        ms[keys / 2] < kFewMs);
    row("kernel wait", what + ", p99", fmt("%.3f ms", ms[keys * 99 / 100]), "a few ms (under 5)",
        ms[keys * 99 / 100] < kFewMs);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const double idle_seconds = quick ? 2.0 : 5.0;
    const int keys = quick ? 50 : 200;

    int console_master = -1, console_slave = -1;
    char console_name[128] = {};
    if (openpty(&console_master, &console_slave, console_name, nullptr, nullptr) != 0)
        return row("kernel wait", "setup", "failed: openpty", ""), 0;
    // The sysop's terminal is drawn on; drain it so drawing never waits.
    std::thread drain([&] {
        char buffer[4096];
        while (read(console_master, buffer, sizeof buffer) > 0) {
        }
    });
    drain.detach();

    setenv("DOOR_CONSOLE", console_name, 1);
    std::string error;
    const int caller = use_socket_line(&error);
    if (caller < 0) return row("kernel wait", "setup", "failed: " + error, ""), 0;
    od_control.od_disable = DIS_DROPFILE | DIS_TIMELIMIT;
    od_control.baud = 38400;
    od_init();
    od_control.od_inactivity = 0;

    idle(caller, idle_seconds);
    latency(caller, "caller's line", keys);
    latency(console_master, "sysop's keyboard", keys);
    std::fflush(stdout);
    od_exit(0, 0);
}
