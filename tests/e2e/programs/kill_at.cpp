// Runs a program and kills it with SIGKILL the moment it makes a given system call, as a BBS or
// an operator could kill a door at any moment, here at a chosen one:
//
//     kill_at [--no-unnamed-files] [--no-openat2] CALL PROGRAM [ARGS...]
//
// CALL is fsync or rename (any call of that family), or none. A seccomp filter hands the call to
// this process, which kills the program before the call is made and exits as it ended (128 + 9).
// --no-unnamed-files makes open with O_TMPFILE fail with EOPNOTSUPP, as on a filesystem without
// unnamed files; --no-openat2 makes openat2 fail with ENOSYS, as on a kernel without it. Exits 125 with a
// line on standard error when the filter cannot be installed.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

int unavailable(const char* what) {
    std::fprintf(stderr, "kill_at: %s: %s\n", what, std::strerror(errno));
    return 125;
}

std::vector<long> calls_named(const char* name) {
    if (std::strcmp(name, "fsync") == 0) return {SYS_fsync, SYS_fdatasync};
    if (std::strcmp(name, "rename") == 0) {
        return {
#ifdef SYS_rename
            SYS_rename,
#endif
            SYS_renameat, SYS_renameat2};
    }
    return {};
}

sock_filter statement(unsigned short code, unsigned k) {
    return BPF_STMT(code, k);
}

sock_filter jump(unsigned short code, unsigned k, unsigned char if_true, unsigned char if_false) {
    return BPF_JUMP(code, k, if_true, if_false);
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    bool no_unnamed = false, no_openat2 = false;
    for (; argc > arg && argv[arg][0] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--no-unnamed-files") == 0) no_unnamed = true;
        if (std::strcmp(argv[arg], "--no-openat2") == 0) no_openat2 = true;
    }
    if (argc < arg + 2) {
        std::fputs("usage: kill_at [--no-unnamed-files] [--no-openat2] fsync|rename|none PROGRAM [ARGS...]\n",
                   stderr);
        return 2;
    }
    if (kArch == 0) {
        errno = ENOSYS;
        return unavailable("no seccomp filter for this architecture");
    }
    const std::vector<long> killed = calls_named(argv[arg]);
    char** program = argv + arg + 1;

    std::vector<sock_filter> filter;
    filter.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    filter.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    filter.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (long call : killed) {
        filter.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
        filter.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    }
    if (no_openat2) {
        filter.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1));
        filter.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
    }
    if (no_unnamed) {
        filter.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3));
        filter.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
        filter.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1));
        filter.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP));
    }
    filter.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog prog{static_cast<unsigned short>(filter.size()), filter.data()};

    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return unavailable("no_new_privs");
    const unsigned flags = killed.empty() ? 0 : SECCOMP_FILTER_FLAG_NEW_LISTENER;
    const long listener = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &prog);
    if (listener < 0) return unavailable("seccomp");

    const pid_t pid = ::fork();
    if (pid < 0) return unavailable("fork");
    if (pid == 0) {
        ::execv(program[0], program);  // the listener is closed on exec
        std::fprintf(stderr, "kill_at: cannot run %s: %s\n", program[0], std::strerror(errno));
        ::_exit(127);
    }
    // The program's descriptors are its own: this process keeps only the listener and stderr.
    for (int fd = 0; fd < 1024; ++fd) {
        if (fd != 2 && fd != static_cast<int>(listener)) ::close(fd);
    }
    const int exited = killed.empty() ? -1 : static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    while (exited >= 0) {
        pollfd fds[2] = {{static_cast<int>(listener), POLLIN, 0}, {exited, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;
        if (fds[0].revents & POLLIN) {
            seccomp_notif notice{};
            if (::ioctl(static_cast<int>(listener), SECCOMP_IOCTL_NOTIF_RECV, &notice) != 0) continue;
            ::kill(pid, SIGKILL);
            break;
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
