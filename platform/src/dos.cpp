// DOS names resolved to Linux paths, text-mode line ends, and files replaced in one step.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "owned_fd.h"
#include "platform/links.h"
#include "platform/settings.h"

namespace platform::dos {
namespace {

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool has_drive(const std::string& name) {
    return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

std::string drive_variable(char letter) {
    std::string var = "DOOR_DRIVE_";
    var += static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    return var;
}

// The mapping of a drive letter: empty when unset.
std::string drive_mapping(char letter) {
    return settings::get(drive_variable(letter).c_str());
}

// The entry of `dir` equal to `name` regardless of case; the first in byte order when several
// match, so the choice does not depend on directory order. Empty when none.
std::string find_ignoring_case(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string best;
    while (const dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
        if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
    }
    ::closedir(d);
    return best;
}

// The mode without the DOS text flag 't', plus close-on-exec.
std::string linux_mode(const char* mode) {
    std::string m;
    for (const char* p = mode; *p; ++p)
        if (*p != 't') m += *p;
    m += 'e';
    return m;
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

std::string resolve(const std::string& dos_name) {
    std::string name = dos_name;
    for (char& c : name)
        if (c == '\\') c = '/';

    if (has_drive(name)) {
        const std::string mapped = drive_mapping(name[0]);
        std::string rest = name.substr(2);
        if (mapped.empty()) {
            name = rest.empty() ? std::string(".") : rest;
        } else {
            size_t skip = 0;
            while (skip < rest.size() && rest[skip] == '/') ++skip;
            name = mapped;
            if (!rest.empty() && skip < rest.size()) {
                if (name.back() != '/') name += '/';
                name += rest.substr(skip);
            } else if (skip > 0 && name.back() != '/') {
                name += '/';
            }
        }
    }
    if (name.empty()) return name;

    // Walk the components; once one is missing, the rest cannot exist and are kept as written.
    std::string out = name[0] == '/' ? "/" : "";
    bool searching = true;
    size_t pos = 0;
    while (pos < name.size()) {
        const size_t slash = name.find('/', pos);
        const size_t end = slash == std::string::npos ? name.size() : slash;
        std::string comp = name.substr(pos, end - pos);
        pos = end + 1;
        if (comp.empty()) continue;
        if (searching && comp != "." && comp != "..") {
            struct stat st {};
            if (::lstat((out + comp).c_str(), &st) != 0) {
                std::string found = find_ignoring_case(out, comp);
                if (found.empty())
                    searching = false;
                else
                    comp = found;
            }
        }
        out += comp;
        if (end < name.size()) out += '/';
    }
    return out;
}

bool check_drive_settings(settings::Unusable* unusable) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string mapped = drive_mapping(letter);
        if (mapped.empty() || is_directory(mapped)) continue;
        if (unusable)
            *unusable = {drive_variable(letter), mapped, "not an existing directory",
                         settings::kExitBadDrive};
        return false;
    }
    return true;
}

File open(const std::string& dos_name, const char* mode) {
    const std::string path = resolve(dos_name);
    int flags = 0;
    switch (mode[0]) {
        case 'r':
            flags = O_RDONLY;
            break;
        case 'w':
            flags = O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = O_WRONLY | O_CREAT | O_APPEND;
            break;
        default:
            errno = EINVAL;
            return nullptr;
    }
    if (std::strchr(mode, '+')) flags = (flags & ~O_ACCMODE) | O_RDWR;
    // Opened without waiting, so a FIFO without a writer or a device cannot hold the door up; what
    // is not a regular file is refused before it is read or written. A link another user planted
    // is refused as the kernel's protection of links would refuse it.
    OwnedFd fd(links::open_file(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd) return nullptr;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        const int refused = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        fd.reset();
        errno = refused;
        return nullptr;
    }
    // A file only read stays without waiting: a kernel file that stats as regular but whose read
    // waits for news (/proc/kmsg, a tracing pipe) gives what it holds, then reads as ended.
    if ((flags & O_ACCMODE) != O_RDONLY) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    File f(::fdopen(fd.get(), linux_mode(mode).c_str()));
    if (f) fd.release();
    return f;
}

char* read_text_line(char* buf, int n, std::FILE* f) {
    if (n <= 0 || !std::fgets(buf, n, f)) return nullptr;
    const size_t len = std::strlen(buf);
    if (len >= 2 && buf[len - 2] == '\r' && buf[len - 1] == '\n') {
        buf[len - 2] = '\n';
        buf[len - 1] = '\0';
    } else if (len > 0 && buf[len - 1] == '\r' && len + 1 == static_cast<size_t>(n)) {
        // The buffer filled up with a CR: if its LF comes next, the pair ends this line.
        const int next = std::getc(f);
        if (next == '\n')
            buf[len - 1] = '\n';
        else if (next != EOF)
            std::ungetc(next, f);
    }
    return buf;
}

void write_text(std::FILE* f, const char* text) {
    const char* start = text;
    for (const char* p = text; *p; ++p) {
        if (*p != '\n') continue;
        std::fwrite(start, 1, static_cast<size_t>(p - start), f);
        std::fputs("\r\n", f);
        start = p + 1;
    }
    std::fputs(start, f);
}

namespace {

// The file a name stands for: a symbolic link is followed to the file it names (through every
// link on the way), so that file is replaced and the link stays. Empty with errno set when the
// link leads nowhere, or is one the rule for links does not let this process follow.
std::string file_behind(const std::string& path) {
    if (!links::may_follow(path)) return {};
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string named(real);
    std::free(real);
    return named;
}

}  // namespace

namespace {

// A copy of a file being replaced gets a name only for the moment it is renamed into place (or,
// where the filesystem has no unnamed files, while it is written): "." + name + "." + process +
// this ending, readable by its owner only. One left by a door killed at that moment is removed
// by the next replacement of the file.
constexpr char kCopyEnding[] = ".zm-new";

std::string copy_name(const std::string& base, pid_t pid) {
    return "." + base + "." + std::to_string(pid) + kCopyEnding;
}

// Removes the copies of `base` that doors which no longer run left in the directory.
void remove_stale_copies(int dir_fd, const std::string& base) {
    const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    const std::string prefix = "." + base + ".";
    const size_t ending = sizeof kCopyEnding - 1;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() + ending || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - ending, ending, kCopyEnding) != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - ending);
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid == ::getpid() || (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH))
            ::unlinkat(dir_fd, name.c_str(), 0);
    }
    ::closedir(d);
}

