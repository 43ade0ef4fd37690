// DOS names resolved to Linux paths, text-mode line ends, and files replaced in one step.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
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
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (!links::may_follow(path)) return {};
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string named(real);
    std::free(real);
    return named;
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

    std::vector<char> temp(dir.begin(), dir.end());
    const std::string pattern = "." + base + ".XXXXXX";
    temp.insert(temp.end(), pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;

    bool ok = true;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        // Same owner when allowed (root); otherwise at least the group, and always the mode.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            const int group_kept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            static_cast<void>(group_kept);
        }
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    } else {
        ok = ::fchmod(fd, 0666 & ~current_umask()) == 0;
    }
    ok = ok && write_all(fd, content.data(), content.size());
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.data(), target.c_str()) == 0;
    if (!ok) {
        const int saved = errno;
        ::unlink(temp.data());
        errno = saved;
        return false;
    }
    // Make the rename itself durable; a failure here no longer affects the file's content.
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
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
