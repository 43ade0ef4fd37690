// Process services: exit code, exit hook, shell, signals. (placeholder for shell and signals)
#include "platform/process.h"

#include <cstdlib>
#include <utility>

namespace platform::process {
namespace {

std::function<void(int)> exit_hook;

}  // namespace

void set_exit_hook(std::function<void(int)> hook) { exit_hook = std::move(hook); }

void exit(int errorlevel) {
    if (exit_hook) exit_hook(errorlevel);
    std::exit(errorlevel & 0xFF);
}

void at_exit(void (*fn)()) { std::atexit(fn); }

bool run_shell(const std::string& command) { return false; }

void install_signal_handlers() {}
bool hangup_requested() { return false; }

}  // namespace platform::process
