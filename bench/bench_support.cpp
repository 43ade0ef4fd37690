// The benchmarks' shared library: node directories, the door started and read, file lists, rows.
#include "bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "spawn.h"
#include "test_node.h"
#include "waits.h"

namespace bench {

// Adds a fifth field, met or missed, after the benchmark, case, value and target. Nothing is
// escaped, so none of the strings may hold a tab or a line break.
void row(const std::string& benchmark, const std::string& what, const std::string& value,
         const std::string& target, bool met) {
    std::printf("%s\t%s\t%s\t%s\t%s\n", benchmark.c_str(), what.c_str(), value.c_str(), target.c_str(),
                met ? "met" : "missed");
    // Stdout into a pipe is buffered in blocks; the flush lets a row through as soon as it is
    // measured, and keeps it if a later case crashes.
    std::fflush(stdout);
}

void row(const std::string& benchmark, const std::string& what, const std::string& value,
         const std::string& target) {
    // An empty target still has to fill its column, so it is printed as "a result".
    row(benchmark, what, value, target.empty() ? "a result" : target, false);
}

// Empty when the mask cannot be read; the callers in the scan then pass -1 on, which leaves
// pinning off.
std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

// pinned_ becomes true only when the old mask was read and the new one set, so the destructor
// never restores a mask that was not saved. Objects nest: one made while another lives saves the
// outer one's processor and returns to it.
PinnedTo::PinnedTo(int cpu) {
    CPU_ZERO(&saved_);
    if (cpu < 0 || ::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

PinnedTo::~PinnedTo() {
    if (pinned_) ::sched_setaffinity(0, sizeof saved_, &saved_);
}

// The format must hold exactly one conversion, for a double; text beyond 63 characters is cut off.
std::string fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string with_commas(long n) {
    const std::string digits = std::to_string(n);
    std::string s;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: 1234567 gets them at i = 1 (6 left) and i = 4 (3 left). The test for the sign
        // keeps -123456 from becoming -,123,456.
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') s += ',';
        s += digits[i];
    }
    return s;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: 1, 2, 3, 4 gives v[2] = 3.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // With 7 values, 50 gives index 3 and 100 gives 7, which the bound brings back to 6, the
    // largest value.
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(v.size())));
    return v[i];
}

// A ZM_BIN that is set but empty counts as not set.
std::string zm_binary() {
    const char* env = std::getenv("ZM_BIN");
    return env && *env ? env : ZM_BINARY;
}

void Node::write_door_sys(bool remote) const {
    std::ofstream out(path("DOOR.SYS"), std::ios::binary);
    out << test_core::crlf_lines(test_core::door_sys_52("1440", remote));
}

void Node::write_config(const std::string& list, int boards) const {
    write_config(std::vector<std::string>(static_cast<size_t>(boards), list));
}

void Node::write_config(const std::vector<std::string>& lists) const {
    std::vector<test_core::Board> boards;
    for (size_t b = 1; b <= lists.size(); ++b) {
        std::string name = "Bench Board";
        // Boards are numbered from 1, and only when there are several; a single one keeps the
        // plain name.
        if (lists.size() > 1) name += ' ' + std::to_string(b);
        boards.push_back({name, "555-0100", "Testville, TS", lists[b - 1]});
    }
    std::ofstream out(path("zm3.cfg"), std::ios::binary);
    out << test_core::zm3_cfg(boards);
}

