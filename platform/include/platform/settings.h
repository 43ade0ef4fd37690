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

// A setting that cannot be used, as the platform function that found it tells it: start-up
// reports it in one line and ends the program with exit_code. The platform never ends the
// program over a setting itself.
struct Unusable {
    std::string name;    // the variable: DOOR_LINE, DOOR_CONSOLE, DOOR_DRIVE_C, ...
    std::string value;   // its value, or the default taken in its place
    std::string reason;  // why it cannot be used
    int exit_code = 0;   // one of the codes above
};

// How a setting that cannot be used is told, in one line without its line end:
// NAME "VALUE": REASON. Start-up puts the program's name in front on standard error.
std::string describe(const Unusable& unusable);

}  // namespace platform::settings
