// What the benchmark programs share: a temporary node directory with its drop file, zm3.cfg and a
// generated file list, the real door started on a socket pair (or a pseudo-terminal console for a
// local log-on), a caller that reads the line and waits for texts, and one table row per result.
//
// Rows are printed as tab-separated fields: benchmark, case, value, target. tools/bench.sh turns
// them into a table.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
inline void row(const std::string& benchmark, const std::string& what, const std::string& value,
                const std::string& target, bool met) {
    std::printf("%s\t%s\t%s\t%s\t%s\n", benchmark.c_str(), what.c_str(), value.c_str(), target.c_str(),
                met ? "met" : "missed");
    std::fflush(stdout);
}

// A run that did not get as far as a result ("failed: ..."): it missed whatever its target was.
inline void row(const std::string& benchmark, const std::string& what, const std::string& value,
                const std::string& target) {
    row(benchmark, what, value, target.empty() ? "a result" : target, false);
}

// The processors this program may run on (taskset's choice), in order.
inline std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

// This program runs on one processor while the object lives (and what it starts meanwhile
// inherits that); the processors allowed before come back after. A negative cpu changes nothing.
class PinnedTo {
  public:
    explicit PinnedTo(int cpu) {
        CPU_ZERO(&saved_);
        if (cpu < 0 || ::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~PinnedTo() {
        if (pinned_) ::sched_setaffinity(0, sizeof saved_, &saved_);
    }
    PinnedTo(const PinnedTo&) = delete;
    PinnedTo& operator=(const PinnedTo&) = delete;

  private:
    cpu_set_t saved_;
    bool pinned_ = false;
};

using test_core::use_socket_line;

inline std::string fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

inline std::string with_commas(long n) {
    const std::string digits = std::to_string(n);
    std::string s;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') s += ',';
        s += digits[i];
    }
    return s;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(v.size())));
    return v[i];
}

