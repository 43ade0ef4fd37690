// Scale: one search over 74 boards of 100,000 lines each, every board its own list (every
// end-of-list prompt answered at once), beside one such board searched alone, and 50 doors
// searching 1,000,000 lines each at the same moment beside one door alone. Without matches, so
// only the scan is measured.
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "bench_support.h"

using namespace bench;

namespace {

// One search from the menu over every board: answers each end-of-list prompt with a space and
// returns the milliseconds from ENTER to the completion text, or nothing on time-out.
std::optional<double> timed_boards_search(Door& door, const std::string& needle, int* prompts) {
    // Taken before "S" is sent, so a search prompt left in the output by an earlier search can't
    // match.
    size_t from = door.out.size();
    if (!door.send("S")) return std::nullopt;
    const auto prompt = door.wait_for(kSearchPrompt, from, 10000);
    // The string's echo must have arrived before ENTER is sent, which keeps typing and echo out of
    // the measured time.
    if (!prompt || !door.send(needle) || !door.wait_for(needle, *prompt, 10000)) return std::nullopt;
    from = door.out.size();
    const auto start = Clock::now();
    if (!door.send("\r")) return std::nullopt;
    const std::string any_key = kAnyKey;
    // Prompts that start before this offset are already counted or ruled out; it only moves
    // forward.
    size_t look = from;
    *prompts = 0;
    for (;;) {
        size_t p;
        while ((p = door.out.find(any_key, look)) != std::string::npos) {
            // The last list's prompt follows the completion text: the search is done.
            const size_t completed = door.out.rfind(kCompleted, p);
            // rfind may return the completion text of an earlier search. It counts only when it
            // lies at or after look, that is, between the previous prompt and this one, so this
            // test must come before look is advanced.
            const bool last = completed != std::string::npos && completed >= look;
            look = p + any_key.size();
            ++*prompts;
            // The last prompt is counted but left unanswered; the caller goes on with
            // back_to_menu().
            if (last) return ms_since(start);
            if (!door.send(" ")) return std::nullopt;
        }
        // Skips output already searched but keeps a tail longer than the prompt, so one split
        // between two reads is still found. The max keeps look from falling back onto a prompt
        // already answered, which would count it twice.
        if (door.out.size() > any_key.size()) look = std::max(look, door.out.size() - any_key.size() - 20);
        if (!door.read_some(60000) && !door.alive()) return std::nullopt;
    }
}

// One search over `count` boards, each with a list of its own (so that the lists come from the
// page cache, as a real node's do, not from the processor's cache), beside one board alone: a
// door with one of those lists, searched once each for several of them, each list last read
// before all the others. The door on the second allowed processor, the caller on the first.
void boards(long lines, int count) {
    const std::string what =
        std::to_string(count) + " boards x " + with_commas(lines) + " lines, distinct lists, no match";
    Node node;
    if (!node.ok()) return row("scale", what, "failed: no temporary directory", "");
    std::vector<std::string> lists;
    for (int b = 1; b <= count; ++b) {
        lists.push_back(node.path("FILES" + std::to_string(b) + ".BBS"));
        write_file_list(lists.back(), lines, 0, static_cast<unsigned>(b));
    }
    node.write_door_sys(true);
    const std::vector<int> cpus = allowed_cpus();
    const int caller_cpu = cpus.empty() ? -1 : cpus[0];
    const PinnedTo caller(caller_cpu);
    Door::Options options;
    options.cpu = cpus.size() > 1 ? cpus[1] : caller_cpu;

    const auto search = [&](const std::vector<std::string>& on, int runs) -> std::optional<double> {
        node.write_config(on);
        Door door(node, options);
        if (!door.ok() || !wait_for_menu(door)) return std::nullopt;
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            int prompts = 0;
            const auto t = timed_boards_search(door, kAbsent, &prompts);
            if (!t || prompts != static_cast<int>(on.size()) || !back_to_menu(door)) return std::nullopt;
            times.push_back(*t);
        }
        door.terminate();
        return median(times);
    };
    const auto all = search(lists, 3);
    if (!all) return row("scale", what, "failed: search did not end", "");
    std::vector<double> alone_times;
    for (int b = 0; b < 8 && b < count; ++b) {
        const auto t = search({lists[static_cast<size_t>(b)]}, 1);
        if (!t) return row("scale", what, "failed: one board's search did not end", "");
        alone_times.push_back(*t);
    }
    const double one = median(alone_times);
    const double ratio = *all / count / one;
    row("scale", what,
        fmt("%.1f ms", *all) + fmt(" (%.2f ms a board)", *all / count) +
            fmt("; one board alone %.2f ms", one) + fmt("; %.2fx of that per board", ratio),
        "linear: about 1.0x per board (at most 1.1x)", ratio <= 1.1);
}

