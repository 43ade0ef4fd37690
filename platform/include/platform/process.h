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
// Each runs once, also when exit() is reached again from inside one of them or the program ends
// through std::exit or a return from main. Registering a function twice has no further effect.
void at_exit(void (*fn)());

// Runs the command interpreter `command` (COMSPEC) on the console's terminal and waits for it.
// `command` is the program itself (searched in PATH when it has no slash), run without a shell
// in between and without arguments; it becomes the terminal's foreground job while it runs.
// The console is suspended around it. Returns false when there is no terminal or nothing could
// be run.
bool run_shell(const std::string& command);

// Ends the door as on carrier loss when SIGHUP, SIGTERM or SIGINT arrives: the kernel's next pass
// sees hangup_requested(). SIGPIPE is ignored. The handlers do not restart system calls, so a
// blocking wait returns with EINTR. Should the process still be running 3 seconds after the
// first of those signals (the kit never looked, or its shutdown is stuck), a watchdog runs the
// at_exit functions and ends it with exit code 1.
void install_signal_handlers();
bool hangup_requested();

// A descriptor that becomes readable, and stays so, once a hangup signal has arrived; -1 before
// install_signal_handlers(). Waits add it to their poll set so a signal cannot slip in unseen
// between the flag's test and the wait.
int hangup_descriptor();

}  // namespace platform::process