// The door program: ZM_BIN in the environment, else the one built with the benchmarks.
inline std::string zm_binary() {
    const char* env = std::getenv("ZM_BIN");
    return env && *env ? env : ZM_BINARY;
}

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
    void write_door_sys(bool remote) const {
        std::ofstream out(path("DOOR.SYS"), std::ios::binary);
        out << test_core::crlf_lines(test_core::door_sys_52("1440", remote));
    }

    // zm3.cfg with `boards` boards (at most 74), every one with the list `list`.
    void write_config(const std::string& list, int boards = 1) const {
        write_config(std::vector<std::string>(static_cast<size_t>(boards), list));
    }

    // zm3.cfg with a board for each list (at most 74).
    void write_config(const std::vector<std::string>& lists) const {
        std::vector<test_core::Board> boards;
        for (size_t b = 1; b <= lists.size(); ++b) {
            std::string name = "Bench Board";
            if (lists.size() > 1) name += ' ' + std::to_string(b);
            boards.push_back({name, "555-0100", "Testville, TS", lists[b - 1]});
        }
        std::ofstream out(path("zm3.cfg"), std::ios::binary);
        out << test_core::zm3_cfg(boards);
    }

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
inline long write_file_list(const std::string& path, long lines, int match_per_mille, unsigned seed = 12345) {
    static const char* words[] = {"utility", "archive", "door",   "game",  "BBS",   "modem",    "terminal",
                                  "editor",  "version", "update", "files", "ansi",  "graphics", "menu",
                                  "fossil",  "driver",  "shell",  "text",  "list",  "sysop",    "network",
                                  "mail",    "reader",  "tosser", "fixes", "small", "fast",     "new"};
    static const char* exts[] = {"ZIP", "ARC", "LZH", "ARJ", "TXT", "EXE", "COM", "DOC"};
    std::mt19937 rng(seed);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    std::vector<char> buf(1 << 20);
    std::setvbuf(f, buf.data(), _IOFBF, buf.size());
    long planted = 0;
    for (long i = 0; i < lines; ++i) {
        std::string line;
        const bool entry = rng() % 3 != 0;
        const bool plant = static_cast<int>(rng() % 1000) < match_per_mille;
        if (entry || plant) {
            // Random names, drawn again in the rare case one holds a string that is never to be
            // found (the words never do).
            std::string name;
            do {
                name.assign(3 + rng() % 6, ' ');
                for (char& c : name) c = static_cast<char>('A' + rng() % 26);
            } while (name.find(kAbsent) != std::string::npos ||
                     name.find(kAbsentCommonEnds) != std::string::npos ||
                     name.find(kAbsentWord) != std::string::npos);
            char head[64];
            std::snprintf(head, sizeof head, "%-12s %7u  %02u-%02u-9%u  ",
                          (name + "." + exts[rng() % 8]).c_str(),
                          static_cast<unsigned>(1000 + rng() % 900000), static_cast<unsigned>(1 + rng() % 12),
                          static_cast<unsigned>(1 + rng() % 28), static_cast<unsigned>(rng() % 10));
            line = head;
        } else {
            line.assign(31, ' ');
            line += "| ";
        }
        if (plant) {
            line += kPlanted;
            line += ' ';
            ++planted;
        }
        while (line.size() < 66) {
            line += words[rng() % (sizeof words / sizeof *words)];
            line += ' ';
        }
        line.resize(std::min<size_t>(line.size(), 78));
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
    return planted;
}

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

    Door(const Node& node, Options opt) {
        int sv[2] = {-1, -1};
        if (::socketpair(AF_UNIX, opt.socket_type | SOCK_CLOEXEC, 0, sv) != 0) return;
        std::string console = "none";
        int pty_slave = -1;
        if (!opt.remote) {
            char name[128];
            if (::openpty(&pty_master_, &pty_slave, name, nullptr, nullptr) != 0) return;
            ::fcntl(pty_master_, F_SETFD, FD_CLOEXEC);
            console = name;
        }
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        test_core::ChildSpec child;
        child.argv = opt.prefix;
        child.argv.push_back(zm_binary());
        child.search_path = true;
        child.env = test_core::environment_with(
            {{"DOOR_LINE", "fd:3"}, {"DOOR_CONSOLE", console}, {"DOOR_DROP_DIR", node.dir()}});
        child.dir = node.dir();
        child.in = null;
        child.out = null;
        child.err = std::getenv("ZM_BENCH_STDERR") ? -1 : null;
        child.line = sv[1];
        child.line_fd = 3;
        start_ = Clock::now();
        {
            const PinnedTo pin(opt.cpu);
            pid_ = test_core::spawn(child);
        }
        ::close(null);
        ::close(sv[1]);
        if (pty_slave >= 0) ::close(pty_slave);
        fd_ = sv[0];
    }

    ~Door() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
        if (pty_master_ >= 0) ::close(pty_master_);
    }
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    bool ok() const { return pid_ > 0 && fd_ >= 0; }
    pid_t pid() const { return pid_; }

    // Sends bytes as the caller.
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Reads whatever is waiting, blocking up to timeout_ms for the first byte. False at the end
    // of the line or on time-out. Each read is one record on a packet socket.
    bool read_some(int timeout_ms) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {pty_master_, POLLIN, 0}};
        const int n = ::poll(p, pty_master_ >= 0 ? 2 : 1, timeout_ms);
        if (n <= 0) return false;
        if (pty_master_ >= 0 && (p[1].revents & POLLIN)) {
            char buf[65536];
            const ssize_t got = ::read(pty_master_, buf, sizeof buf);
            if (got > 0) console_out.append(buf, static_cast<size_t>(got));
        }
        if (p[0].revents & (POLLIN | POLLHUP)) {
            char buf[65536];
            const ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
            if (got <= 0) return false;
            out.append(buf, static_cast<size_t>(got));
            ++records;
        }
        return true;
    }

    // Waits until `text` appears in what the caller received at or after `from`; returns the
    // position just after it. Only the bytes that arrived since the last look are searched.
    std::optional<size_t> wait_for(const std::string& text, size_t from, int timeout_ms = 60000) {
        const test_core::Deadline deadline{std::chrono::milliseconds(timeout_ms)};
        size_t look = from;
        for (;;) {
            if (const auto end = test_core::find_new(out, text, &look)) return end;
            if (deadline.passed()) return std::nullopt;
            if (!read_some(deadline.ms_left()) && !alive()) return std::nullopt;
        }
    }

    // The same on the local console's pseudo-terminal.
    bool wait_for_console(const std::string& text, int timeout_ms = 30000) {
        const test_core::Deadline deadline{std::chrono::milliseconds(timeout_ms)};
        size_t look = 0;
        while (!test_core::find_new(console_out, text, &look)) {
            if (deadline.passed()) return false;
            read_some(deadline.ms_left());
        }
        return true;
    }

    // Reads until nothing has arrived for quiet_ms.
    void drain(int quiet_ms) {
        while (read_some(quiet_ms)) {
        }
    }

    bool alive() {
        if (reaped_) return false;
        int status;
        rusage ru{};
        const pid_t r = ::wait4(pid_, &status, WNOHANG, &ru);
        if (r == pid_) {
            reaped_ = true;
            status_ = status;
            usage_ = ru;
            return false;
        }
        return true;
    }

    // Waits for the door to end; its exit status and resource use are kept.
    bool wait_exit(int timeout_ms) {
        const test_core::Deadline deadline{std::chrono::milliseconds(timeout_ms)};
        while (alive()) {
            if (deadline.passed()) return false;
            if (!read_some(50)) {
                pollfd none{-1, 0, 0};
                ::poll(&none, 0, 5);
            }
        }
        return true;
    }

    void terminate() {
        if (pid_ > 0 && !reaped_) ::kill(pid_, SIGTERM);
        wait_exit(5000);
    }

    // Processor time used by the running door, in milliseconds: the scheduler's nanosecond count
    // when the kernel keeps one, else user and system time (in clock ticks) from its stat.
    double cpu_ms() const {
        const std::string proc = "/proc/" + std::to_string(pid_);
        std::ifstream schedstat(proc + "/schedstat");
        double ns = -1;
        if (schedstat >> ns) return ns / 1e6;
        std::ifstream stat(proc + "/stat");
        std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = s.rfind(')');
        if (close == std::string::npos) return -1;
        std::vector<std::string> fields;
        size_t pos = close + 2;
        while (pos < s.size()) {
            const size_t sp = s.find(' ', pos);
            fields.push_back(s.substr(pos, sp - pos));
            if (sp == std::string::npos) break;
            pos = sp + 1;
        }
        if (fields.size() < 13) return -1;
        const double ticks = std::stod(fields[11]) + std::stod(fields[12]);  // utime, stime
        return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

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
inline std::optional<size_t> wait_for_menu(Door& door) {
    const auto ref = door.wait_for(kMenuReady, 0);
    if (!ref) return std::nullopt;
    return door.wait_for(" START ", *ref);
}

// One search from the menu: S, the string, ENTER. Answers every page prompt with a space and
// returns the milliseconds from ENTER to the end-of-list text (no-match text or completion),
// or nothing on time-out. Leaves the door at the end-of-list key prompt; *pages counts prompts.
inline std::optional<double> timed_search(Door& door, const std::string& needle, bool expect_matches,
                                          int* pages = nullptr, int timeout_ms = 600000) {
    size_t from = door.out.size();
    if (!door.send("S")) return std::nullopt;
    const auto prompt = door.wait_for(kSearchPrompt, from, 10000);
    if (!prompt) return std::nullopt;
    if (!door.send(needle)) return std::nullopt;
    // The echo shows the string has been taken before ENTER is timed.
    const auto echoed = door.wait_for(needle, *prompt, 10000);
    if (!echoed) return std::nullopt;
    from = door.out.size();
    const auto start = Clock::now();
    if (!door.send("\r")) return std::nullopt;
    const std::string end_text = expect_matches ? kCompleted : kNoMatch;
    const std::string page = kPagePrompt;
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);
    size_t look = from;  // everything before this has been searched for both texts
    int seen_pages = 0;
    for (;;) {
        // Answer the page prompts that arrived, then look for the end of the list.
        size_t p;
        while ((p = door.out.find(page, look)) != std::string::npos) {
            look = p + page.size();
            ++seen_pages;
            if (!door.send(" ")) return std::nullopt;
        }
        if (door.out.find(end_text, look) != std::string::npos) break;
        const size_t keep = std::max(page.size(), end_text.size());
        if (door.out.size() >= keep) look = std::max(look, door.out.size() - keep + 1);
        if (Clock::now() > deadline) return std::nullopt;
        if (!door.read_some(1000) && !door.alive()) return std::nullopt;
    }
    const double elapsed = ms_since(start);
    if (pages) *pages = seen_pages;
    door.wait_for(kAnyKey, from, 10000);
    return elapsed;
}

