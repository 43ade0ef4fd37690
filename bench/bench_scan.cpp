// Scan: the door searching one board's generated list of 10,000 to 1,000,000 lines, from ENTER
// after the search string to the end-of-list text on the caller's line, beside grep -ciF and
// ripgrep (rg -ciF) counting the same string's lines in the same file. Cases: no match, and
// about 1% matching lines (pages answered as they come).
#include <cstring>

#include "bench_support.h"

using namespace bench;

namespace {

bool no_match_only = false;

// Runs per case, the median taken: more for the short lists, whose times are small and noisy,
// and five for the longest, whose 1% case waits for the caller's answers to some 900 pages and so
// is at the mercy of the host's scheduling.
int runs_for(long lines) {
    return lines <= 100000 ? 7 : 5;
}

// A peer tool's median time for counting the lines that hold `needle`; negative when the tool
// could not be run.
double peer_ms(const char* tool, const std::string& needle, const std::string& list, int runs, long* count) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double ms = 0;
        int status = 0;
        const std::string out = run_capture({tool, "-ciF", needle, list}, &ms, &status);
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;  // 1: no line matched
        *count = out.empty() ? 0 : std::strtol(out.c_str(), nullptr, 10);
        times.push_back(ms);
    }
    return median(times);
}

std::string peer_text(const char* tool, double peer, double door_ms, long count, long expected) {
    if (peer < 0) return std::string("; ") + tool + " -ciF not run";
    std::string s =
        std::string("; ") + tool + " -ciF " + fmt("%.1f ms", peer) + fmt(" (door %.2fx)", door_ms / peer);
    if (count != expected) s += std::string(", ") + tool + " counted " + std::to_string(count);
    return s;
}

void scan(long lines) {
    Node node;
    if (!node.ok()) return row("scan", with_commas(lines) + " lines", "failed: no temporary directory", "");
    const std::string list = node.path("FILES.BBS");
    const long planted = write_file_list(list, lines, 10);
    node.write_door_sys(true);
    node.write_config(list);

    Door door(node, {});
    if (!door.ok() || !wait_for_menu(door))
        return row("scan", with_commas(lines) + " lines", "failed: no menu", "");

    double ms = 0;
    run_capture({"grep", "-ciF", kAbsent, list}, &ms);  // file in the page cache for both
    const struct {
        const char* name;
        const char* needle;
        bool matches;
        long expected;
    } cases[] = {{"no match", kAbsent, false, 0}, {"1% matching", kPlanted, true, planted}};
    for (const auto& c : cases) {
        if (no_match_only && c.matches) continue;
        const std::string what = with_commas(lines) + " lines, " + c.name;
        std::vector<double> times, busy;
        int pages = 0;
        for (int i = 0; i < runs_for(lines); ++i) {
            const double cpu_before = door.cpu_ms();
            const auto t = timed_search(door, c.needle, c.matches, &pages);
            busy.push_back(door.cpu_ms() - cpu_before);
            if (!t || !back_to_menu(door)) return row("scan", what, "failed: search did not end", "");
            times.push_back(*t);
        }
        const double door_ms = median(times);
        long grep_count = 0, rg_count = 0;
        const double grep = peer_ms("grep", c.needle, list, runs_for(lines), &grep_count);
        const double rg = peer_ms("rg", c.needle, list, runs_for(lines), &rg_count);
        std::string result = fmt("%.1f ms", door_ms) +
                             fmt(" (%.1f ns/line", door_ms * 1e6 / static_cast<double>(lines)) +
                             fmt(", door busy %.1f ms)", median(busy)) +
                             peer_text("grep", grep, door_ms, grep_count, c.expected) +
                             peer_text("rg", rg, door_ms, rg_count, c.expected);
        if (c.matches)
            result += "; " + with_commas(c.expected) + " matches, " + std::to_string(pages) + " pages";
        row("scan", what, result, c.matches ? "at most 1.0x grep" : "at most 1.0x rg");
    }
    door.terminate();
}

}  // namespace

// --quick: up to 100,000 lines; --lines N: only a list of N lines; --no-match: only the
// no-match case (the last two for profiling).
int main(int argc, char** argv) {
    std::vector<long> sizes = {10000, 100000, 1000000};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) sizes = {10000, 100000};
        if (std::strcmp(argv[i], "--no-match") == 0) no_match_only = true;
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            sizes = {std::strtol(argv[++i], nullptr, 10)};
    }
    for (long lines : sizes) scan(lines);
}
