// The trace file: records formatted here, each written with one append so that records of the
// main thread and of the signal watchdog never interleave.
#include "platform/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "lasting.h"
#include "platform/links.h"
#include "platform/process.h"

namespace platform::trace {
namespace {

constexpr size_t kPieceBytes = 96;     // raw bytes on one line of a byte record at most
constexpr size_t kMostPending = 4096;  // gathered output written out at this size

struct Trace {
    std::mutex mutex;
    int fd = -1;
    std::string pending;        // caller output not yet written
    std::string pending_stamp;  // the time its first byte was sent
    unsigned long dropped = 0;  // records that could not be written
};

Trace& state() {
    static Lasting<Trace> t;
    return t.get();
}

std::string stamp() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
                  now.tv_nsec / 1000000);
    return text;
}

void start_line(std::string& out, const std::string& when, const char* kind) {
    char head[32];
    std::snprintf(head, sizeof head, "%s %-6s ", when.c_str(), kind);
    out += head;
}

// Writes lines with one append; a failed or short write drops them and is counted. Called with
// the mutex held.
void write_locked(Trace& t, const std::string& lines) {
    if (t.fd < 0) return;
    std::string out;
    if (t.dropped > 0) {
        start_line(out, stamp(), "trace");
        out += std::to_string(t.dropped) + " records could not be written\n";
    }
    out += lines;
    const ssize_t n = ::write(t.fd, out.data(), out.size());
    if (n == static_cast<ssize_t>(out.size())) {
        t.dropped = 0;
    } else {
        ++t.dropped;
    }
}

// A byte record: quoted, cut after each line feed (with a carriage return that follows it) and
// every kPieceBytes bytes.
std::string byte_record(const std::string& when, const char* kind, const uint8_t* bytes, size_t size) {
    std::string out;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && end - at < kPieceBytes) {
            if (bytes[end++] == '\n') {
                if (end < size && bytes[end] == '\r') ++end;
                break;
            }
        }
        start_line(out, when, kind);
        out += '"';
        out += readable(bytes + at, end - at);
        out += "\"\n";
        at = end;
    }
    return out;
}

void write_pending_locked(Trace& t) {
    if (t.pending.empty()) return;
    write_locked(t, byte_record(t.pending_stamp, "out", reinterpret_cast<const uint8_t*>(t.pending.data()),
                                t.pending.size()));
    t.pending.clear();
}

bool refuse(std::string* reason, const char* why) {
    if (reason) *reason = why;
    return false;
}

void close_at_exit() {
    close();
}

}  // namespace

std::string readable(const uint8_t* bytes, size_t size) {
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        switch (b) {
            case 27:
                out += "\\e";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                if (b >= 0x20 && b < 0x7F) {
                    out += static_cast<char>(b);
                } else {
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", b);
                    out += hex;
                }
        }
    }
    return out;
}

bool open(const std::string& path, std::string* reason, const char* program) {
    close();
    if (path.empty()) return false;
    // A path the sysop names is written, links and all; but nothing that is no regular file is
    // opened (a device could be the caller's line, a FIFO could block).
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(reason, "not a regular file");
    // A link another user planted where the trace goes is not followed (platform/links.h).
    const int fd =
        links::open_file(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        if (errno == EACCES && !links::may_follow(path))
            return refuse(reason, "a link another user made in a shared directory, not followed");
        return refuse(reason, std::strerror(errno));
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // replaced between the two looks
        ::close(fd);
        return refuse(reason, "not a regular file");
    }
    {
        Trace& t = state();
        std::lock_guard<std::mutex> lock(t.mutex);
        t.fd = fd;
        t.dropped = 0;
        t.pending.clear();
    }
    detail::enabled.store(true, std::memory_order_relaxed);
    process::at_exit(close_at_exit);

    const std::time_t now = std::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    char directory[4096];
    if (::getcwd(directory, sizeof directory) == nullptr) std::snprintf(directory, sizeof directory, "?");
    note("open", "%s, process %d, %s, in %s", program ? program : program_invocation_short_name,
         static_cast<int>(::getpid()), date, directory);
    return true;
}

void close() {
    Trace& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    detail::enabled.store(false, std::memory_order_relaxed);
    if (t.fd < 0) return;
    write_pending_locked(t);
    ::close(t.fd);
    t.fd = -1;
}

void caller_in(const uint8_t* bytes, size_t size) {
    if (size == 0) return;
    Trace& t = state();
    const std::string when = stamp();
    std::lock_guard<std::mutex> lock(t.mutex);
    write_pending_locked(t);
    write_locked(t, byte_record(when, "in", bytes, size));
}

void caller_out(const uint8_t* bytes, size_t size) {
    if (size == 0) return;
    Trace& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.fd < 0) return;
    if (t.pending.empty()) t.pending_stamp = stamp();
    t.pending.append(reinterpret_cast<const char*>(bytes), size);
    if (t.pending.size() >= kMostPending) write_pending_locked(t);
}

void flush() {
    Trace& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    write_pending_locked(t);
}

void note(const char* kind, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line;
    start_line(line, stamp(), kind);
    for (const char* p = text; *p; ++p) {
        const auto b = static_cast<uint8_t>(*p);
        if (b < 0x20 || b == 0x7F) {
            line += readable(&b, 1);
        } else {
            line += *p;
        }
    }
    line += '\n';
    Trace& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    write_pending_locked(t);
    write_locked(t, line);
}

void found_file(const char* name, const std::string& path, std::FILE* file) {
    size_t lines = 0;
    int last = '\n';
    for (int ch; (ch = std::getc(file)) != EOF; last = ch) {
        if (ch == '\n') ++lines;
    }
    if (last != '\n') ++lines;  // a last line without its line end
    std::rewind(file);
    note("drop", "found %s at %s (%zu lines)", name, path.c_str(), lines);
}

}  // namespace platform::trace