// Gives an unnamed file the name `name` in the directory: directly where this process may,
// else through its entry in /proc.
bool link_unnamed(int fd, int dir_fd, const std::string& name) {
    if (::linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Writes the copy, readable by its owner only, with the old file's owner when allowed (root;
// otherwise at least its group), and makes it durable. False with errno set.
bool write_copy(int fd, const struct stat* old, const std::string& content) {
    if (::fchmod(fd, 0600) != 0) return false;
    if (old && ::fchown(fd, old->st_uid, old->st_gid) != 0) {
        const int group_kept = ::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
        static_cast<void>(group_kept);
    }
    return write_all(fd, content.data(), content.size()) && ::fsync(fd) == 0;
}

}  // namespace

bool replace_file(const std::string& path, const std::string& content) {
    const std::string target = file_behind(resolve(path));
    if (target.empty()) return false;
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        errno = EISDIR;
        return false;
    }
    OwnedFd dir_fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd) return false;
    remove_stale_copies(dir_fd.get(), base);

    struct stat old {};
    const bool had = ::fstatat(dir_fd.get(), base.c_str(), &old, 0) == 0;
    const mode_t mode = had ? old.st_mode & 07777 : 0666 & ~current_umask();
    const std::string copy = copy_name(base, ::getpid());

    // An unnamed file first: a door killed before it is in place leaves nothing behind. It is
    // named for the rename alone, as it is where the filesystem has no unnamed files.
    OwnedFd fd(::openat(dir_fd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    bool named = false;
    if (fd) {
        if (!write_copy(fd.get(), had ? &old : nullptr, content)) return false;
        ::unlinkat(dir_fd.get(), copy.c_str(), 0);  // a copy of an earlier process of this number
        named = link_unnamed(fd.get(), dir_fd.get(), copy);
        if (!named) fd.reset();
    }
    if (!named) {
        ::unlinkat(dir_fd.get(), copy.c_str(), 0);
        fd.reset(
            ::openat(dir_fd.get(), copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) return false;
    }
    if ((!named && !write_copy(fd.get(), had ? &old : nullptr, content)) ||
        ::renameat(dir_fd.get(), copy.c_str(), dir_fd.get(), base.c_str()) != 0) {
        const int saved = errno;
        ::unlinkat(dir_fd.get(), copy.c_str(), 0);
        errno = saved;
        return false;
    }
    // In place now: the old file's mode, which only its owner could read while it was a copy.
    const int mode_kept = ::fchmod(fd.get(), mode);
    static_cast<void>(mode_kept);
    fd.reset();
    // Make the rename itself durable; a failure here no longer affects the file's content.
    ::fsync(dir_fd.get());
    return true;
}

bool append_whole(const std::string& dos_name, const std::string& bytes) {
    File f = open(dos_name, "a");
    if (!f) return false;
    const int fd = ::fileno(f.get());
    ssize_t n;
    do {
        n = ::write(fd, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(bytes.size())) return true;
    if (n > 0) {
        // A short write (the disk filled up): the piece is taken back, unless another writer has
        // appended after it meanwhile.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        struct stat st {};
        if (end >= n && ::fstat(fd, &st) == 0 && st.st_size == end) {
            const int taken_back = ::ftruncate(fd, end - n);
            static_cast<void>(taken_back);
        }
        errno = ENOSPC;
    } else if (n == 0) {
        errno = ENOSPC;
    }
    return false;
}

std::string current_directory() {
    std::vector<char> buf(256);
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return ".";
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data());
}

bool change_directory(const std::string& path) {
    return ::chdir(resolve(path).c_str()) == 0;
}

}  // namespace platform::dos
