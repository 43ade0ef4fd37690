// Latency: from the caller's ">" at the menu to the redrawn bar (the new option's quick-reference
// line) arriving on the caller's line, over 1,000 keys.
#include <cstring>

#include "bench_support.h"

using namespace bench;

namespace {

// The quick-reference line of each option, in bar order.
const char* const kReference[] = {
    " Begin search                                 [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
    " Choose file list(s)  DEFAULT = SEARCH ALL    [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
    " Reset search parameter to search ALL lists   [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
    " Help with Zelko - Marva                      [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
    " QUIT  Return to the Bulletin Board           [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
};

}  // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 && std::strcmp(argv[1], "--quick") == 0 ? 200 : 1000;
    const std::string what = std::to_string(keys) + " keys \">\" at the menu, remote";
    Node node;
    if (!node.ok()) return row("latency", what, "failed: no temporary directory", ""), 0;
    node.write_door_sys(true);
    node.write_config(node.path("FILES.BBS"));
    write_file_list(node.path("FILES.BBS"), 100, 0);
    Door door(node, {});
    if (!door.ok() || !wait_for_menu(door)) return row("latency", what, "failed: no menu", ""), 0;
    door.drain(300);

    std::vector<double> times;
    int option = 0;  // START is highlighted at start
    for (int i = 0; i < keys; ++i) {
        option = (option + 1) % 5;
        const size_t from = door.out.size();
        const auto start = Clock::now();
        if (!door.send(">") || !door.wait_for(kReference[option], from, 5000))
            return row("latency", what, "failed: no redraw after key " + std::to_string(i + 1), ""), 0;
        times.push_back(ms_since(start));
    }
    row("latency", what,
        fmt("median %.3f ms", median(times)) + fmt(", p99 %.3f ms", percentile(times, 99)) +
            fmt(", max %.3f ms", percentile(times, 100)),
        "median under 2 ms", median(times) < 2.0);
    door.terminate();
}
