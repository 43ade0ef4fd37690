// Waits shared by the end-to-end harness and the benchmarks.
#include "waits.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace test_core {

int Deadline::ms_left() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(at_ - std::chrono::steady_clock::now());
    // The floor of 0 matters because poll takes a negative timeout as waiting forever; the ceiling
    // keeps the value within an int.
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

std::optional<size_t> find_new(const std::string& bytes, std::string_view text, size_t* look) {
    const size_t at = bytes.find(text, *look);
    if (at != std::string::npos) return at + text.size();
    // With 100 bytes and a five-letter text, the next look starts at 96, keeping the last four
    // bytes as a possible beginning. The max stops it moving backwards.
    if (bytes.size() >= text.size()) *look = std::max(*look, bytes.size() - text.size() + 1);
    return std::nullopt;
}

bool write_all(int fd, std::string_view bytes, const Deadline& deadline) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (deadline.passed()) return false;
        // The result of poll is not needed: the loop simply tries the write again.
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, deadline.ms_left());
    }
    return true;
}

}  // namespace test_core
