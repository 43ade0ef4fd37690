// Output: bytes and write calls reaching an ANSI caller for the main screen and for a full page
// of 11 matches. The caller's end is a packet socket, so every write call of the door arrives as
// one record and is counted as one read.
//
// When perf can place a user probe (as root), the kit's sends to the serial driver (calls of
// fossil_send, through which every output operation reaches the line) are counted too, with
// perf stat printing running counts every 100 ms.
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "bench_support.h"

using namespace bench;

namespace {

constexpr const char* kProbe = "probe_zm:fossil_send";

// Places the probe on fossil_send; true when it is there. *added tells whether it was placed here.
bool place_probe(bool* added) {
    *added = false;
    if (::geteuid() != 0) return false;
    double ms = 0;
    int status = 0;
    if (run_capture({"perf", "probe", "-l"}, &ms, &status).find(kProbe) != std::string::npos) return true;
    run_capture({"perf", "probe", "-x", zm_binary(), "--add", "fossil_send"}, &ms, &status);
    *added = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return *added;
}

// The sum of the interval counts perf stat has written so far.
long counted(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    long sum = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string time, count;
        if (std::getline(fields, time, ',') && std::getline(fields, count, ','))
            sum += std::strtol(count.c_str(), nullptr, 10);
    }
    return sum;
}

// Waits until perf has written an interval that ends after now (so every send so far is in).
long counted_now(const std::string& file) {
    const long before = counted(file);
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, 250);
    const long after = counted(file);
    return after >= before ? after : before;
}

std::string result(size_t bytes, long writes, long sends) {
    std::string r = with_commas(static_cast<long>(bytes)) + " bytes in " + std::to_string(writes) + " writes";
    if (sends >= 0) r += ", " + std::to_string(sends) + " kit sends to the driver";
    return r;
}

// Without the probe the kit's sends are not counted, but there is at least one: a single write is
// then what shows the target met.
bool writes_met(long writes, long sends) {
    return writes >= 1 && writes <= (sends >= 0 ? sends : 1);
}

}  // namespace

int main() {
    Node node;
    if (!node.ok()) return row("output", "main screen", "failed: no temporary directory", ""), 0;
    node.write_door_sys(true);
    const std::string list = node.path("FILES.BBS");
    write_file_list(list, 40, 1000);  // every line a matching entry
    node.write_config(list);

    bool added = false;
    const bool probe = place_probe(&added);
    const std::string counts = node.path("perf-counts.txt");
    Door::Options options;
    options.socket_type = SOCK_SEQPACKET;
    if (probe) options.prefix = {"perf", "stat", "-I", "100", "-x", ",", "-e", kProbe, "-o", counts, "--"};

    {
        Door door(node, options);
        if (!door.ok() || !wait_for_menu(door)) {
            row("output", "main screen", "failed: no menu", "");
        } else {
            door.drain(300);
            const long screen_sends = probe ? counted_now(counts) : -1;
            row("output", "main screen, ANSI", result(door.out.size(), door.records, screen_sends),
                "writes no more than kit sends", writes_met(door.records, screen_sends));

            if (!door.send("S") || !door.wait_for(kSearchPrompt, 0, 10000) || !door.send(kPlanted) ||
                !door.wait_for(kPlanted, 0, 10000)) {
                row("output", "page of 11 matches", "failed: no search prompt", "");
            } else {
                door.drain(200);
                const size_t bytes_before = door.out.size();
                const long records_before = door.records;
                const long sends_before = probe ? counted_now(counts) : -1;
                if (!door.send("\r") || !door.wait_for(kPagePrompt, bytes_before, 10000)) {
                    row("output", "page of 11 matches", "failed: no page prompt", "");
                } else {
                    door.drain(300);
                    const long sends = probe ? counted_now(counts) - sends_before : -1;
                    row("output", "page of 11 matches, ANSI (ENTER to the page prompt)",
                        result(door.out.size() - bytes_before, door.records - records_before, sends),
                        "writes no more than kit sends", writes_met(door.records - records_before, sends));
                }
            }
            door.terminate();
        }
    }
    if (added) {
        double ms = 0;
        run_capture({"perf", "probe", "-d", kProbe}, &ms);
    }
}
