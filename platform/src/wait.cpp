// Waiting: poll on the caller's line and the local keyboard with a timeout (after a brief look at
// the line where an answer is expected at once); sleeping for the door's pauses. With the fake
// clock nothing sleeps: the clock moves instead.
#include "platform/wait.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cmath>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/serial.h"

namespace platform {
namespace {

int ticks_to_ms(uint32_t ticks) {
    const double ms = std::ceil(ticks * 1000.0 / clock::kTicksPerSecond);
    return ms > 86400000.0 ? 86400000 : static_cast<int>(ms);
}

// Sleeps for ms milliseconds; a signal cuts it short only when resume is false.
void sleep_ms(long ms, bool resume) {
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR && resume) {
    }
}

bool fake_events = false;

}  // namespace

void send_pending() {
    serial::flush_output();
    console::input_descriptor();  // draws what is pending
}

bool wait_sees_every_event() {
    if (clock::is_fake()) return fake_events;
    send_pending();
    return serial::wait_sees_changes() && console::wait_sees_changes();
}

void fake_waits_see_every_event(bool on) {
    fake_events = on;
}

bool wait_for_input(uint32_t max_ticks, int max_ms) {
    if (clock::is_fake()) {
        clock::advance(max_ticks);
        return true;
    }
    serial::flush_output();  // what was sent is on its way before the program waits
    if (serial::input_buffered()) return true;
    pollfd fds[3];
    nfds_t n = 0;
    const int line = serial::input_descriptor();
    if (line >= 0) fds[n++] = pollfd{line, POLLIN, 0};
    const int keys = console::input_descriptor();
    if (keys >= 0) fds[n++] = pollfd{keys, POLLIN, 0};
    // A hangup signal that came just before the poll wakes it too: its descriptor stays readable.
    const int hangup = process::hangup_descriptor();
    if (hangup >= 0) fds[n++] = pollfd{hangup, POLLIN, 0};
    int timeout_ms = ticks_to_ms(max_ticks);
    if (max_ms >= 0 && max_ms < timeout_ms) timeout_ms = max_ms;
    const int r = ::poll(fds, n, timeout_ms);
    if (r < 0) return true;  // a signal: let the caller look at once
    if (line >= 0 && fds[0].revents != 0) serial::look_now();
    return r > 0;
}

bool await_input_briefly(int max_us) {
    if (clock::is_fake()) return false;
    serial::flush_output();
    if (serial::input_buffered()) return true;
    const int line = serial::input_descriptor();
    if (line < 0 || !serial::wait_sees_changes()) return false;
    timespec now{}, end{};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_nsec += static_cast<long>(max_us) * 1000;
    end.tv_sec += end.tv_nsec / 1000000000;
    end.tv_nsec %= 1000000000;
    // Each look reads what has come, so an answer seen is the kit's already. The processor is not
    // offered to others between looks: a program ready on it would keep it for its whole time
    // slice (milliseconds), and an answer arriving meanwhile wakes nothing, the door not being
    // asleep. The look is short; then the door sleeps in the kit's wait.
    do {
        if (serial::look_for_input()) return true;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
    } while (now.tv_sec < end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec < end.tv_nsec));
    return false;
}

void pause_seconds(unsigned seconds) {
    if (clock::is_fake()) {
        clock::advance(static_cast<uint32_t>(std::lround(seconds * clock::kTicksPerSecond)));
        return;
    }
    serial::flush_output();
    console::update();  // the sysop sees the screen the pause is for
    // A hangup signal ends the pause at once: the door is to end at its next kernel pass, and
    // the BBS gives it only a few seconds to write its drop file back. The signal's descriptor
    // stays readable, so one that came just before the pause is seen too.
    const int hangup = process::hangup_descriptor();
    if (hangup < 0) {
        sleep_ms(static_cast<long>(seconds) * 1000L, true);
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long end_ms = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + seconds * 1000LL;
    while (!process::hangup_requested()) {
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long long left = end_ms - (now.tv_sec * 1000LL + now.tv_nsec / 1000000);
        if (left <= 0) return;
        pollfd p{hangup, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

void sleep_until_tick(uint32_t deadline) {
    if (clock::is_fake()) {
        if (static_cast<int32_t>(clock::ticks() - deadline) <= 0) clock::set(deadline + 1);
        return;
    }
    serial::flush_output();
    console::update();
    for (;;) {
        const int32_t left = static_cast<int32_t>(deadline - clock::ticks());
        if (left < 0) return;
        sleep_ms(ticks_to_ms(static_cast<uint32_t>(left) + 1), false);
    }
}

}  // namespace platform
