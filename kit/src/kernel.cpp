// The kernel pass: carrier, inactivity, the caller's minutes, one local key, the status line and
// the caller's characters, in that order; and the idle wait that loops call between passes.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "caller_keys.h"
#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/process.h"
#include "platform/serial.h"
#include "platform/trace.h"
#include "platform/wait.h"

namespace kit {

namespace {

constexpr int32_t kInactivityWarningLead = 90;
constexpr int32_t kStatusRefreshTicks = 100;
constexpr int16_t kMostMinutes = 1440;

constexpr uint8_t kEscape = 27;

uint32_t now() {
    return platform::clock::ticks();
}

// Timers compare as the tick count grows: expired when stamp + interval is less than now. The sum
// is taken wide so that neither a large interval nor a negative one wraps.
bool expired(uint32_t stamp, int32_t interval, uint32_t at) {
    return static_cast<int64_t>(stamp) + interval < static_cast<int64_t>(at);
}

// The inactivity limit in ticks; 0 when the watch is off. Taken as 32 bits, so a limit beyond a
// signed 16-bit tick count does not wrap into an immediate time-out.
int32_t inactivity_limit() {
    return od_control.od_inactivity > 0 ? od_control.od_inactivity * kTicksPerSecond : 0;
}

void check_carrier() {
    // The BBS ending the door (hang-up or termination signal) counts as carrier loss, whatever
    // the carrier setting, so the drop file is still written back.
    if (platform::process::hangup_requested())
        end_call(errorlevel::kCallLost, 0, "a hangup signal, seen by the kernel pass");
    if (!call_is_remote() || (od_control.od_disable & DIS_CARRIER)) return;
    if (!(fossil_status() & platform::serial::kCarrierDetect))
        end_call(errorlevel::kCallLost, 0, "carrier lost, seen by the kernel pass");
    // A line that has taken no byte for as long as the inactivity limit has lost its caller (a
    // connection that died without a reset), and so frees the node.
    const int32_t limit = inactivity_limit();
    if (limit != 0 && static_cast<int64_t>(platform::serial::output_stalled_ticks()) > limit)
        end_call(errorlevel::kCallLost, 0,
                 "the line took no byte for the inactivity limit, seen by the kernel pass");
}

void check_inactivity(uint32_t at) {
    const int32_t limit = inactivity_limit();
    if (limit == 0) return;
    if (expired(kit.last_activity, limit, at)) {
        // Said once: while the call ends, a caller idle in the before-exit routine is let go quietly.
        if (!kit.ending) show_inactivity_end();
        end_call(errorlevel::kInactive, 1, "inactivity time-out, seen by the kernel pass");
    }
    if (expired(kit.last_activity, limit - kInactivityWarningLead, at)) {
        if (!kit.warned) {
            kit.warned = 1;
            const int64_t left = static_cast<int64_t>(kit.last_activity) + limit - at;
            show_inactivity_warning(
                static_cast<int>(left > 0 ? (left + kTicksPerSecond - 1) / kTicksPerSecond : 0));
        }
    } else {
        kit.warned = 0;
    }
}

void count_minutes(uint32_t at) {
    if (!expired(kit.last_minute, kTicksPerMinute, at)) return;
    kit.last_minute = at;
    --od_control.caller_timelimit;
    if (od_control.caller_timelimit <= 3 && !(od_control.od_disable & DIS_TIMELIMIT))
        show_time_warning(od_control.caller_timelimit);
}

bool is_hot_key(uint16_t key) {
    int count = od_control.od_num_keys;
    const int capacity = static_cast<int>(sizeof od_control.od_hot_key / sizeof od_control.od_hot_key[0]);
    if (count > capacity) count = capacity;
    for (int i = 0; i < count; ++i) {
        if (static_cast<uint16_t>(od_control.od_hot_key[i]) == key) return true;
    }
    return false;
}

bool is_caller_cursor_key(uint16_t key) {
    switch (key) {
        case OD_KEY_LEFT:
        case OD_KEY_RIGHT:
        case OD_KEY_HOME:
        case OD_KEY_END:
        case OD_KEY_PGUP:
        case OD_KEY_PGDN:
        case OD_KEY_INSERT:
        case OD_KEY_DELETE:
            return true;
        default:
            return false;
    }
}

void enter_chat() {
    kit.kernal_active = 0;
    kit.in_chat = 1;
    chat();
    kit.in_chat = 0;
    kit.kernal_active = 1;
}

// Carries out the first row of the sysop's key table that matches; returns true when the status
// line's fields are to be refreshed at once.
bool local_key(uint16_t key) {
    auto& c = od_control;
    if (key == c.key_hangup) end_call(errorlevel::kSysopHungUp, 1, "the sysop's hang-up key (key_hangup)");
    if (key == c.key_drop2bbs)
        end_call(errorlevel::kBackToBbs, 0, "the sysop's back-to-the-BBS key (key_drop2bbs)");
    if (key == c.key_dosshell) {
        sysop_shell();
        return false;
    }
    if (key == c.key_chat) {
        if (kit.in_chat)
            kit.in_chat = 0;
        else
            enter_chat();
        return false;
    }
    if (key == c.key_sysopnext) {
        c.ra_sysop_next = c.ra_sysop_next ? 0 : 1;
        return true;
    }
    if ((key & 0xFF) == kEscape && kit.in_chat) {
        kit.in_chat = 0;
        return false;
    }
    if (key == c.key_lockout) {
        c.user_security = 0;
        dropfile::value_set(&c.user_security);  // written back even where the line read as 0
        end_call(errorlevel::kSysopHungUp, 1, "the sysop's lock-out key (key_lockout)");
    }
    if (key == c.key_help && c.od_status_on) {
        c.od_status_on = 0;
        kit.help_line = 1;
        show_help_line();
        return false;
    }
    if (key == c.key_nohelp && kit.help_line) {
        c.od_status_on = 1;
        kit.help_line = 0;
        return false;
    }
    if (key == c.key_keyboardoff) {
        c.od_user_keyboard_on = c.od_user_keyboard_on ? 0 : 1;
        return true;
    }
    if (key == c.key_moretime && c.caller_timelimit < kMostMinutes) {
        ++c.caller_timelimit;
        dropfile::value_set(&c.caller_timelimit);
        return true;
    }
    if (key == c.key_lesstime && c.caller_timelimit > 0) {
        --c.caller_timelimit;
        dropfile::value_set(&c.caller_timelimit);
        return true;
    }
    if (is_hot_key(key)) {
        c.od_last_hot = static_cast<int16_t>(key);
        return false;
    }
    // In a local log-on the sysop is the caller: the cursor keys that are no sysop command reach
    // the door as a caller's would.
    if (!call_is_remote() && is_caller_cursor_key(key)) {
        add_key_to_buffer(key);
        kit.sysop_key = 1;
        return false;
    }
    add_to_buffer(static_cast<char>(key & 0xFF));
    kit.sysop_key = 1;
    return false;
}

void store(const input::KeyRun& keys) {
    for (size_t i = 0; i < keys.count; ++i) add_key_to_buffer(keys.keys[i]);
}

// The caller's bytes go through the decoder of cursor keys on their way into the ring: a key's
// sequence becomes one slot, never a sysop command, and a held ESC goes in once the pause after
// it has passed with nothing more. True when a character was read.
bool drain_line() {
    bool took = false;
    for (;;) {
        while (fossil_status() & platform::serial::kDataReady) {
            took = true;
            kit.last_activity = now();
            const uint8_t ch = fossil_receive();
            if (od_control.od_user_keyboard_on) {
                input::KeyRun keys;
                kit.caller_keys.feed(ch, platform::clock::milliseconds(), keys);
                store(keys);
            }
            kit.sysop_key = 0;
        }
        if (!kit.caller_keys.holding()) return took;
        const uint64_t ms = platform::clock::milliseconds();
        if (ms < kit.caller_keys.deadline()) return took;
        // The pause is over by the clock, but the rest of a sequence may have come while the door
        // was off the processor: the line is read afresh (past the driver's throttle) first.
        platform::serial::look_now();
        if (fossil_status() & platform::serial::kDataReady) continue;
        input::KeyRun keys;
        kit.caller_keys.settle(ms, keys);
        store(keys);
        return took;
    }
}

// Output passes left out in a row at most: the platform's looks also count status calls, so
// that a busy door looks at the line about once a millisecond between steps of the coarse clock.
constexpr uint8_t kMostPassesLeftOut = 15;

// The caller's line's status generation; 1 in a local log-on, which has no line.
uint64_t line_generation() {
    return call_is_remote() ? platform::serial::status_generation() : 1;
}

PassInputs current_pass_inputs() {
    PassInputs now;
    now.ticks = platform::clock::ticks();  // reads the coarse clock
    now.coarse_ns = platform::clock::CoarseClock::recent().time_since_epoch().count();
    now.line = line_generation();
    now.last_activity = kit.last_activity;
    now.last_minute = kit.last_minute;
    now.last_statup = kit.last_statup;
    now.timelimit = od_control.caller_timelimit;
    now.inactivity = od_control.od_inactivity;
    now.status_on = od_control.od_status_on;
    now.last_status = kit.last_status;
    now.warned = kit.warned;
    now.disable = od_control.od_disable;
    return now;
}

}  // namespace

bool kernel_output_pass(bool after_left_out) {
    // Input is taken only by passes, so none has come in since the latest one as long as the
    // line's generation is the same; a line looked at on every status call (no descriptor) has
    // none to go by. Right after a left-out pass only a send ran: it took no time worth a clock
    // read (one that has to wait for the line runs a whole pass), so only the line can have changed.
    if (kit.quiet_pass && !kit.kernal_active && kit.passes_left_out < kMostPassesLeftOut &&
        kit.b_head == kit.b_tail && kit.quiet_inputs.line != 0 && !platform::process::hangup_requested()) {
        const bool unchanged =
            after_left_out ? line_generation() == kit.quiet_inputs.line
                           : platform::conio::bioskey(1) == 0 && current_pass_inputs() == kit.quiet_inputs;
        if (unchanged) {
            ++kit.passes_left_out;
            return true;
        }
    }
    od_kernal();
    return false;
}

bool kernel_send_wait() {
    if (kit.kernal_active) return false;
    od_kernal();
    return true;
}

void kernel_idle(int limit_ms) {
    // Inside a pass (the guard is up) nothing is taken or served, so the wait is taken all the
    // same rather than spinning.
    if (!kit.kernal_active && (platform::conio::bioskey(1) || platform::serial::input_buffered())) return;
    const uint32_t at = now();
    // The first tick at which a timer of the pass expires.
    int64_t due = static_cast<int64_t>(kit.last_minute) + kTicksPerMinute + 1;
    const int64_t statup_due = static_cast<int64_t>(kit.last_statup) + kStatusRefreshTicks + 1;
    if (statup_due < due) due = statup_due;
    if (const int32_t limit = inactivity_limit(); limit != 0) {
        int64_t idle_due = static_cast<int64_t>(kit.last_activity) + limit + 1;
        if (!kit.warned) idle_due -= kInactivityWarningLead;
        if (idle_due < due) due = idle_due;
    }
    // Due now: the next pass serves it.
    if (due <= static_cast<int64_t>(at) && !kit.kernal_active) return;
    // A held ESC is settled at its deadline, which may come sooner than the next tick.
    int max_ms = limit_ms;
    if (kit.caller_keys.holding()) {
        const uint64_t ms = platform::clock::milliseconds();
        const uint64_t deadline = kit.caller_keys.deadline();
        if (deadline <= ms && !kit.kernal_active) return;
        const int until = deadline > ms ? static_cast<int>(deadline - ms) : 0;
        if (max_ms < 0 || until < max_ms) max_ms = until;
    }
    // Where everything else wakes the wait, it lasts until the first timer is due (at most the
    // platform's bound); otherwise the pass looks every tick (a modem's carrier line, output a
    // peer has not taken, the fake clock).
    uint32_t ticks = 1;
    if (!kit.kernal_active && platform::wait_sees_every_event())
        ticks = static_cast<uint32_t>(std::min<int64_t>(due - at, platform::kLongestEventWait));
    platform::wait_for_input(ticks, max_ms);
}

}  // namespace kit

