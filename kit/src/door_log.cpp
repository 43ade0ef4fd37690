// The door's log file: od_log_open and od_log_write. Each record is one line appended with one
// write to a file opened for it alone (so a log the sysop rotates is followed), never to a FIFO or
// device, whole or not at all, as ZMERROR.DAT lines are.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/dos.h"
#include "platform/settings.h"

namespace kit {

namespace {

void say_failure_once(const char* path, const char* why) {
    if (kit.log_failure_said) return;
    kit.log_failure_said = 1;
    std::fprintf(stderr, "%s: door log \"%.300s\": %s; records that cannot be written are left out\n",
                 program_invocation_short_name, path, why);
    std::fflush(stderr);
}

const char* level_name(int level) {
    switch (level) {
        case OD_LOG_ERROR:
            return "ERROR";
        case OD_LOG_WARNING:
            return "WARN ";
        case OD_LOG_INFO:
            return "INFO ";
        default:
            return "DEBUG";
    }
}

// Text as it goes into a line: control characters (a line end in a caller's text) shown as ?.
void append_shown(std::string& line, const char* text) {
    for (const char* p = text; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        line += b < 0x20 || b == 0x7F ? '?' : *p;
    }
}

}  // namespace

}  // namespace kit

int od_log_open(const char* path) {
    kit::kit.log_chosen = 1;
    kit::kit.log_failure_said = 0;
    kit::kit.log_path[0] = '\0';
    const std::string wanted = path && path[0] ? std::string(path) : platform::settings::get("DOOR_LOG");
    if (wanted.empty()) return 0;
    if (wanted.size() >= sizeof kit::kit.log_path) {
        kit::say_failure_once(wanted.c_str(), "longer than 255 characters; no log is written");
        return 0;
    }
    std::memcpy(kit::kit.log_path, wanted.c_str(), wanted.size() + 1);
    // Opened once now, so that a path that cannot be used is said at once; later records try it
    // again (the directory may come).
    if (!platform::dos::append_whole(wanted, "")) {
        kit::say_failure_once(wanted.c_str(), std::strerror(errno));
        return 0;
    }
    return 1;
}

void od_log_write(int level, const char* format, ...) {
    if (!kit::kit.log_chosen) od_log_open(nullptr);
    if (!kit::kit.log_path[0]) return;

    char text[401];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    char stamp[32] = "0000-00-00 00:00:00";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const int node = od_control.od_rbbs_node > 0 ? od_control.od_rbbs_node : 1;

    std::string line = stamp;
    line += " node " + std::to_string(node) + " ";
    kit::append_shown(line, od_control.user_name[0] ? od_control.user_name : "-");
    line += ' ';
    line += kit::level_name(level);
    line += ' ';
    kit::append_shown(line, text);
    line += '\n';
    if (!platform::dos::append_whole(kit::kit.log_path, line))
        kit::say_failure_once(kit::kit.log_path, std::strerror(errno));
}
