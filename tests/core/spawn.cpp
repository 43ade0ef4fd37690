// Starting a child program: see spawn.h.
#include "spawn.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

// Forks a child that arranges its own session, directory and descriptors before it becomes the
// requested program; the parent gets the pid at once and has to wait for it itself. A list from
// environment_with suits ChildOptions::env, which replaces the inherited environment instead of
// adding to it.
extern char** environ;

namespace test_core {

pid_t spawn(const ChildOptions& options) {
    std::vector<std::string> env_strings = options.env;
    std::vector<char*> envp;
    // These pointers lead into the strings' own buffers, so env_strings must stay unchanged until
    // the exec.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings = options.argv;
    std::vector<char*> argv;
    for (auto& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string dir = options.dir.string();

    const pid_t pid = fork();
    // Parent and failed fork both leave here; the child never returns, ending in exec or _exit.
    if (pid != 0) return pid;
    if (options.new_session) setsid();
    if (options.new_user_namespace && unshare(CLONE_NEWUSER) != 0) _exit(125);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    if (options.in >= 0) dup2(options.in, 0);
    if (options.out >= 0) dup2(options.out, 1);
    if (options.err >= 0) dup2(options.err, 2);
    // Needs setsid done and descriptor 0 already replaced.
    if (options.new_session && options.controlling_terminal) ioctl(0, TIOCSCTTY, 0);
    int first_closed = options.line_fd;
    if (options.line >= 0) {
        if (options.line == options.line_fd) {
            // dup2 onto the same number changes nothing, so close-on-exec is cleared by hand.
            fcntl(options.line_fd, F_SETFD, 0);
        } else {
            dup2(options.line, options.line_fd);
        }
        first_closed = options.line_fd + 1;
    }
    // With line_fd 3, closing starts at 4 when a line is given, otherwise at 3.
    if (options.close_others) syscall(SYS_close_range, first_closed, ~0U, 0);
    if (options.search_path) {
        execvpe(argv[0], argv.data(), envp.data());
    } else {
        execve(argv[0], argv.data(), envp.data());
    }
    static const char kFailed[] = "cannot run the program\n";
    ssize_t ignored = write(2, kFailed, sizeof kFailed - 1);
    (void)ignored;
    _exit(127);
}

std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    for (const auto& [name, value] : changes) env[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

}  // namespace test_core
