// zm-attach: shows a running node's console (served with DOOR_CONSOLE=listen:PATH, or the
// default zm-console.sock in its drop-file directory) in this terminal, as a local console
// would draw it, and sends the keys typed here to the node as BIOS key codes. Ctrl-] detaches
// and leaves the node running. The first viewer has the keyboard; later ones watch until it leaves.
#pragma once

#include <cstdint>
#include <string>

namespace platform::attach {

// The byte of zm-attach's own detach key, Ctrl-] (no sysop key of the kit).
inline constexpr uint8_t kDetachByte = 0x1D;

// Attaches to the node's socket with the terminal on in_fd / out_fd; returns the exit code:
// 0 detached or the node ended, 1 the node could not be reached, refused, speaks another
// protocol version, or its socket or serving process is not of this user or root (nothing is
// sent to it then), 2 no terminal.
int run(const std::string& socket_path, int in_fd, int out_fd);

}  // namespace platform::attach
