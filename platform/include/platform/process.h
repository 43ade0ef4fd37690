// Process services: the exit code, running the sysop's shell, and the hook tests use for exits.
#pragma once

#include <functional>
#include <string>

namespace platform::process {

// Ends the process with the errorlevel's low 8 bits as exit code, after the console is put back.
// With a test hook installed, the hook runs instead (it must not return: it throws).
[[noreturn]] void exit(int errorlevel);

void set_exit_hook(std::function<void(int)> hook);

// Functions run on every way out, last registered first (the console's restore, the line's flush).
void at_exit(void (*fn)());

// Runs the command interpreter `command` (COMSPEC) on the console's terminal and waits for it.
// Returns false when there is no terminal or nothing could be run.
bool run_shell(const std::string& command);

// Ends the door as on carrier loss when SIGHUP, SIGTERM or SIGINT arrives: the kernel's next pass
// sees hangup_requested(). SIGPIPE is ignored.
void install_signal_handlers();
bool hangup_requested();

}  // namespace platform::process
