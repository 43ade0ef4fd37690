// The error log ZMERROR.DAT and the local-only system error line.
#pragma once

#include <cstddef>

namespace door {

// Local time `seconds` (since the epoch) as "Mon Mar 04 09:05:03 2024": 24 characters and a NUL.
inline constexpr std::size_t kStampSize = 25;
void time_stamp(long long seconds, char (&out)[kStampSize]);

// Appends one line to ZMERROR.DAT: text, detail, the time stamp of `when`, a newline, in one
// write, so the line is there whole or not at all. When the log cannot be opened (or is not a
// regular file) or written (a full disk), that is reported on the local screen and on standard
// error, and the door goes on.
void log_error(const char* text, const char* detail, long long when);

// "MS-DOS Error: " and the system's text for `error_number`, on the local screen only.
void report_system_error(int error_number);

}  // namespace door
