// The caller's line in-process on a socket pair, for tests and benchmarks of the driver and the
// kit on a real descriptor.
#pragma once

#include <string>

namespace test_core {

// One end of a new socket pair becomes the caller's line, opened as DOOR_LINE=fd:N would open it.
// Returns the other end (the caller's), or -1 with why in *error.
int use_socket_line(std::string* error);

}  // namespace test_core
