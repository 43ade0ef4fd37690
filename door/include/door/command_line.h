// What the door answers on its command line. A BBS starts the door with whatever arguments it
// builds and the door reads none of them; only a sysop's --version, --help and --check as the
// first argument are answered, each without starting the door.
#pragma once

namespace door {

// The exit code when argv asks for one of those answers (already given), else -1: run the door.
int answer_command_line(int argc, char** argv);

// The door's name and version, as --version prints it.
const char* version_text();

}  // namespace door
