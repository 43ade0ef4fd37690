// The kit's state shared by several of its files, and the kit's internal operations, all in
// namespace kit; the public od_ operations they serve stay global. The state is defined in
// kit_globals.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "caller_keys.h"
#include "dropfile_layout.h"
#include "kit/od_control.h"
#include "platform/clock.h"
#include "platform/conio.h"

namespace kit {

// Facts several files share, each defined here only.
// A remote log-on: the caller is on the serial line. A drop file's speed of 0 is a local log-on,
// where nothing is sent or received and the carrier is not watched.
inline bool call_is_remote() {
    return od_control.baud != 0;
}
// The kit's timers count the clock's ticks (about 18.2 a second): its seconds are 18 whole ticks,
// its minute 1,092 (sixty of the clock's seconds).
inline constexpr int32_t kTicksPerSecond = 18;
inline constexpr int32_t kTicksPerMinute = 1092;
static_assert(kTicksPerSecond == static_cast<int32_t>(platform::clock::kTicksPerSecond));
static_assert(kTicksPerMinute == static_cast<int32_t>(60 * platform::clock::kTicksPerSecond));

// Register block of the serial-driver calls: ah the function, al / bx / dx its arguments,
// ax the answer.
struct FossilRegs {
    uint8_t ah, al;
    uint16_t ax, bx, dx;
};

// What a kernel pass acts on besides input: the clock (the tick count and the coarse reading the
// platform's throttled looks go by), the line's status generation, and the control block's and
// the timers' fields the pass reads. Equal values with no input waiting mean that another pass
// can find nothing to do.
struct PassInputs {
    uint32_t ticks = 0;
    int64_t coarse_ns = 0;
    uint64_t line = 0;
    uint32_t last_activity = 0;
    uint32_t last_minute = 0;
    uint32_t last_statup = 0;
    int16_t timelimit = 0;
    int16_t inactivity = 0;
    int8_t status_on = 0;
    int8_t last_status = 0;
    int8_t warned = 0;
    uint8_t disable = 0;
    bool operator==(const PassInputs&) const = default;
};

// The errorlevels the kit ends a call with of its own accord (docs/kit.md lists them for door
// authors, whose own ends are best kept apart from them).
namespace errorlevel {
inline constexpr int kStartUpFailed = 0;  // a critical error at start-up (no drop file written)
inline constexpr int kCallLost = 1;       // carrier lost, a stalled line, a hangup signal
inline constexpr int kSysopHungUp = 2;    // the sysop's hang-up or lock-out key
inline constexpr int kTimeUsedUp = 3;     // the caller's minutes are used up
inline constexpr int kInactive = 4;       // the inactivity time-out
inline constexpr int kBackToBbs = 5;      // the sysop's back-to-the-BBS key
}  // namespace errorlevel

// Reports of files not written back that shutdown keeps (the drop file and EXITINFO.BBS).
inline constexpr int kMostReports = 2;

// The kit's state beside the control block, in one record, `kit`, so that one assignment puts all
// of it back to its start (reset_for_tests does so): whatever outlives one call of the kit is
// here, even when one file alone uses it; what lives within one call is a local.

struct KitState {
    // Start-up.
    int8_t inited;                  // 1 once od_init has begun
    char ipath[60];                 // drop-file directory in use, fixed at start-up
    std::string named_dropfile;     // DOOR_DROP_FILE in force: the one file read and rewritten
    int16_t is_sysop;               // chain.txt line 12, read and written back
    int16_t is_cosys;               // chain.txt line 13
    dropfile::SavedLines storestr;  // the drop file's lines as read, for the rewrite
    uint8_t exitinfo[476];          // the EXITINFO.BBS record as read
    uint8_t ext_exitinfo[1017];     // its extended part as read
    // The control block as reading the record left it: the rewrite writes a field only where
    // its member differs from this, so every other byte comes back as it was.
    _od_control exitinfo_read;
    uint32_t line_speed;    // the caller's speed as the drop file gave it, also above 65535
    int8_t console_opened;  // the local console has been opened
    FossilRegs regs;        // of the latest serial-driver call

    // Output.
    uint8_t cur_attrib = 255;  // attribute cache; 255 = nothing cached

    // Status line.
    platform::conio::text_info user_text;  // console state saved by store_cursor
    int8_t help_line;                      // the help line stands in place of the status line
    int8_t last_status;                    // od_status_on as the previous kernel pass saw it
    uint32_t last_statup;                  // tick count of the last field refresh

    // Kernel.
    int8_t kernal_active;     // re-entrancy guard, 1 while a pass runs
    uint32_t last_activity;   // tick count of the last key from either side
    int8_t warned;            // the inactivity warning was shown for this idle stretch
    uint32_t last_minute;     // tick count of the last decrement of the caller's minutes
    int8_t in_chat;           // chat runs
    int8_t pass_took_input;   // the latest pass took a local key or a caller's character
    int8_t quiet_pass;        // the latest pass took nothing and left nothing waiting
    PassInputs quiet_inputs;  // what that pass acted on, as it ended
    uint8_t passes_left_out;  // output passes left out since it

    // Input: each slot holds a character (0 to 255) or the code of a caller's cursor key.
    uint16_t input_buffer[64];
    int b_head;
    int b_tail;
    int8_t sysop_key;               // 1: the latest stored input came from the local keyboard
    input::CallerKeys caller_keys;  // the caller's ESC sequences, held between passes

    // Chat.
    int8_t chatted;  // a sysop chat has run (a page in progress watches it)

    // The door's log.
    char log_path[256];       // the log in use; empty: none
    int8_t log_chosen;        // od_log_open has run (or od_log_write opened DOOR_LOG)
    int8_t log_failure_said;  // a failure to write has been said on standard error

