// Parsing DOOR_LINE and opening the backend it names.
//
//   stdio (default)     standard input and output
//   fd:N                an inherited descriptor (socket, terminal or pipe)
//   tcp:HOST:PORT       a TCP connection the door opens
//   unix:PATH           a unix-socket connection the door opens
//   /dev/...            a serial device or pseudo-terminal, driven with termios
// Options follow after commas:
//   telnet              telnet commands stripped from input, byte 255 doubled on output,
//                       negotiation answered (WILL ECHO, WILL SUPPRESS-GO-AHEAD, binary accepted)
//   clocal              a device's carrier line is ignored
//   utf8                output translated from code page 437 to UTF-8, UTF-8 input back to it
// A value that cannot be used (unknown form or option, a device, socket or descriptor that cannot
// be opened) is reported by check_line_setting() and serial::open() for start-up to act on.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/serial.h"
#include "platform/settings.h"

namespace platform::serial {

struct LineSetting {
    enum class Kind { Stdio, Fd, Tcp, Unix, Device } kind = Kind::Stdio;
    int fd = -1;
    std::string host;  // tcp
    std::string port;  // tcp
    std::string path;  // unix or device
    bool telnet = false;
    bool clocal = false;
    bool utf8 = false;
};

// Parses a DOOR_LINE value; std::nullopt with a reason in *error when it cannot be used.
std::optional<LineSetting> parse_line_setting(const std::string& text, std::string* error);

// Opens the line; nullptr with a reason in *error when that fails.
std::unique_ptr<Backend> open_line(const LineSetting& setting, std::string* error);

// The line used when DOOR_LINE is unset (a drop file may name a descriptor: "fd:N"); default "stdio".
void set_fallback_line(const std::string& text);

// The setting in force: DOOR_LINE, else the fallback. Checked at start-up before anything is sent.
std::string line_setting();

// Checks the setting's form without opening anything; false with what is wrong in *unusable (when
// not null, exit code kExitBadLine). Start-up calls it to refuse a bad setting before anything is sent.
bool check_line_setting(settings::Unusable* unusable);

// True when the caller's line is the program's standard input and output.
bool line_is_stdio();

// True when descriptor fd reaches the caller as the line does: it is the same open file (a socket,
// a pipe) or the same terminal as the line in force, that is standard input or output for stdio,
// the descriptor fd:N names, or the device the line opens. Judged from the setting, whether the
// line is open yet or not; false for a connection the door opens itself.
bool is_callers_line(int fd);

}  // namespace platform::serial
