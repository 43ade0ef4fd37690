// Output: bytes and write calls reaching an ANSI caller for the main screen and for a full page
// of 11 matches. The caller's end is a packet socket, so every write call of the door arrives as
// one record and is counted as one read.
#include "bench_support.h"

using namespace bench;

int main() {
    Node node;
    if (!node.ok()) return row("output", "main screen", "failed: no temporary directory", ""), 0;
    node.write_door_sys(true);
    const std::string list = node.path("FILES.BBS");
    write_file_list(list, 40, 1000);  // every line a matching entry
    node.write_config(list);

    Door door(node, {.remote = true, .socket_type = SOCK_SEQPACKET});
    if (!door.ok() || !wait_for_menu(door)) return row("output", "main screen", "failed: no menu", ""), 0;
    door.drain(300);
    row("output", "main screen, ANSI",
        with_commas(static_cast<long>(door.out.size())) + " bytes in " + std::to_string(door.records) +
            " writes",
        "writes no more than output calls");

    if (!door.send("S") || !door.wait_for(kSearchPrompt, 0, 10000) || !door.send(kPlanted) ||
        !door.wait_for(kPlanted, 0, 10000))
        return row("output", "page of 11 matches", "failed: no search prompt", ""), 0;
    door.drain(200);
    const size_t bytes_before = door.out.size();
    const long records_before = door.records;
    if (!door.send("\r") || !door.wait_for(kPagePrompt, bytes_before, 10000))
        return row("output", "page of 11 matches", "failed: no page prompt", ""), 0;
    door.drain(300);
    row("output", "page of 11 matches, ANSI (ENTER to the page prompt)",
        with_commas(static_cast<long>(door.out.size() - bytes_before)) + " bytes in " +
            std::to_string(door.records - records_before) + " writes",
        "writes no more than output calls");
    door.terminate();
}
