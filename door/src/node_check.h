// zm --check: the node's set-up as a run would find it, shown to the sysop setting it up.
#pragma once

namespace door {

// Prints the check's table and problems on standard output; 0 when a run would start cleanly,
// 1 otherwise. Opens no line and no console and writes no file.
int check_node();

}  // namespace door
