// DOOR_LINE: parsing the setting and opening the backend it names.
#include "platform/line_config.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <climits>

#include "line_fd.h"
#include "platform/settings.h"

namespace platform::serial {
namespace {

// Read by line_setting() only while DOOR_LINE is empty. The text is stored unparsed, so a bad one
// is noticed only when a later call parses it.
std::string fallback_line;

bool starts_with(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Returns false in every case, so a parser can report and leave in one statement. A null error is
// allowed: line_is_stdio() and is_callers_line() want only the verdict.
bool fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

// The backend part, before the first comma.
bool parse_backend(const std::string& text, LineSetting& setting, std::string* error) {
    if (text == "stdio") {
        setting.kind = LineSetting::Kind::Stdio;
    } else if (starts_with(text, "fd:")) {
        const std::string digits = text.substr(3);
        int fd = -1;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
        // from_chars stops at the first character that is no digit, so "fd:3x" is caught by the
        // end check and a number too large for int by ec. It does accept a minus sign, hence the
        // test for fd < 0.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || fd < 0)
            return fail(error, "fd: needs a descriptor number");
        setting.kind = LineSetting::Kind::Fd;
        setting.fd = fd;
    } else if (starts_with(text, "tcp:")) {
        const std::string rest = text.substr(4);
        // The last colon separates the port, because an IPv6 host has colons of its own:
        // "[::1]:2323" splits at index 5 into "[::1]" and "2323", and the brackets then come off
        // to leave "::1". The port stays text and is not checked here.
        const size_t colon = rest.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size())
            return fail(error, "tcp: needs HOST:PORT");
        std::string host = rest.substr(0, colon);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        // "[]:23" passes the earlier test and becomes empty only once its brackets are gone.
        if (host.empty()) return fail(error, "tcp: needs HOST:PORT");
        setting.kind = LineSetting::Kind::Tcp;
        setting.host = host;
        setting.port = rest.substr(colon + 1);
    } else if (starts_with(text, "unix:")) {
        if (text.size() == 5) return fail(error, "unix: needs a socket path");
        setting.kind = LineSetting::Kind::Unix;
        setting.path = text.substr(5);
    } else if (starts_with(text, "/")) {
        setting.kind = LineSetting::Kind::Device;
        setting.path = text;
    } else {
        return fail(error, "unknown line (use stdio, fd:N, tcp:HOST:PORT, unix:PATH or a device path)");
    }
    return true;
}

// A descriptor's file as far as telling two apart needs: /dev/tty stands for the controlling
// terminal, which another descriptor may have opened by its own name.
struct FileId {
    struct stat st {};
    bool controlling = false;  // the controlling terminal of this process
};

bool file_id(int fd, FileId* id) {
    if (::fstat(fd, &id->st) != 0) return false;
    // tcgetsid() succeeds only on the calling process's controlling terminal, which makes it the
    // test for that.
    id->controlling = S_ISCHR(id->st.st_mode) && ::isatty(fd) && ::tcgetsid(fd) != -1;
    return true;
}

bool is_dev_tty(const struct stat& st) {
    // Character device 5, 0 is /dev/tty on Linux.
    return S_ISCHR(st.st_mode) && st.st_rdev == makedev(5, 0);
}

// The same terminal (one device, or /dev/tty and the controlling terminal), else the same file.
bool same_place(const FileId& a, const FileId& b) {
    // Terminals are compared by device number, since two nodes with different inodes can lead to
    // one device.
    if (S_ISCHR(a.st.st_mode) && S_ISCHR(b.st.st_mode)) {
        if (a.st.st_rdev == b.st.st_rdev) return true;
        return (is_dev_tty(a.st) && b.controlling) || (is_dev_tty(b.st) && a.controlling);
    }
    // An inode number is unique only within its file system, so the device must match too.
    return a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino;
}

}  // namespace

std::optional<LineSetting> parse_line_setting(const std::string& text, std::string* error) {
    LineSetting setting;
    size_t comma = text.find(',');
    // Without a comma, find() gives npos and substr() takes the whole text. A path or host
    // therefore cannot contain a comma.
    if (!parse_backend(text.substr(0, comma), setting, error)) return std::nullopt;
    while (comma != std::string::npos) {
        const size_t next = text.find(',', comma + 1);
        // In "stdio,telnet,utf8" the commas are at 5 and 12, so the first option is 12 - 5 - 1 = 6
        // characters long. A trailing comma yields an empty option, which is refused as unknown.
        const std::string option =
            text.substr(comma + 1, next == std::string::npos ? next : next - comma - 1);
        if (option == "telnet") {
            setting.telnet = true;
        } else if (option == "clocal") {
            setting.clocal = true;
        } else if (option == "utf8") {
            setting.utf8 = true;
        } else {
            fail(error, "unknown option \"" + option + "\" (use telnet, clocal or utf8)");
            return std::nullopt;
        }
        comma = next;
    }
    return setting;
}

std::unique_ptr<Backend> open_line(const LineSetting& setting, std::string* error) {
    // The openers write their reason through the pointer, so they get a local string and the
    // caller may still pass null. The caller's string is changed only on failure.
    std::string reason;
    std::unique_ptr<Backend> line;
    switch (setting.kind) {
        case LineSetting::Kind::Stdio:
            line = open_stdio_line(&reason);
            break;
        case LineSetting::Kind::Fd:
            line = open_fd_line(setting.fd, &reason);
            break;
        case LineSetting::Kind::Tcp:
            line = open_tcp_line(setting.host, setting.port, &reason);
            break;
        case LineSetting::Kind::Unix:
            line = open_unix_line(setting.path, &reason);
            break;
        case LineSetting::Kind::Device:
            line = open_device_line(setting.path, setting.clocal, &reason);
            break;
    }
    if (!line && error) *error = reason;
    return line;
}

void set_fallback_line(const std::string& text) {
    fallback_line = text;
}

std::string line_setting() {
    // A DOOR_LINE that is set but empty counts as not set.
    std::string value = settings::get("DOOR_LINE");
    if (!value.empty()) return value;
    return fallback_line.empty() ? "stdio" : fallback_line;
}

bool line_is_stdio() {
    const auto setting = parse_line_setting(line_setting(), nullptr);
    return setting && setting->kind == LineSetting::Kind::Stdio;
}

bool is_callers_line(int fd) {
    FileId target;
    if (!file_id(fd, &target)) return false;
    const auto setting = parse_line_setting(line_setting(), nullptr);
    if (!setting) return false;
    const auto same_as = [&target](int line_fd) {
        FileId line;
        return file_id(line_fd, &line) && same_place(target, line);
    };
    switch (setting->kind) {
        case LineSetting::Kind::Stdio:
            // Input and output can be redirected separately, so a match with either is enough.
            return same_as(STDIN_FILENO) || same_as(STDOUT_FILENO);
        case LineSetting::Kind::Fd:
            return same_as(setting->fd);
        case LineSetting::Kind::Device: {
            FileId line;
            // stat() identifies the device by its path, without opening it.
            return ::stat(setting->path.c_str(), &line.st) == 0 && same_place(target, line);
        }
        // These settings name a socket to connect, with no descriptor or device to compare
        // against.
        case LineSetting::Kind::Tcp:
        case LineSetting::Kind::Unix:
            break;
    }
    return false;
}

bool check_line_setting(settings::Unusable* unusable) {
    std::string reason;
    if (parse_line_setting(line_setting(), &reason)) return true;
    // Filled only on failure; a usable setting leaves the caller's structure as it was.
    if (unusable) *unusable = {"DOOR_LINE", line_setting(), reason, settings::kExitBadLine};
    return false;
}

}  // namespace platform::serial
