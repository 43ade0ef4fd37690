// The kernel's rule for following links, applied by the door itself.
#include "platform/links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform::links {
namespace {

// As many links as the kernel follows in one name.
constexpr int kMaxHops = 40;

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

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
    if (::stat(directory.c_str(), &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

}  // namespace

bool may_follow(const std::string& path) {
    std::string name = path;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        const std::string directory = directory_of(name);
        if (!follows(st, directory)) {
            errno = EACCES;
            return false;
        }
        const std::string target = link_text(name, st.st_size);
        if (target.empty()) return true;  // gone meanwhile: the open finds out
        name = target[0] == '/' ? target : directory + "/" + target;
    }
    errno = ELOOP;
    return false;
}

int open_file(const std::string& path, int flags, mode_t mode) {
    // First without following, so a link planted after a look cannot be taken for a plain file.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != ELOOP) return fd;
    if (!may_follow(path)) return -1;
    return ::open(path.c_str(), flags, mode);
}

}  // namespace platform::links