void od_kernal() {
    if (kit::kit.kernal_active) return;
    kit::kit.kernal_active = 1;

    // One clock read serves the pass: its timers (unless a sysop key took time of its own) and
    // the platform's throttled looks at the line and the keyboard.
    uint32_t at = kit::now();
    kit::check_carrier();
    kit::check_inactivity(at);
    kit::count_minutes(at);

    bool refresh_now = false;
    bool took_input = false;
    if (platform::conio::bioskey(1)) {
        took_input = true;
        const auto key = static_cast<uint16_t>(platform::conio::bioskey(0));
        kit::kit.last_activity = at;
        refresh_now = kit::local_key(key);
        at = kit::now();
    }

    if (!refresh_now) {
        if (kit::kit.last_status != od_control.od_status_on) kit::status_create();
        kit::kit.last_status = od_control.od_status_on;
    }
    if (refresh_now || kit::expired(kit::kit.last_statup, kit::kStatusRefreshTicks, at)) kit::status_update();

    if (kit::call_is_remote() && kit::drain_line()) took_input = true;
    kit::kit.pass_took_input = took_input ? 1 : 0;

    // While the call ends (the before-exit routine runs) the minutes end nothing: the call is
    // ending already, perhaps because they ran out.
    if (od_control.caller_timelimit <= 0 && !(od_control.od_disable & DIS_TIMELIMIT) && !kit::kit.ending) {
        kit::show_time_up();
        kit::end_call(kit::errorlevel::kTimeUsedUp, 0,
                      "the caller's time is used up, seen by the kernel pass");
    }

    kit::kit.quiet_pass = od_kernal_quiet() ? 1 : 0;
    if (kit::kit.quiet_pass) kit::kit.quiet_inputs = kit::current_pass_inputs();
    kit::kit.passes_left_out = 0;
    kit::kit.kernal_active = 0;
}

bool od_kernal_quiet() {
    return !kit::kit.pass_took_input && kit::kit.b_head == kit::kit.b_tail &&
           !kit::kit.caller_keys.holding() && !platform::serial::input_buffered();
}

int od_seconds_left() {
    const int64_t minutes = od_control.caller_timelimit;
    if (minutes <= 0) return 0;
    int64_t gone = static_cast<int64_t>(kit::now()) - kit::kit.last_minute;
    if (gone < 0) gone = 0;
    if (gone > kit::kTicksPerMinute) gone = kit::kTicksPerMinute;
    return static_cast<int>(minutes * 60 - gone * 60 / kit::kTicksPerMinute);
}