// Back from the end-of-list prompt to the menu (Q ends the search), START highlighted again.
inline bool back_to_menu(Door& door) {
    const size_t from = door.out.size();
    if (!door.send("Q")) return false;
    return door.wait_for(" START ", from, 10000).has_value();
}

// Runs a program and returns its standard output, with the wall time in *ms and its exit
// status in *status; on processor `cpu` alone when it is not negative.
inline std::string run_capture(const std::vector<std::string>& argv, double* ms, int* status = nullptr,
                               int cpu = -1) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return {};
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    test_core::ChildSpec child;
    child.argv = argv;
    child.search_path = true;
    child.env = test_core::environment_with({});
    child.out = p[1];
    child.err = null;
    const auto start = Clock::now();
    pid_t pid;
    {
        const PinnedTo pin(cpu);
        pid = test_core::spawn(child);
    }
    ::close(null);
    ::close(p[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(p[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(p[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    *ms = ms_since(start);
    if (status) *status = st;
    return out;
}

// A plain loop of 128 KiB reads over the whole file, the least a scan of it through read(2)
// costs: milliseconds, or a negative number when the file cannot be read.
inline double read_loop_ms(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<char> block(1 << 17);
    const auto start = Clock::now();
    ssize_t n;
    while ((n = ::read(fd, block.data(), block.size())) > 0) {
    }
    const double ms = ms_since(start);
    ::close(fd);
    return n < 0 ? -1 : ms;
}

}  // namespace bench
