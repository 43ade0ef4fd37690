// Kit globals shared by several of the kit's files, and the kit's internal operations.
// All of them are defined in kit_globals.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "kit/od_control.h"
#include "platform/clock.h"
#include "platform/conio.h"

namespace dropfile {
struct SavedLines;
}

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

// Start-up.
extern int8_t inited;                  // 1 once od_init has begun
extern char ipath[60];                 // drop-file directory in use, fixed at start-up
extern int16_t is_sysop;               // chain.txt line 12, read and written back
extern int16_t is_cosys;               // chain.txt line 13
extern dropfile::SavedLines storestr;  // the drop file's lines as read, for the rewrite
extern uint8_t exitinfo[476];          // the EXITINFO.BBS record as read
extern uint8_t ext_exitinfo[1017];     // its extended part as read
extern uint32_t line_speed;            // the caller's speed as the drop file gave it, also above 65535
extern int8_t console_opened;          // the local console has been opened

// Register block of the serial-driver calls: ah the function, al / bx / dx its arguments,
// ax the answer.
struct fossil_regs {
    uint8_t ah, al;
    uint16_t ax, bx, dx;
};
extern fossil_regs regs;

// Output.
extern uint8_t cur_attrib;  // attribute cache; 255 = nothing cached
extern int8_t yet;          // the colour sequence being built already holds a parameter
// Appends one parameter to the ANSI colour sequence being built in sequence (kSequenceCapacity
// bytes, see sequences.h): "ESC[" and the value first, ";" and the value after.
void add_to_sequence(char* sequence, int8_t value);

// Status line.
extern conio::text_info user_text;  // console state saved by store_cursor
extern int8_t help_line;            // the help line stands in place of the status line
extern int8_t last_status;          // od_status_on as the previous kernel pass saw it
extern uint32_t last_statup;        // tick count of the last field refresh

// Kernel.
extern int8_t kernal_active;         // re-entrancy guard, 1 while a pass runs
extern uint32_t last_activity;       // tick count of the last key from either side
extern int8_t warned;                // the inactivity warning was shown for this idle stretch
extern uint32_t last_minute;         // tick count of the last decrement of the caller's minutes
extern int8_t in_chat;               // chat runs
extern int8_t pass_took_input;       // the latest pass took a local key or a caller's character
extern uint8_t screen_buffer[4000];  // the whole local screen, kept during the sysop's shell

// Input: each slot holds a character (0 to 255) or the code of a caller's cursor key.
extern uint16_t input_buffer[64];
extern int b_head;
extern int b_tail;
extern int8_t sysop_key;  // 1: the latest stored input came from the local keyboard
namespace kit_input {
class CallerKeys;
}
extern kit_input::CallerKeys caller_keys;  // the caller's ESC sequences, held between passes

// Chat.
extern int8_t chatted;      // a sysop chat has run (a page in progress watches it)
extern int8_t sysop_color;  // sysop_key as of chat's last colour change

// Drop files (dropfile.cpp, exitinfo.cpp).
void read_dropfile();  // finds and reads the text drop file and EXITINFO.BBS; may end the process
// The steps of read_dropfile, none of which shows anything or ends the process: ipath chosen
// (false when DOOR_DROP_DIR is set but too long to be used), then the text drop file found in it
// and read into od_control (its Linux path in *path when path is not null).
bool choose_drop_directory();
enum class DropfileFound { Read, Missing, Invalid };
DropfileFound find_dropfile(std::string* path);
// What start-up shows for each (on the local screen only).
inline constexpr char kDropDirTooLong[] = "DOOR_DROP_DIR is longer than 59 characters; not used\n";
inline constexpr char kDropfileMissing[] =
    "Critical Error [Brevannic]: Door caller information file missing.\n";
inline constexpr char kDropfileInvalid[] =
    "Critical Error [Brevannic]: Invalid door caller information file\n";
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

// Shutdown (shutdown.cpp): od_exit's work, with why the call ends for the trace.
[[noreturn]] void end_call(int errorlevel, char hangup, const char* reason);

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
// due, at most one tick; returns at once when a local key is already waiting. Loops that wait
// for a key call it between kernel passes.
void kernel_idle();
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

// Tests: every global back to its value at process start.
void kit_reset_for_tests();
