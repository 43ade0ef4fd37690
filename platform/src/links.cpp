// The kernel's rule for following links, applied by the door itself.
#include "platform/links.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

namespace platform::links {
namespace {

// As many links as the kernel follows in one name.
constexpr int kMaxHops = 40;

// The link's own text, or empty when it cannot be read.
std::string link_text(const std::string& path, off_t size_hint) {
    std::vector<char> buf(static_cast<size_t>(size_hint > 0 ? size_hint : 255) + 1);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

// The kernel's test for one link: may this process follow the link `link` (lstat'ed) found in
// the directory `directory`?
bool follows(const struct stat& link, const std::string& directory) {
    struct stat dir {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// Puts the components of `path` in front of `rest`, in order.
void push_components(const std::string& path, std::deque<std::string>& rest) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        const size_t slash = path.find('/', pos);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > pos) parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    rest.insert(rest.begin(), parts.begin(), parts.end());
}

// open(2) that refuses a link anywhere in the name (ELOOP); ENOSYS where the kernel cannot.
int open_without_links(const std::string& path, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

}  // namespace

bool may_follow(const std::string& path) {
    // The name is walked as the kernel walks it, one component at a time; every link met on the
    // way (a directory's as well as the file's) is put to the rule in the directory holding it.
    std::deque<std::string> rest;
    push_components(path, rest);
    std::string done = !path.empty() && path[0] == '/' ? "/" : "";
    int hops = 0;
    while (!rest.empty()) {
        const std::string component = rest.front();
        rest.pop_front();
        if (component == ".") continue;
        std::string name = done;
        name += component;
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) return true;  // missing: the open finds out
        if (!S_ISLNK(st.st_mode)) {
            done = std::move(name);
            done += '/';
            continue;
        }
        if (!follows(st, done)) {
            errno = EACCES;
            return false;
        }
        if (++hops > kMaxHops) {
            errno = ELOOP;
            return false;
        }
        const std::string target = link_text(name, st.st_size);
        if (target.empty()) return true;  // gone meanwhile: the open finds out
        if (target[0] == '/') done.assign(1, '/');
        push_components(target, rest);
    }
    return true;
}

int open_file(const std::string& path, int flags, mode_t mode) {
    // First without following any link, so that a name without links is opened as it is looked
    // at; a name that holds links is walked, as is every name where the kernel cannot refuse
    // links itself (no openat2, or a filter that forbids it).
    const int fd = open_without_links(path, flags, mode);
    if (fd >= 0 || (errno != ELOOP && errno != ENOSYS && errno != EPERM && errno != EINVAL)) return fd;
    if (!may_follow(path)) return -1;
    return ::open(path.c_str(), flags, mode);
}

}  // namespace platform::links
