// Giving up the processor between kernel passes: block until input is waiting on the caller's
// line or the local keyboard (or either hangs up, or a hangup signal comes), or until max_ticks
// ticks have passed, whichever comes first.
#pragma once

#include <cstdint>

namespace platform {

// Returns true when input may be waiting. With the fake clock it advances the clock instead of sleeping.
// max_ms, when not negative, shortens the wait to that many milliseconds.
bool wait_for_input(uint32_t max_ticks, int max_ms = -1);

// Writes out to the caller's line and draws on the sysop's terminal what is pending, as a wait
// does before it blocks: what the door shows is on its way before work it does while it is read.
void send_pending();

// Looks for input on the caller's line for at most max_us microseconds before a wait blocks, for
// where an answer is expected at once (the page prompt): an answer that comes meanwhile is seen
// without the wake-up of a sleeping processor. The looks read the line (what comes is buffered
// for the kit) and keep the processor: nothing else runs on it meanwhile, so keep max_us short.
// True when input is waiting or the line has hung up; false at once without a line descriptor,
// under the fake clock, or where a wait on the line would not see everything (output still
// unsent, a modem line whose carrier is only looked at).
bool await_input_briefly(int max_us);

// The longest wait a caller should ask for when wait_sees_every_event() holds, in ticks (about
// half a second): what is looked at only on a schedule, such as the sysop's window size (for a
// repaint), is still seen soon.
inline constexpr uint32_t kLongestEventWait = 9;

// True when wait_for_input is woken by every event, so that a caller may wait until its own next
// timer: input and a hang-up on the caller's line, a local key or viewer, a hangup signal, with
// nothing left to go out to the line or the sysop's terminal. Writes out and draws what is pending
// first, as a wait does. False under the fake clock, whose scripted lines deliver input as it
// moves: callers wait a tick at a time there.
bool wait_sees_every_event();

// Tests: under the fake clock wait_sees_every_event() answers `on`, so a caller's long waits can
// be checked tick by tick.
void fake_waits_see_every_event(bool on);

// Whole-second pause (the door's own 2, 3 and 4 second waits); sleeps, runs no kernel pass.
void pause_seconds(unsigned seconds);

// Sleep until the tick count passes `deadline` (the page's one-second rings).
void sleep_until_tick(uint32_t deadline);

}  // namespace platform
