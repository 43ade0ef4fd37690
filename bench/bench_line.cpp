// The serial driver on a socket pair: the cost of a status call with nothing due (the kernel pass
// makes two per file-list line searched), and write calls for a screen sent in many pieces.
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "platform/serial.h"

using namespace bench;
namespace serial = platform::serial;

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    std::string error;
    const int peer = use_socket_line(&error);
    if (peer < 0) return row("line", "status", "failed: " + error, ""), 0;

    const long calls = quick ? 200000 : 2000000;
    serial::status(0);
    const auto looks_before = serial::stats().looks;
    const auto start = Clock::now();
    for (long i = 0; i < calls; ++i) serial::status(0);
    const double ms = ms_since(start);
    const double ns = ms * 1e6 / static_cast<double>(calls);
    row("line", "status() with nothing due", fmt("%.1f ns a call", ns), "well under a microsecond (100 ns)",
        ns < 100.0);
    const auto looks = static_cast<double>(serial::stats().looks - looks_before);
    row("line", "looks at the line during those calls",
        with_commas(static_cast<long>(looks)) + " in " + fmt("%.0f ms", ms),
        "about one a millisecond (0.5 to 2)", looks + 1 >= ms / 2 && looks <= ms * 2 + 1);

    // A screen of 2,000 bytes in 80 sends of 25 bytes, a kernel pass (two status calls) after each.
    const auto writes_before = serial::stats().writes;
    const std::string piece(25, 'x');
    for (int i = 0; i < 80; ++i) {
        serial::send_block(0, reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
        serial::status(0);
        serial::status(0);
    }
    serial::flush_output();  // as before the door waits for the caller's next key
    const auto writes = serial::stats().writes - writes_before;
    row("line", "2,000-byte screen in 80 sends", std::to_string(writes) + " writes", "no more than the sends",
        writes >= 1 && writes <= 80);
    serial::release(0);
    ::close(peer);
}
