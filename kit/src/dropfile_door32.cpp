// DOOR32.SYS: read after the six classic layouts, never rewritten. Its table (dropfile_layouts.cpp)
// fills the caller's members; the lines below decide the caller's line and terminal.
//
//   1 comm type: 0 local or standard input and output, 1 serial, 2 telnet socket (the caller's
//     telnet client talks on it, so the line takes the telnet option)
//   2 handle: -1 or an inherited descriptor      3 speed (0 on a remote line counts as 38400)
//   4 BBS software   5 user record   6 real name   7 alias   8 security   9 minutes left
//  10 emulation: 0 plain, 1 ANSI, 2 AVATAR and ANSI, 3 and 4 ANSI      11 node
#include <string>

#include "dropfile_layout.h"
#include "kit_globals.h"
#include "platform/line_config.h"

namespace kit::dropfile {

void finish_door32() {
    auto& c = od_control;
    const Number comm = parse_number(kit.storestr.text[0].c_str());
    const Number handle = parse_number(kit.storestr.text[1].c_str());
    const Number speed = parse_number(kit.storestr.text[2].c_str());
    const Number emulation = parse_number(kit.storestr.text[9].c_str());

    const bool has_descriptor = handle.ok && !handle.negative && handle.magnitude <= INT32_MAX;
    const bool local = comm.ok && comm.value() == 0 && has_descriptor;
    c.port = 0;
    if (local) {
        c.baud = 0;
        kit.line_speed = 0;
        kit.storestr.speed_from = "line 1, comm type 0 with a handle";
    } else {
        if (comm.ok && comm.value() != 0 && has_descriptor) {
            const bool telnet = comm.value() == 2;
            platform::serial::set_fallback_line("fd:" + std::to_string(handle.magnitude) +
                                                (telnet ? ",telnet" : ""));
        } else if (comm.ok && comm.value() == 0) {
            platform::serial::set_fallback_line("stdio");
        }
        if (speed.ok && !speed.negative && speed.magnitude > 0) {
            kit.line_speed =
                static_cast<uint32_t>(speed.magnitude > UINT32_MAX ? UINT32_MAX : speed.magnitude);
            c.baud = static_cast<uint16_t>(kit.line_speed > 0xFFFF ? 0xFFFF : kit.line_speed);
            kit.storestr.speed_from = "line 3";
        } else {
            c.baud = 38400;
            kit.line_speed = 38400;
            kit.storestr.speed_from = "line 3 holds no speed: taken as 38400";
        }
    }
    if (emulation.ok) {
        const int64_t e = emulation.value();
        c.caller_ansi = e >= 1 && e <= 4 ? 1 : 0;
        c.od_avatar = e == 2 ? 1 : 0;
    }
}

}  // namespace kit::dropfile
