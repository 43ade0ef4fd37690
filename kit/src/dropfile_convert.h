// Line reading and the line conversions shared by the text drop-file readers and writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace dropfile {

// Work buffer for an interpreted line: at most 254 characters, line end included.
inline constexpr int kWorkSize = 256;
using WorkLine = char[kWorkSize];

// Reads the lines of one drop file in order. A line longer than the room it is read into is
// split: the part that did not fit comes back as the next line. Once the file has ended every
// further read gives an empty text and ended() stays true.
class LineReader {
  public:
    explicit LineReader(std::FILE* file) : file_(file) {}
    // The next line, with its line end, into buf (size bytes, so at most size - 1 characters).
    char* next(char* buf, int size);
    char* next(WorkLine& buf) { return next(buf, kWorkSize - 1); }
    // The next read starts with this text again (once).
    void give_back(const char* line) { given_back_ = line; }
    // Everything left in the file, at most cap characters.
    std::string rest(size_t cap);
    bool ended() const { return ended_; }

  private:
    std::FILE* file_;
    std::string given_back_;
    bool ended_ = false;
};

// The decimal number at the start of a line, after optional blanks and an optional sign.
struct Number {
    bool ok = false;  // the line starts with a number
    bool negative = false;
    uint64_t magnitude = 0;  // saturates far above any 32-bit value
    int64_t value() const;
    int16_t low16() const;  // the value cut to 16 bits
    // The value held within T's range: a number above it gives T's largest value, one below it
    // the smallest, so a BBS's 99999 "unlimited" minutes never wraps to a negative number.
    template <typename T>
    T clamped() const {
        const int64_t v = value();
        if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
        if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
        return static_cast<T>(v);
    }
};
Number parse_number(const char* line);

// "name n": the line cut after n characters, capitalised, copied into member (capacity cap).
void read_name(char* member, size_t cap, const char* line, size_t n);
// The same, appended to what member already holds.
void append_name(char* member, size_t cap, const char* line, size_t n);
// "number" into a signed or unsigned 16-bit member, held within its range: left as it was when
// there is no number.
void read_number(int16_t& member, const char* line);
void read_number(uint16_t& member, const char* line);
// The same into a one-byte member.
void read_number(int8_t& member, const char* line);
// "atol", held within the member's range: no number gives 0.
void read_atol(int16_t& member, const char* line);
void read_atol(uint16_t& member, const char* line);
// The line's character at position index (0 for the first), or NUL when the line is shorter.
char char_at(const char* line, size_t index);
// The line without its line end equals word.
bool line_is(const char* line, const char* word);

// The caller's speed from a line. A speed above 65535 keeps 65535 in baud and its full value for
// the rewrite; no number leaves both as they were.
void read_speed(const char* line);
// The speed to write back: the full value read when the door left baud as it was.
unsigned long speed_to_write();

// Replaces the file DOS name `dos_name` with content, each "\n" written as CR LF, in one step;
// false leaves the old file as it was.
bool replace(const std::string& dos_name, const std::string& content);

}  // namespace dropfile
