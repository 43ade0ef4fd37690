// The error log ZMERROR.DAT and the local-only system error line.
#include "error_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"

namespace door {

namespace {

constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

void time_stamp(long long seconds, char (&out)[kStampSize]) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11) {
        std::snprintf(out, sizeof out, "%-24s", "");
        return;
    }
    // Every field is brought into its width, so the stamp is always 24 characters.
    const int year = tm.tm_year + 1900;
    std::snprintf(out, sizeof out, "%s %s %02u %02u:%02u:%02u %04u", kWeekdays[tm.tm_wday],
                  kMonths[tm.tm_mon], static_cast<unsigned>(tm.tm_mday) % 100u,
                  static_cast<unsigned>(tm.tm_hour) % 100u, static_cast<unsigned>(tm.tm_min) % 100u,
                  static_cast<unsigned>(tm.tm_sec) % 100u,
                  static_cast<unsigned>(year < 0 ? 0 : year) % 10000u);
}

void log_error(const char* text, const char* detail, long long when) {
    char stamp[kStampSize];
    time_stamp(when, stamp);
    // The line goes out in one write with its CR LF, so it is in the log whole or not at all.
    std::string line;
    for (const char* part : {text, detail, static_cast<const char*>(stamp)}) {
        for (const char* p = part; *p; ++p) {
            if (*p == '\n') line += '\r';
            line += *p;
        }
    }
    line += "\r\n";
    if (platform::dos::append_whole("ZMERROR.DAT", line)) return;
    char report[160];
    std::snprintf(report, sizeof report, "ZMERROR.DAT: cannot append the error line: %s\n",
                  std::strerror(errno));
    platform::console::local_line(report);
}

void report_system_error(int error_number) {
    char line[160];
    std::snprintf(line, sizeof line, "MS-DOS Error: %s\n", std::strerror(error_number));
    platform::console::local_line(line);
}

}  // namespace door
