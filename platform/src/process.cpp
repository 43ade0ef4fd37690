// Process services: exit code and exit functions, the sysop's shell, hangup signals.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/serial.h"
#include "platform/trace.h"

namespace platform::process {
namespace {

constexpr int kWatchdogSeconds = 3;
constexpr int kLastResortSeconds = 1;

std::function<void(int)> exit_hook;

std::mutex exit_functions_mutex;
std::vector<void (*)()> exit_functions;
bool trampoline_registered = false;

volatile std::sig_atomic_t hangup_flag = 0;  // the first hangup signal's number, once one came
int hangup_pipe[2] = {-1, -1};
std::atomic<pid_t> shell_pid{0};

// Runs the registered functions, last first; each is taken off the list before it runs, so a
// nested exit or a second way out never runs one twice.
void run_exit_functions() {
    for (;;) {
        void (*fn)() = nullptr;
        {
            std::lock_guard<std::mutex> lock(exit_functions_mutex);
            if (exit_functions.empty()) return;
            fn = exit_functions.back();
            exit_functions.pop_back();
        }
        fn();
    }
}

void exit_trampoline() {
    run_exit_functions();
}

void on_hangup_signal(int sig) {
    const int saved = errno;
    if (hangup_flag == 0) hangup_flag = sig;
    if (hangup_pipe[1] >= 0) {
        const char byte = 'h';
        const ssize_t n = ::write(hangup_pipe[1], &byte, 1);
        static_cast<void>(n);
    }
    errno = saved;
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGHUP:
            return "SIGHUP";
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        default:
            return "a signal";
    }
}

// Waits for the first hangup signal, gives the kit time to end the door, then ends it. The
// signal is traced from here, outside the handler.
void watchdog(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    if (trace::on()) trace::note("signal", "%s: the call ends as on carrier loss", signal_name(hangup_flag));
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += kWatchdogSeconds;
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    if (trace::on())
        trace::note("exit", "still running %d s after the signal: exit code 1, no drop file",
                    kWatchdogSeconds);
    const pid_t shell = shell_pid.load();
    if (shell > 0) ::kill(-shell, SIGHUP);
    // The exit functions may block behind whatever held the door up (a terminal or a stream
    // that does not drain): the end comes a second later all the same.
    std::thread([] {
        timespec second{kLastResortSeconds, 0};
        while (::nanosleep(&second, &second) != 0 && errno == EINTR) {
        }
        ::_exit(1);
    }).detach();
    run_exit_functions();
    std::fflush(nullptr);
    ::_exit(1);
}

// Sets the terminal's foreground process group with SIGTTOU held off (we may be in the background).
void set_foreground(int tty, pid_t group) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    ::tcsetpgrp(tty, group);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The sysop's terminal: the console's own descriptor when it is one, else the controlling terminal.
int open_terminal(bool* owned) {
    const int fd = console::input_descriptor();
    *owned = false;
    if (fd >= 0 && ::isatty(fd)) return fd;
    *owned = true;
    return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

[[noreturn]] void exec_shell_child(const std::string& command, int tty, bool foreground, int report_fd) {
    if (foreground) {
        ::setpgid(0, 0);
        set_foreground(tty, ::getpid());
    } else {
        // A terminal that is not ours: the shell gets its own session with it as controlling tty.
        ::setsid();
        ::ioctl(tty, TIOCSCTTY, 0);
    }
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU})
        std::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    ::dup2(tty, 2);
    char* argv[] = {const_cast<char*>(command.c_str()), nullptr};
    ::execvp(argv[0], argv);
    const int err = errno;
    const ssize_t n = ::write(report_fd, &err, sizeof err);
    static_cast<void>(n);
    ::_exit(127);
}

// Waits for the shell to end. A hangup signal (the BBS ending the door) ends the shell too, so
// nothing is left behind; it is seen whenever it came, through the hangup descriptor, and the
// child's end through a pidfd (or, without one, by looking every 100 ms).
void wait_for_shell(pid_t pid) {
    const int child = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool hung_up = false;
    for (;;) {
        if (hangup_flag && !hung_up) {
            hung_up = true;
            ::kill(-pid, SIGHUP);
            ::kill(pid, SIGHUP);
        }
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        pollfd fds[2];
        nfds_t n = 0;
        if (child >= 0) fds[n++] = pollfd{child, POLLIN, 0};
        if (!hung_up && hangup_pipe[0] >= 0) fds[n++] = pollfd{hangup_pipe[0], POLLIN, 0};
        ::poll(fds, n, child >= 0 ? -1 : 100);
    }
    if (child >= 0) ::close(child);
}

}  // namespace

void set_exit_hook(std::function<void(int)> hook) {
    exit_hook = std::move(hook);
}

void exit(int errorlevel) {
    if (trace::on()) trace::note("exit", "exit code %d", errorlevel & 0xFF);
    if (exit_hook) exit_hook(errorlevel);
    run_exit_functions();
    std::exit(errorlevel & 0xFF);
}

void at_exit(void (*fn)()) {
    std::lock_guard<std::mutex> lock(exit_functions_mutex);
    if (!trampoline_registered) {
        trampoline_registered = true;
        std::atexit(exit_trampoline);
    }
    if (std::find(exit_functions.begin(), exit_functions.end(), fn) == exit_functions.end())
        exit_functions.push_back(fn);
}

bool run_shell(const std::string& command) {
    if (command.empty() || !console::has_terminal()) return false;
    bool owned = false;
    const int tty = open_terminal(&owned);
    if (tty < 0) return false;

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (owned) ::close(tty);
        return false;
    }
    const bool foreground = ::tcgetpgrp(tty) == ::getpgrp();
    console::suspend();
    serial::flush_output();  // the caller's line has no transmitter while the shell runs
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) exec_shell_child(command, tty, foreground, report[1]);
    ::close(report[1]);

    bool ran = false;
    if (pid > 0) {
        shell_pid = pid;
        if (foreground) {
            ::setpgid(pid, pid);
            set_foreground(tty, pid);
        }
        int err = 0;
        ssize_t n;
        while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
        }
        ran = n == 0;  // the report pipe closed on a successful exec
        wait_for_shell(pid);
        shell_pid = 0;
        if (foreground) set_foreground(tty, ::getpgrp());
    }
    ::close(report[0]);
    if (owned) ::close(tty);
    console::resume();
    return ran;
}

void install_signal_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;

    if (::pipe2(hangup_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        // The watchdog thread never takes the signals, so they interrupt the door's own waits.
        sigset_t block, old;
        sigemptyset(&block);
        for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) sigaddset(&block, sig);
        ::pthread_sigmask(SIG_BLOCK, &block, &old);
        std::thread(watchdog, hangup_pipe[0]).detach();
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    } else {
        hangup_pipe[0] = hangup_pipe[1] = -1;
    }

    struct sigaction sa {};
    sa.sa_handler = on_hangup_signal;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: blocking calls return with EINTR
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) ::sigaction(sig, &sa, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool hangup_requested() {
    return hangup_flag != 0;
}

int hangup_descriptor() {
    return hangup_pipe[0];
}

}  // namespace platform::process
