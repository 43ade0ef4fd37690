// Memory: peak resident memory of a whole session (menu, a search without matches, back to the
// menu, quit) with a list of 10,000 and of 1,000,000 lines.
#include <cstring>

#include "bench_support.h"

using namespace bench;

namespace {

// The first session's peak, for the second to be compared with: memory must not grow with the list.
double first_peak_mb = -1;

void session(long lines) {
    const std::string what = "whole session, " + with_commas(lines) + " lines";
    Node node;
    if (!node.ok()) return row("memory", what, "failed: no temporary directory", "");
    const std::string list = node.path("FILES.BBS");
    write_file_list(list, lines, 0);
    node.write_door_sys(true);
    node.write_config(list);

    Door door(node, {});
    if (!door.ok() || !wait_for_menu(door)) return row("memory", what, "failed: no menu", "");
    if (!timed_search(door, kAbsent, false) || !back_to_menu(door))
        return row("memory", what, "failed: search did not end", "");
    if (!door.send("Q") || !door.wait_exit(15000))
        return row("memory", what, "failed: the door did not quit", "");
    const double peak = static_cast<double>(door.usage().ru_maxrss) / 1024.0;
    std::string result = fmt("%.1f MB peak resident", peak);
    const bool exited = WIFEXITED(door.status()) && WEXITSTATUS(door.status()) == 0;
    if (!exited) result += "; exit status " + std::to_string(door.status());
    // The same for both: within half a megabyte of the first session's peak.
    const bool same = first_peak_mb < 0 || (peak - first_peak_mb < 0.5 && first_peak_mb - peak < 0.5);
    if (first_peak_mb < 0) first_peak_mb = peak;
    row("memory", what, result, "under 8 MB, same for both", exited && peak < 8.0 && same);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    session(10000);
    session(quick ? 100000 : 1000000);
}
