// Waits that the end-to-end harness and the benchmarks share: a deadline counted down for poll,
// a look for a text in bytes that keep arriving, and a write that waits for room.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace test_core {

class Deadline {
  public:
    explicit Deadline(std::chrono::milliseconds limit) : at_(std::chrono::steady_clock::now() + limit) {}

    // Whole milliseconds left, for poll: 0 once less than one is left.
    int ms_left() const;
    bool passed() const { return ms_left() <= 0; }

  private:
    std::chrono::steady_clock::time_point at_;
};

// Looks for `text` in `bytes` from *look on and returns the position just after it. When it is not
// there yet, *look moves on so that the next look searches only what arrived since, and the part
// of the text that may already have come.
std::optional<size_t> find_new(const std::string& bytes, std::string_view text, size_t* look);

// Writes every byte to `fd`, which may be non-blocking, waiting for room until the deadline; false
// on an error or when the deadline passes first.
bool write_all(int fd, std::string_view bytes, const Deadline& deadline);

}  // namespace test_core