// `doors` doors, each in its own node with the same list, all sent ENTER at once; the time until
// the last has shown its end-of-list text, beside one door's time alone.
void doors_at_once(long lines, int doors) {
    const std::string what = std::to_string(doors) + " doors at once, " + with_commas(lines) + " lines each";
    Node shared;
    if (!shared.ok()) return row("scale", what, "failed: no temporary directory", "");
    const std::string list = shared.path("FILES.BBS");
    write_file_list(list, lines, 0);
    double ms = 0;
    run_capture({"cat", list}, &ms);  // in the page cache

    const auto run = [&](int n) -> std::optional<double> {
        std::vector<std::unique_ptr<Node>> nodes;
        std::vector<std::unique_ptr<Door>> running;
        std::vector<size_t> from;
        for (int i = 0; i < n; ++i) {
            nodes.push_back(std::make_unique<Node>());
            nodes.back()->write_door_sys(true);
            nodes.back()->write_config(list);
            running.push_back(std::make_unique<Door>(*nodes.back(), Door::Options{}));
        }
        for (auto& d : running) {
            if (!d->ok() || !wait_for_menu(*d)) return std::nullopt;
            const size_t at = d->out.size();
            if (!d->send("S")) return std::nullopt;
            const auto prompt = d->wait_for(kSearchPrompt, at, 10000);
            if (!prompt || !d->send(kAbsent) || !d->wait_for(kAbsent, *prompt, 10000)) return std::nullopt;
            from.push_back(d->out.size());
        }
        const auto start = Clock::now();
        for (auto& d : running)
            if (!d->send("\r")) return std::nullopt;
        std::vector<bool> done(running.size(), false);
        size_t left = running.size();
        const auto deadline = start + std::chrono::seconds(120);
        while (left > 0) {
            for (size_t i = 0; i < running.size(); ++i) {
                if (done[i]) continue;
                running[i]->read_some(0);
                if (running[i]->out.find(kNoMatch, from[i]) != std::string::npos) {
                    done[i] = true;
                    --left;
                }
            }
            if (Clock::now() > deadline) return std::nullopt;
            if (left > 0) ::usleep(200);
        }
        const double elapsed = ms_since(start);
        for (auto& d : running) d->terminate();
        return elapsed;
    };
    std::vector<double> alone_times;
    for (int i = 0; i < 3; ++i) {
        const auto t = run(1);
        if (!t) return row("scale", what, "failed: one door did not end its search", "");
        alone_times.push_back(*t);
    }
    const double alone = median(alone_times);
    const auto together = run(doors);
    if (!together) return row("scale", what, "failed: the doors did not end their searches", "");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const long cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                           ? CPU_COUNT(&allowed)
                           : ::sysconf(_SC_NPROCESSORS_ONLN);
    const double rounds = static_cast<double>((doors + cores - 1) / cores);
    row("scale", what,
        fmt("all done in %.1f ms", *together) + fmt("; one door alone %.1f ms", alone) + "; " +
            std::to_string(cores) + " cores: " + fmt("%.2fx the time of ", *together / (alone * rounds)) +
            fmt("%.0f rounds of one", rounds),
        "about 1.0x: no contention beyond the cores (at most 1.1x)", *together / (alone * rounds) <= 1.1);
}

}  // namespace

int main(int argc, char** argv) {
    // Recognised only as the first argument. It shortens the lists and cuts the doors from 50 to
    // 10, but keeps the 74 boards.
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    boards(quick ? 10000 : 100000, 74);
    doors_at_once(quick ? 100000 : 1000000, quick ? 10 : 50);
}
