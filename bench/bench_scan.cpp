// Scan: the door searching one board's generated list of 10,000 to 10,000,000 lines, from ENTER
// after the search string to the end-of-list text on the caller's line, beside grep -ciF and
// ripgrep (rg -ciF) counting the same string's lines in the same file, and a plain loop of
// 128 KiB reads over it. Search strings: rare letters, common first and last letters and a
// common three-letter word, none of which the lists hold, and one planted in about 1% of the
// lines (pages answered as they come).
//
// Last, S pressed during a scan of the longest list, until the scan has stopped.
//
// The door, its caller and the peers are each pinned to one processor: the door and the peers to
// the second allowed one, the caller (this program) to the first. The 1% case, which waits for
// the caller's answer to every page, runs with the caller on the door's processor too. ripgrep
// and the read loop run once after each of the door's searches, so that a change in the shared
// machine's load falls on all three alike.
#include <cstring>

#include "bench_support.h"

using namespace bench;

namespace {

struct Needle {
    const char* name;
    const char* text;
    bool planted;  // the list's planted string: about 1% of the lines hold it
};

// Every list of the benchmark is searched for each of these.
constexpr Needle kNeedles[] = {
    {"rare letters, no match", kAbsent, false},
    {"common first and last letters, no match", kAbsentCommonEnds, false},
    {"common three-letter word, no match", kAbsentWord, false},
    {"1% matching", kPlanted, true},
};

// The lists at or above this many lines are long enough for the read loop's time to be the
// bound: below it the round trip of ENTER and the end text is a good part of the door's time.
constexpr long kReadBoundFrom = 10000000;
constexpr double kReadBound = 1.5;

struct Options {
    std::vector<long> sizes = {10000, 100000, 1000000, 10000000};
    const char* only = nullptr;  // one search string instead of the set
    bool no_planted = false;     // the set without the 1% case
    bool stop_only = false;      // only S during the scan
};

// Runs per case, the median taken: more for the short lists, whose times are small and noisy.
int runs_for(long lines) {
    return lines <= 100000 ? 7 : lines <= 1000000 ? 5 : 3;
}

// A peer tool's time for counting the lines that hold `needle` once; negative when the tool could
// not be run.
double peer_once(const char* tool, const std::string& needle, const std::string& list, int cpu, long* count) {
    double ms = 0;
    int status = 0;
    const std::string out = run_capture({tool, "-ciF", needle, list}, &ms, &status, cpu);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;  // 1: no line matched
    *count = out.empty() ? 0 : std::strtol(out.c_str(), nullptr, 10);
    return ms;
}

// The median of `runs` such times; negative when the tool could not be run.
double peer_ms(const char* tool, const std::string& needle, const std::string& list, int runs, int cpu,
               long* count) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = peer_once(tool, needle, list, cpu, count);
        if (ms < 0) return -1;
        times.push_back(ms);
    }
    return median(times);
}

std::string peer_text(const char* tool, double peer, double door_ms, long count, long expected) {
    if (peer < 0) return std::string("; ") + tool + " -ciF not run";
    std::string s =
        std::string("; ") + tool + " -ciF " + fmt("%.1f ms", peer) + fmt(" (door %.2fx)", door_ms / peer);
    if (expected >= 0 && count != expected)
        s += std::string(", ") + tool + " counted " + std::to_string(count);
    return s;
}

// Where the caller runs beside the door.
struct Placement {
    const char* name;
    int caller_cpu, door_cpu;
};

void scan(long lines, const Options& options) {
    const std::string size = with_commas(lines) + " lines";
    Node node;
    if (!node.ok()) return row("scan", size, "failed: no temporary directory", "");
    const std::string list = node.path("FILES.BBS");
    const long planted = write_file_list(list, lines, 10);
    node.write_door_sys(true);
    node.write_config(list);

    const std::vector<int> cpus = allowed_cpus();
    const int first = cpus.empty() ? -1 : cpus[0];
    const int second = cpus.size() > 1 ? cpus[1] : first;
    const Placement apart{"caller on another core", first, second};
    const Placement together{"caller on the door's core", first, first};

    for (const Needle& needle : kNeedles) {
        if (options.only && std::strcmp(options.only, needle.text) != 0) continue;
        if (needle.planted && options.no_planted) continue;
        std::vector<Placement> placements = {apart};
        if (needle.planted && cpus.size() > 1) placements.push_back(together);
        for (const Placement& place : placements) {
            std::string what = size + ", " + needle.name;
            if (needle.planted) what += std::string(", ") + place.name;
            const PinnedTo caller(place.caller_cpu);
            Door::Options door_options;
            door_options.cpu = place.door_cpu;
            Door door(node, door_options);
            if (!door.ok() || !wait_for_menu(door)) return row("scan", what, "failed: no menu", "");
            double ms = 0;
            run_capture({"cat", list}, &ms);  // the file in the page cache for all
            const int runs = runs_for(lines);
            std::vector<double> times, busy, rgs, reads;
            int pages = 0;
            long grep_count = 0, rg_count = 0;
            bool rg_ran = true;
            for (int i = 0; i < runs; ++i) {
                const double cpu_before = door.cpu_ms();
                const auto t = timed_search(door, needle.text, true, &pages);
                busy.push_back(door.cpu_ms() - cpu_before);
                if (!t || !back_to_menu(door)) return row("scan", what, "failed: search did not end", "");
                times.push_back(*t);
                // ripgrep and the read loop right after each search (the door waits at its menu),
                // so that the three see the shared machine as it was then; grep, slow, after all.
                const double rg_ms = peer_once("rg", needle.text, list, place.door_cpu, &rg_count);
                rg_ran = rg_ran && rg_ms >= 0;
                rgs.push_back(rg_ms);
                const PinnedTo reader(place.door_cpu);
                reads.push_back(read_loop_ms(list));
            }
            door.terminate();
            const double door_ms = median(times);
            const long expected = needle.planted ? planted : 0;
            const double grep = peer_ms("grep", needle.text, list, runs, place.door_cpu, &grep_count);
            const double rg = rg_ran ? median(rgs) : -1;
            const double read = median(reads);
            std::string result = fmt("%.1f ms", door_ms) +
                                 fmt(" (%.1f ns/line", door_ms * 1e6 / static_cast<double>(lines)) +
                                 fmt(", door busy %.1f ms)", median(busy)) +
                                 peer_text("grep", grep, door_ms, grep_count, expected) +
                                 peer_text("rg", rg, door_ms, rg_count, expected);
            if (read > 0) result += fmt("; read loop %.1f ms", read) + fmt(" (door %.2fx)", door_ms / read);
            if (needle.planted || rg_count > 0)
                result += "; " + with_commas(rg_count) + " matches, " + std::to_string(pages) + " pages";

            std::string target;
            bool met;
            if (needle.planted) {
                target = "at most 1.0x grep";
                met = grep > 0 && door_ms <= grep;
            } else {
                target = "at most 1.0x rg";
                met = rg > 0 && door_ms <= rg;
                if (lines >= kReadBoundFrom) {
                    target += fmt(", %.1fx the read loop", kReadBound);
                    met = met && read > 0 && door_ms <= kReadBound * read;
                }
            }
            row("scan", what, result, target, met);
        }
    }
}