    // Shutdown: the first end of the call, whose errorlevel and hang-up stand.
    int8_t ending;       // 1 while the before-exit routine runs, 2 in the steps after it
    int end_errorlevel;  // the first end's errorlevel
    char end_hangup;     // and its hang-up flag
    // Files that could not be written back, reported once the local screen is final.
    char reports[kMostReports][160];
    int report_count;
};

extern KitState kit;

// Drop files (dropfile.cpp, exitinfo.cpp).
void read_dropfile();  // finds and reads the text drop file and EXITINFO.BBS; may end the process
// The steps of read_dropfile, none of which shows anything or ends the process: ipath chosen
// (false when DOOR_DROP_DIR is set but too long to be used), or the file DOOR_DROP_FILE names
// taken; then the text drop file found and read into od_control (its Linux path in *path when
// path is not null; why a named file is missing in *why when why is not null).
bool choose_drop_directory();
enum class DropfileFound { Read, Missing, Invalid, NoLayout };
DropfileFound find_dropfile(std::string* path, std::string* why = nullptr);
// The drop-file directory as a DOS name or Linux path: that of the file DOOR_DROP_FILE names,
// else ipath. The console's socket is made there.
std::string drop_directory();
// What start-up shows for each (on the local screen only).
inline constexpr char kDropDirTooLong[] = "DOOR_DROP_DIR is longer than 59 characters; not used\n";
inline constexpr char kDropfileMissing[] =
    "Critical Error [Brevannic]: Door caller information file missing.\n";
inline constexpr char kDropfileInvalid[] =
    "Critical Error [Brevannic]: Invalid door caller information file\n";
// The names DOOR_DROP_FILE may give: a file of another name is not read, and start-up says so
// before kDropfileMissing.
inline constexpr char kDropFileNames[] =
    "door.sys, door32.sys, chain.txt, DORINFOn.DEF, sfdoors.dat or callinfo.bbs";
void write_dropfile();  // rewrites what od_info_type names
bool read_exitinfo();
void write_exitinfo();
// A file of the BBS could not be written back (errno says why): shown on the local screen and on
// standard error as the door ends, after its screen is cleared.
void rewrite_failed(const char* name);

// Start-up (startup.cpp): the local console opened once (local_logon: no caller line, so the
// console must give the sysop a keyboard), and a start-up failure shown on the local screen
// only, ending the process with exit code 0.
void open_console(bool local_logon = false);
[[noreturn]] void critical_error(const char* message);
// The settings' start values that od_init gives before it reads the drop file (which may change
// them), and those it gives after, whatever the drop file or the door put there.
void start_values_before_dropfile();
void start_values_after_dropfile();

// Shutdown (shutdown.cpp): od_exit's work, with why the call ends for the trace. Runs once: a
// second end while the first runs its before-exit routine (the routine's own od_exit, or a pass
// inside it that sees the caller gone) goes on with the first's path after the routine, with the
// first's errorlevel and hang-up.
[[noreturn]] void end_call(int errorlevel, char hangup, const char* reason);

// The door's identity (identity.cpp): its name made safe for a file name (od_prog_name, else the
// program's file name), the console socket's file name, and row 25 of the help line (79 columns).
std::string door_name();
std::string console_socket_name();
std::string help_line_notice();

// The kit's own messages to the caller (kit_messages.cpp): the door's routine when it set one,
// else the kit's text, at the cursor or where od_msg_row places it.
void show_time_warning(int minutes);
void show_time_up();
void show_inactivity_warning(int seconds);
void show_inactivity_end();

// Status line (statusline.cpp).
void status_create();
void status_update();
void show_help_line();
void store_cursor();
void restore_cursor();

// Chat (chat.cpp).
void chat();

// Input (input.cpp).
void add_to_buffer(char ch);
void add_key_to_buffer(uint16_t key);  // a character or a caller's cursor key, one slot
int get_char();                        // the next slot, 0 when empty

// Kernel (kernel.cpp, shell.cpp).
// Gives up the processor until input may be waiting on either side or the next kernel timer is
// due: at most about half a second where the line, the keyboard and the hangup signals all wake
// the wait, else one tick. Returns at once when a local key is already waiting. Loops that wait
// for a key call it between kernel passes.
// limit_ms, when not negative, ends the wait after that many milliseconds at the latest.
void kernel_idle(int limit_ms = -1);
// The kernel pass that output runs before and after each send: left out while nothing it acts on
// has changed since the latest pass, which took no input and left none waiting (every sixteenth
// is run all the same, so the line is still looked at about once a millisecond). True when it
// was left out; after_left_out: the pass before the send was, so only the send ran since.
bool kernel_output_pass(bool after_left_out = false);
// Runs while a send waits for a caller who takes no bytes: a kernel pass, so the sysop's keys,
// the caller's minutes, inactivity and the hang-up signals are served meanwhile and may end the
// door. Returns false inside a pass (whose own output then goes out without waiting).
bool kernel_send_wait();
// The sysop's DOS shell, run from the kernel pass on key_dosshell.
void sysop_shell();

// Serial driver calls in remote mode (fossil.cpp): each fills regs and calls the platform driver.
uint16_t fossil_init();
void fossil_set_speed(uint8_t code);
void fossil_send(const uint8_t* bytes, int size);
uint16_t fossil_status();
uint8_t fossil_receive();
void fossil_purge();
void fossil_drop_dtr();
void fossil_release();

// Tests: the control block, default_path and the kit's state back to their values at process
// start.
void reset_for_tests();

}  // namespace kit
