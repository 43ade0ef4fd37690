// A page of the search's results in-process: eleven matches with the count beside them, the page
// prompt and the seventeen rows cleared after it, sent by the kit on a socket pair whose other end
// is drained after every page. The door's own work for one page, without the caller's answer.
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "fake_platform.h"
#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial.h"

using namespace bench;
namespace serial = platform::serial;

namespace {

void page(int first_row) {
    char count[12];
    for (int m = 0; m < 11; ++m) {
        od_set_attrib(0x07);
        od_set_cursor(first_row + m, 1);
        od_printf("%s", "ZM3DOOR.ZIP   123456 12-23-26 A line of a file list that holds the string here");
        od_set_attrib(0x0E);
        od_set_cursor(9, 60);
        std::snprintf(count, sizeof count, "%d", m + 1);
        od_disp_str(count);
    }
    od_set_attrib(0x4F);
    od_set_cursor(24, 1);
    od_disp_str(" ================ PRESS Q TO QUIT OR ANY OTHER KEY TO CONTINUE ==============");
    od_set_attrib(0x07);
    for (int row = 8; row <= 24; ++row) {
        od_set_cursor(row, 1);
        od_clr_line();
        platform::conio::clreol();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    test_core::start_fake_platform();
    platform::clock::use_fake(false);
    // The console as the benchmarks' doors have it: nobody can see it.
    setenv("DOOR_CONSOLE", "none", 1);
    platform::console::open(false);
    std::string error;
    const int peer = use_socket_line(&error);
    if (peer < 0) return row("page", "kit work", "failed: " + error, ""), 0;
    od_control.baud = 38400;
    od_control.caller_ansi = 1;
    od_control.caller_timelimit = 60;
    od_control.od_disable = DIS_TIMELIMIT;
    kit::kit.inited = 1;
    kit::fossil_init();

    const int pages = quick ? 2000 : 20000;
    char sink[65536];
    double total = 0;
    long bytes = 0;
    for (int p = 0; p < pages; ++p) {
        const auto start = Clock::now();
        page(10);
        serial::flush_output();
        total += ms_since(start);
        ssize_t n;
        while ((n = ::recv(peer, sink, sizeof sink, MSG_DONTWAIT)) > 0) bytes += n;
    }
    const double us = total * 1000.0 / pages;
    row("page", "11 matches, the prompt, 17 rows cleared (kit only)",
        fmt("%.1f us a page", us) + fmt(", %.0f bytes", static_cast<double>(bytes) / pages),
        "a few microseconds (under 20)", us < 20.0);
    serial::release(0);
    ::close(peer);
}
