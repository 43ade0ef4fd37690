// What the benchmark programs share: a temporary node directory with its drop file, zm3.cfg and a
// generated file list, the real door started on a socket pair (or a pseudo-terminal console for a
// local log-on), a caller that reads the line and waits for texts, and one table row per result.
//
// Rows are printed as tab-separated fields: benchmark, case, value, target. tools/bench.sh turns
// them into a table. The library bench_support.cpp holds the code; every benchmark links it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "socket_line.h"
#include "spawn.h"
#include "temp_dir.h"
#include "test_node.h"
#include "waits.h"

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One result: what was measured, its target, and whether this run met it.
void row(const std::string& benchmark, const std::string& what, const std::string& value,
         const std::string& target, bool met);

// A run that did not get as far as a result ("failed: ..."): it missed whatever its target was.
void row(const std::string& benchmark, const std::string& what, const std::string& value,
         const std::string& target);

// The processors this program may run on (taskset's choice), in order.
std::vector<int> allowed_cpus();

// This program runs on one processor while the object lives (and what it starts meanwhile
// inherits that); the processors allowed before come back after. A negative cpu changes nothing.
class PinnedTo {
  public:
    explicit PinnedTo(int cpu);
    ~PinnedTo();
    PinnedTo(const PinnedTo&) = delete;
    PinnedTo& operator=(const PinnedTo&) = delete;

  private:
    cpu_set_t saved_;
    bool pinned_ = false;
};

using test_core::use_socket_line;

std::string fmt(const char* format, double v);

std::string with_commas(long n);

double median(std::vector<double> v);

double percentile(std::vector<double> v, double p);

// The door program: ZM_BIN in the environment, else the one built with the benchmarks.
std::string zm_binary();

// A node directory under the system's temporary directory, removed with everything in it.
class Node {
  public:
    Node() : made_("zm-bench"), dir_(made_.path().string()) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    bool ok() const { return static_cast<bool>(made_); }
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // A 52-line DOOR.SYS with a day's minutes left: remote on COM1 at 38400 with ANSI, or a local
    // log-on (COM0:).
    void write_door_sys(bool remote) const;

    // zm3.cfg with `boards` boards (at most 74), every one with the list `list`.
    void write_config(const std::string& list, int boards = 1) const;

    // zm3.cfg with a board for each list (at most 74).
    void write_config(const std::vector<std::string>& lists) const;

  private:
    test_core::TempDir made_;
    std::string dir_;
};

// The string the scans look for: never in the generated text unless planted.
inline constexpr const char* kPlanted = "ZELKOMARVA";
inline constexpr const char* kAbsent = "QXJZWV";
// Two more the lists never hold: common first and last letters, and a common three-letter word.
inline constexpr const char* kAbsentCommonEnds = "TETRIS";
inline constexpr const char* kAbsentWord = "THE";

// A FILES.BBS-style list of `lines` lines: entries "NAME.EXT  size  date  description" with
// continuation lines indented by 31 spaces; no line holds kAbsent, kAbsentCommonEnds or
// kAbsentWord. About `match_per_mille` of every 1000 lines are
// entries that carry the planted word; another seed gives another list of the same shape.
// Returns the number of lines that carry it.
long write_file_list(const std::string& path, long lines, int match_per_mille, unsigned seed = 12345);

// The door running on a socket pair: the caller's end is `fd`. A local log-on gets a
// pseudo-terminal as its console instead; its master is drained into `console_out`.
class Door {
  public:
    struct Options {
        bool remote = true;
        int socket_type = SOCK_STREAM;
        std::vector<std::string> prefix;  // a program that runs the door (a profiler, say)
        int cpu = -1;                     // the one processor the door runs on, or any allowed
    };

    Door(const Node& node, Options opt);

    ~Door();
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    bool ok() const { return pid_ > 0 && fd_ >= 0; }
    pid_t pid() const { return pid_; }

    // Sends bytes as the caller.
    bool send(const std::string& bytes);

    // Reads whatever is waiting, blocking up to timeout_ms for the first byte. False at the end
    // of the line or on time-out. Each read is one record on a packet socket.
    bool read_some(int timeout_ms);

    // Waits until `text` appears in what the caller received at or after `from`; returns the
    // position just after it. Only the bytes that arrived since the last look are searched.
    std::optional<size_t> wait_for(const std::string& text, size_t from, int timeout_ms = 60000);

    // The same on the local console's pseudo-terminal.
    bool wait_for_console(const std::string& text, int timeout_ms = 30000);

    // Reads until nothing has arrived for quiet_ms.
    void drain(int quiet_ms);

    bool alive();

    // Waits for the door to end; its exit status and resource use are kept.
    bool wait_exit(int timeout_ms);

    void terminate();

    // Processor time used by the running door, in milliseconds: the scheduler's nanosecond count
    // when the kernel keeps one, else user and system time (in clock ticks) from its stat.
    double cpu_ms() const;

    const rusage& usage() const { return usage_; }
    int status() const { return status_; }

    std::string out;          // every byte the caller received
    std::string console_out;  // the local console's terminal output (local log-on)
    long records = 0;         // reads that returned data (write calls on a packet socket)

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int pty_master_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    rusage usage_{};
    Clock::time_point start_;
};

// Texts of the door's screens the benchmarks wait for.
inline constexpr const char* kMenuReady = "[ENTER]=CHOICE ";
inline constexpr const char* kSearchPrompt = " ENTER SEARCH STRING:";
inline constexpr const char* kNoMatch = "  NO MATCH FOUND ";
inline constexpr const char* kCompleted = " SEARCH COMPLETED ";
inline constexpr const char* kAnyKey = "* Press any key to continue ";
inline constexpr const char* kPagePrompt = " ================ PRESS Q TO QUIT OR ANY OTHER KEY TO CONTINUE";

// Waits for the main screen: the quick-reference line, then the highlighted START after it.
std::optional<size_t> wait_for_menu(Door& door);

// One search from the menu: S, the string, ENTER. Answers every page prompt with a space and
// returns the milliseconds from ENTER to the end-of-list text (no-match text or completion),
// or nothing on time-out. Leaves the door at the end-of-list key prompt; *pages counts prompts.
std::optional<double> timed_search(Door& door, const std::string& needle, bool expect_matches,
                                   int* pages = nullptr, int timeout_ms = 600000);

// Back from the end-of-list prompt to the menu (Q ends the search), START highlighted again.
bool back_to_menu(Door& door);

// Runs a program and returns its standard output, with the wall time in *ms and its exit
// status in *status; on processor `cpu` alone when it is not negative.
std::string run_capture(const std::vector<std::string>& argv, double* ms, int* status = nullptr,
                        int cpu = -1);

// A plain loop of 128 KiB reads over the whole file, the least a scan of it through read(2)
// costs: milliseconds, or a negative number when the file cannot be read.
double read_loop_ms(const std::string& path);

}  // namespace bench
