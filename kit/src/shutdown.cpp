// Kit shutdown: od_exit hands the caller's data back to the BBS and ends the process.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/conio.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/trace.h"

namespace kit {

void rewrite_failed(const char* name) {
    if (kit.report_count == kMostReports) return;
    std::snprintf(kit.reports[kit.report_count++], sizeof kit.reports[0],
                  "%s: could not be written back: %s\n", name, std::strerror(errno));
}

namespace {

// The steps after the before-exit routine: the drop file written back, the line hung up when the
// first end asked for it and released, the local screen put back, the process ended.
// None of them runs a kernel pass, so nothing ends the call a second time meanwhile.
[[noreturn]] void finish_call() {
    const int errorlevel = kit.end_errorlevel;
    if (kit.ending == 2) platform::process::exit(errorlevel);  // never twice
    kit.ending = 2;
    if (od_control.od_extended_info) write_exitinfo();
    write_dropfile();
    if (call_is_remote()) {
        if (kit.end_hangup) fossil_drop_dtr();
        fossil_release();
    }
    platform::conio::window(1, 1, 80, 25);
    platform::conio::textattr(7);
    if (od_control.od_clear_on_exit) platform::conio::clrscr();
    for (int i = 0; i < kit.report_count; ++i) platform::console::local_line(kit.reports[i]);
    kit.report_count = 0;
    // The record ends with the process (in-process tests see the exit as an exception, and their
    // next od_exit as a new end).
    kit.ending = 0;
    platform::process::exit(errorlevel);
}

}  // namespace

void end_call(int errorlevel, char hangup, const char* reason) {
    if (kit.ending) {
        if (platform::trace::on())
            platform::trace::note("end", "%s, while the call was ending: errorlevel %d stands", reason,
                                  kit.end_errorlevel);
        finish_call();
    }
    kit.ending = 1;
    kit.end_errorlevel = errorlevel;
    kit.end_hangup = hangup;
    if (platform::trace::on())
        platform::trace::note("end", "errorlevel %d%s: %s", errorlevel, hangup ? ", hang up" : "", reason);
    if (od_control.od_before_exit) {
        // The routine may use every kit operation, so its key waits run kernel passes even when a
        // pass (or chat inside one) ended the call; that pass is never taken up again.
        kit.kernal_active = 0;
        kit.in_chat = 0;
        od_control.od_before_exit();
    }
    finish_call();
}

}  // namespace kit

void od_exit(int errorlevel, char hangup) {
    kit::end_call(errorlevel, hangup, "the door ended the call");
}
