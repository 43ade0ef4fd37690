// DOOR_CONSOLE as a setting: its value in force (the default chosen when it is unset), the
// forms it takes and why a value cannot be used, apart from the console's drawing.
#pragma once

#include <string>

#include "platform/settings.h"

namespace platform::console::setting {

inline constexpr const char kNoSocketPath[] = "the socket path is missing";
inline constexpr const char kUnknownForm[] = "expected tty, none, a terminal device path or listen:PATH";
// In a local log-on nobody else can type: a console the sysop cannot type on is refused.
inline constexpr const char kNoKeyboard[] = "a local log-on (speed 0) needs a console the sysop can type on";

// The console DOOR_CONSOLE names, its default filled in (*implicit: it was unset), and the
// node's socket in socket_directory (empty when that is not known).
std::string in_force(bool caller_on_stdio, const std::string& socket_directory,
                     const std::string& socket_name, bool* implicit, std::string* node_socket);

// Whether a run refuses a listen: console it cannot serve (else it goes on headless); the set-up
// check gives the same answer. In a local log-on the socket, named or the node's default, is the
// sysop's only keyboard.
bool refused_unserved(bool local_logon);

// Why open() would refuse the value, or have to run headless, found without opening anything;
// empty when it would open.
std::string check(const std::string& value, bool implicit, bool local_logon);

// A value that cannot be used: why, for start-up to report; false, for open() to return.
bool refuse(settings::Unusable* unusable, const std::string& value, const std::string& reason);

// A value the console runs headless in place of: why, for start-up to report; true, for open().
bool fall_back(settings::Unusable* headless, const std::string& value, const std::string& reason);

}  // namespace platform::console::setting
