// Idle: processor time of a door waiting at the menu, for a remote caller on a socket pair and
// for a local log-on whose console is a pseudo-terminal.
#include <cstring>

#include "bench_support.h"

using namespace bench;

namespace {

void idle(bool remote, int seconds) {
    const std::string what =
        std::string(remote ? "remote" : "local") + ", menu, " + std::to_string(seconds) + " s";
    Node node;
    if (!node.ok()) return row("idle", what, "failed: no temporary directory", "");
    node.write_door_sys(remote);
    node.write_config(node.path("FILES.BBS"));
    write_file_list(node.path("FILES.BBS"), 100, 0);

    Door::Options options;
    options.remote = remote;
    Door door(node, options);
    const bool ready =
        remote ? door.ok() && wait_for_menu(door).has_value() : door.ok() && door.wait_for_console("QUIT");
    if (!ready) return row("idle", what, "failed: no menu", "");
    door.drain(300);
    const double before = door.cpu_ms();
    const auto start = Clock::now();
    while (ms_since(start) < seconds * 1000.0) door.read_some(100);
    const double used = door.cpu_ms() - before;
    const double wall = ms_since(start);
    if (!door.alive()) return row("idle", what, "failed: the door ended", "");
    const double percent = used * 100.0 / wall;
    row("idle", what, fmt("%.3f%% of one core", percent) + fmt(" (%.1f ms)", used), "under 1%",
        percent < 1.0);
    door.terminate();
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 && std::strcmp(argv[1], "--quick") == 0 ? 3 : 10;
    idle(true, seconds);
    idle(false, seconds);
}