// Every choice comes from one seeded generator, so the same arguments give the same list on each
// run of a build. One more or one fewer draw anywhere changes all the text after it. Returns -1
// when the file cannot be opened.
long write_file_list(const std::string& path, long lines, int match_per_mille, unsigned seed) {
    static const char* words[] = {"utility", "archive", "door",   "game",  "BBS",   "modem",    "terminal",
                                  "editor",  "version", "update", "files", "ansi",  "graphics", "menu",
                                  "fossil",  "driver",  "shell",  "text",  "list",  "sysop",    "network",
                                  "mail",    "reader",  "tosser", "fixes", "small", "fast",     "new"};
    static const char* exts[] = {"ZIP", "ARC", "LZH", "ARJ", "TXT", "EXE", "COM", "DOC"};
    std::mt19937 rng(seed);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    std::vector<char> buf(1 << 20);
    // Must come before the first write, and buf must live until fclose, which still writes from
    // it.
    std::setvbuf(f, buf.data(), _IOFBF, buf.size());
    long planted = 0;
    for (long i = 0; i < lines; ++i) {
        std::string line;
        const bool entry = rng() % 3 != 0;
        // With 10 per mille the draws 0 to 9 of 0 to 999 plant the string, about 1%; with 0 none
        // does. A planted line is always an entry, even where the draw above chose a continuation.
        const bool plant = static_cast<int>(rng() % 1000) < match_per_mille;
        if (entry || plant) {
            // Random names, drawn again in the rare case one holds a string that is never to be
            // found (the words never do).
            std::string name;
            do {
                // Names have 3 to 8 letters, too few for the ten of kPlanted, so that one needs no
                // check here.
                name.assign(3 + rng() % 6, ' ');
                for (char& c : name) c = static_cast<char>('A' + rng() % 26);
            } while (name.find(kAbsent) != std::string::npos ||
                     name.find(kAbsentCommonEnds) != std::string::npos ||
                     name.find(kAbsentWord) != std::string::npos);
            char head[64];
            // Name, dot and extension take at most 12 characters, so the columns line up and the
            // head is always 32 long.
            std::snprintf(head, sizeof head, "%-12s %7u  %02u-%02u-9%u  ",
                          (name + "." + exts[rng() % 8]).c_str(),
                          static_cast<unsigned>(1000 + rng() % 900000), static_cast<unsigned>(1 + rng() % 12),
                          static_cast<unsigned>(1 + rng() % 28), static_cast<unsigned>(rng() % 10));
            line = head;
        } else {
            line.assign(31, ' ');
            line += "| ";
        }
        // The planted string ends at column 42, well before the cut at 78, so every line counted
        // in planted really holds it.
        if (plant) {
            line += kPlanted;
            line += ' ';
            ++planted;
        }
        // Stops at the first word that reaches 66: from 65, an eight-letter word and its space
        // make 74.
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

// Each early return leaves pid_ and fd_ at -1, which ok() reports; callers check it before using
// the door.
Door::Door(const Node& node, Options opt) {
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
    test_core::ChildOptions child;
    child.argv = opt.prefix;
    // The prefix program comes first and receives the door's path as its last argument.
    child.argv.push_back(zm_binary());
    child.search_path = true;
    // The 3 in DOOR_LINE must agree with line_fd below, the descriptor on which the child gets its
    // end of the pair.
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
        // The block ends right after the spawn: the child keeps the mask it inherited, while the
        // caller returns to its own processor.
        const PinnedTo pin(opt.cpu);
        pid_ = test_core::spawn(child);
    }
    ::close(null);
    ::close(sv[1]);
    // No copy of the door's ends may stay open here, or the caller would not see the end of the
    // line when the door exits.
    if (pty_slave >= 0) ::close(pty_slave);
    fd_ = sv[0];
}

Door::~Door() {
    // A reaped pid may already belong to another process, so it is not signalled again.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
    if (pty_master_ >= 0) ::close(pty_master_);
}

bool Door::send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a line closed by the door into a false result instead of a SIGPIPE that
    // would end the benchmark. A partial send is a failure too.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool Door::read_some(int timeout_ms) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {pty_master_, POLLIN, 0}};
    // Without a console the count of 1 leaves the second entry out of the poll.
    const int n = ::poll(p, pty_master_ >= 0 ? 2 : 1, timeout_ms);
    if (n <= 0) return false;
    if (pty_master_ >= 0 && (p[1].revents & POLLIN)) {
        char buf[65536];
        const ssize_t got = ::read(pty_master_, buf, sizeof buf);
        if (got > 0) console_out.append(buf, static_cast<size_t>(got));
    }
    // A hang-up is read as well: recv first hands over bytes still waiting, then returns 0, which
    // becomes false. Console output alone also gives true, so callers must look at the text and
    // not at the result.
    if (p[0].revents & (POLLIN | POLLHUP)) {
        char buf[65536];
        const ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
        if (got <= 0) return false;
        out.append(buf, static_cast<size_t>(got));
        ++records;
    }
    return true;
}

std::optional<size_t> Door::wait_for(const std::string& text, size_t from, int timeout_ms) {
    const test_core::Deadline deadline{std::chrono::milliseconds(timeout_ms)};
    size_t look = from;
    for (;;) {
        if (const auto end = test_core::find_new(out, text, &look)) return end;
        if (deadline.passed()) return std::nullopt;
        // False from read_some can be a mere time-out, so only a door that has also exited ends
        // the wait early. Its last output is still searched, since read_some stays true while
        // bytes remain.
        if (!read_some(deadline.ms_left()) && !alive()) return std::nullopt;
    }
}

bool Door::wait_for_console(const std::string& text, int timeout_ms) {
    const test_core::Deadline deadline{std::chrono::milliseconds(timeout_ms)};
    // Starts at the beginning of the console's output, so a text shown earlier is found at once.
    size_t look = 0;
    while (!test_core::find_new(console_out, text, &look)) {
        if (deadline.passed()) return false;
        read_some(deadline.ms_left());
    }
    return true;
}