// S pressed while the door scans a long list without matches: the milliseconds from the key to
// the highlighted START of the menu (the scan stopped), over several searches; a search that
// ended before its S came is not counted.
constexpr long kShortestStopList = 3000000;

void stop_key(long lines) {
    const std::string what = with_commas(lines) + " lines, S pressed during the scan";
    Node node;
    if (!node.ok()) return row("stop", what, "failed: no temporary directory", "");
    const std::string list = node.path("FILES.BBS");
    write_file_list(list, lines, 0);
    node.write_door_sys(true);
    node.write_config(list);
    const std::vector<int> cpus = allowed_cpus();
    const PinnedTo caller(cpus.empty() ? -1 : cpus[0]);
    Door::Options options;
    options.cpu = cpus.size() > 1 ? cpus[1] : cpus.empty() ? -1 : cpus[0];
    Door door(node, options);
    if (!door.ok() || !wait_for_menu(door)) return row("stop", what, "failed: no menu", "");
    double ms = 0;
    run_capture({"cat", list}, &ms);
    std::vector<double> times;
    int ended_first = 0;
    for (int i = 0; i < 7; ++i) {
        size_t from = door.out.size();
        if (!door.send("S")) return row("stop", what, "failed: the line closed", "");
        const auto prompt = door.wait_for(kSearchPrompt, from, 10000);
        if (!prompt || !door.send(kAbsentCommonEnds) || !door.wait_for(kAbsentCommonEnds, *prompt, 10000))
            return row("stop", what, "failed: no search prompt", "");
        from = door.out.size();
        if (!door.send("\r")) return row("stop", what, "failed: the line closed", "");
        const auto looking = door.wait_for("LOOKING... S=STOP", from, 10000);
        if (!looking) return row("stop", what, "failed: the scan did not start", "");
        const size_t before_stop = door.out.size();
        const auto start = Clock::now();
        if (!door.send("S")) return row("stop", what, "failed: the line closed", "");
        const auto stopped = door.wait_for(" START ", before_stop, 10000);
        const double t = ms_since(start);
        if (!stopped) return row("stop", what, "failed: the scan did not stop", "");
        if (door.out.find(kNoMatch, *looking) != std::string::npos) {
            // The scan ended before the S, which took the door from its end-of-list prompt back
            // to the menu: nothing to count. (A Q here would quit the door at the menu.)
            ++ended_first;
            door.drain(20);
            continue;
        }
        times.push_back(t);
        door.drain(20);
    }
    door.terminate();
    if (times.empty()) return row("stop", what, "failed: every scan ended before its S", "");
    std::string result = fmt("median %.3f ms", median(times)) + fmt(", max %.3f ms", percentile(times, 100)) +
                         " over " + std::to_string(times.size()) + " stops";
    if (ended_first > 0) result += "; " + std::to_string(ended_first) + " scans ended first";
    row("stop", what, result, "within a millisecond (median)", median(times) < 1.0);
}

}  // namespace

// --quick: up to 100,000 lines; --lines N: only a list of N lines; --needle TEXT: only that search
// string of the set; --no-match: the set without the 1% case; --stop: only S during the scan
// (the last four for profiling).
int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) options.sizes = {10000, 100000};
        if (std::strcmp(argv[i], "--no-match") == 0) options.no_planted = true;
        if (std::strcmp(argv[i], "--stop") == 0) options.stop_only = true;
        if (std::strcmp(argv[i], "--needle") == 0 && i + 1 < argc) options.only = argv[++i];
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            options.sizes = {std::strtol(argv[++i], nullptr, 10)};
    }
    if (!options.stop_only)
        for (long lines : options.sizes) scan(lines, options);
    // A list long enough that S lands inside the scan, also in a quick run.
    if (!options.only) stop_key(std::max(options.sizes.back(), kShortestStopList));
}
