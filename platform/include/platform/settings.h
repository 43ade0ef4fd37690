// Settings read from the environment (the door has no command line), and the exit codes
// with which the program ends when one of them cannot be used.
#pragma once

#include <string>

namespace platform::settings {

// Exit codes for settings that cannot be used; each comes with one line on standard error.
inline constexpr int kExitBadLine = 90;     // DOOR_LINE
inline constexpr int kExitBadConsole = 91;  // DOOR_CONSOLE
inline constexpr int kExitBadDrive = 92;    // DOOR_DRIVE_<letter>

// The environment variable's value, or an empty string when it is unset.
std::string get(const char* name);

}  // namespace platform::settings