void Door::drain(int quiet_ms) {
    // Each read starts the quiet time anew; a door that keeps writing keeps this loop going.
    while (read_some(quiet_ms)) {
    }
}

bool Door::alive() {
    if (reaped_) return false;
    int status;
    rusage ru{};
    // Does not block, and collects the exit status and resource use in the same call that reaps
    // the child. That works only once, hence reaped_.
    const pid_t r = ::wait4(pid_, &status, WNOHANG, &ru);
    if (r == pid_) {
        reaped_ = true;
        status_ = status;
        usage_ = ru;
        return false;
    }
    return true;
}

bool Door::wait_exit(int timeout_ms) {
    const test_core::Deadline deadline{std::chrono::milliseconds(timeout_ms)};
    while (alive()) {
        if (deadline.passed()) return false;
        // Reading goes on while waiting, since a door blocked on a full socket could not exit.
        // Once the line is closed read_some fails at once, and the 5 ms pause keeps the loop from
        // spinning.
        if (!read_some(50)) {
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 5);
        }
    }
    return true;
}

void Door::terminate() {
    if (pid_ > 0 && !reaped_) ::kill(pid_, SIGTERM);
    // A door still running after five seconds is left to the destructor's SIGKILL.
    wait_exit(5000);
}

double Door::cpu_ms() const {
    const std::string proc = "/proc/" + std::to_string(pid_);
    std::ifstream schedstat(proc + "/schedstat");
    double ns = -1;
    // The first number is the time spent on the processor in nanoseconds.
    if (schedstat >> ns) return ns / 1e6;
    std::ifstream stat(proc + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last closing one. fields[0] is then the third field of stat, and
    // the 14th and 15th, the times, are fields[11] and fields[12].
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
    // At 100 ticks a second, 7 ticks are 70 ms.
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::optional<size_t> wait_for_menu(Door& door) {
    // Searches from the first byte received, so it suits a door just started; later returns to the
    // menu go through back_to_menu.
    const auto ref = door.wait_for(kMenuReady, 0);
    if (!ref) return std::nullopt;
    return door.wait_for(" START ", *ref);
}

std::optional<double> timed_search(Door& door, const std::string& needle, bool expect_matches, int* pages,
                                   int timeout_ms) {
    // Taken before the key is sent, so that the prompt of an earlier search, still in out, is not
    // taken for this one.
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
    // Only the chosen text ends the search; if the door shows just the other one, the call runs
    // into its time-out.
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
        // A text can arrive split over two reads, so the last keep - 1 bytes are searched again.
        // If the longer text had 60 bytes and 1000 had arrived, look would move to 941. The max
        // keeps it from going back into a prompt already answered.
        if (door.out.size() >= keep) look = std::max(look, door.out.size() - keep + 1);
        if (Clock::now() > deadline) return std::nullopt;
        if (!door.read_some(1000) && !door.alive()) return std::nullopt;
    }
    // Taken before the wait for the key prompt, which is there only so that the next key finds the
    // door ready for it.
    const double elapsed = ms_since(start);
    if (pages) *pages = seen_pages;
    door.wait_for(kAnyKey, from, 10000);
    return elapsed;
}

bool back_to_menu(Door& door) {
    const size_t from = door.out.size();
    if (!door.send("Q")) return false;
    return door.wait_for(" START ", from, 10000).has_value();
}

// The time runs from before the spawn until the program has been reaped, so its start and exit
// count. *status is the raw wait status, to be read with WIFEXITED and WEXITSTATUS.
std::string run_capture(const std::vector<std::string>& argv, double* ms, int* status, int cpu) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return {};
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    test_core::ChildOptions child;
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
    // The parent's write end is closed by now, or read would never report the end. Reading comes
    // before waitpid, because a program with more output than the pipe holds would otherwise block
    // and never exit.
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

double read_loop_ms(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Into a block at the start of a cache line, as the first read of a file lands: the kernel's
    // copy is up to a fifth slower into one elsewhere, so the least a read costs.
    constexpr std::size_t kBlock = 1 << 17, kLine = 64;
    // Aligning moves the start by at most 63 bytes, so the extra 64 leave room for the whole
    // block.
    std::vector<char> space(kBlock + kLine);
    void* at = space.data();
    std::size_t room = space.size();
    char* block = static_cast<char*>(std::align(kLine, kBlock, at, room));
    const auto start = Clock::now();
    ssize_t n;
    // The bytes are not looked at; only the reads are timed, without the open and the allocation.
    while ((n = ::read(fd, block, kBlock)) > 0) {
    }
    const double ms = ms_since(start);
    ::close(fd);
    // n is 0 at the end of the file; a read that failed midway gives -1 and not the time of a
    // partial pass.
    return n < 0 ? -1 : ms;
}

}  // namespace bench
