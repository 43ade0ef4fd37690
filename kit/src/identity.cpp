// The door's own name and version as the kit uses them: the trace's first record, the console
// socket's name and the second row of the sysop's help line.
#include <cerrno>
#include <cstdio>
#include <string>

#include "kit_globals.h"

namespace kit {

std::string door_name() {
    const char* name = od_control.od_prog_name ? od_control.od_prog_name : program_invocation_short_name;
    // The name becomes part of a file name: letters, digits, '.', '-' and '_' only, 32 at most.
    std::string safe;
    for (const char* p = name ? name : ""; *p && safe.size() < 32; ++p) {
        const char ch = *p;
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                           ch == '-' || ch == '_' || (ch == '.' && !safe.empty());
        safe += plain ? ch : '_';
    }
    return safe.empty() ? std::string("door") : safe;
}

std::string console_socket_name() {
    return door_name() + "-console.sock";
}

std::string help_line_notice() {
    char row[80];
    if (od_control.od_help_text2) {
        std::snprintf(row, sizeof row, "%-79.79s", od_control.od_help_text2);
    } else {
        const char* version = od_control.od_prog_version ? od_control.od_prog_version : "";
        std::snprintf(row, sizeof row, "  %.30s%s%.12s  Sysop keys: F1 leaves this help.",
                      door_name().c_str(), version[0] ? " " : "", version);
        std::snprintf(row, sizeof row, "%-79.79s", std::string(row).c_str());
    }
    return row;
}

}  // namespace kit
