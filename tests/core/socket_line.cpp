// The caller's line on a socket pair: see socket_line.h.
#include "socket_line.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform/line_config.h"
#include "platform/serial.h"

namespace test_core {

// Makes a connected stream pair and passes sv[1] to the serial layer by number, as setting text.
// On failure both ends are closed here; on success sv[0] is returned and closing it falls to the
// caller.
int use_socket_line(std::string* error) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        *error = "no socket pair";
        return -1;
    }
    const auto setting = platform::serial::parse_line_setting("fd:" + std::to_string(sv[1]), error);
    auto line = setting ? platform::serial::open_line(*setting, error) : nullptr;
    if (!line) {
        ::close(sv[0]);
        ::close(sv[1]);
        return -1;
    }
    platform::serial::use_backend(std::move(line));
    return sv[0];
}

}  // namespace test_core
