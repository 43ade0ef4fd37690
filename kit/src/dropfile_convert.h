// Line reading and the line conversions shared by the text drop-file readers and writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

namespace kit::dropfile {

// Work buffer for an interpreted line: at most 254 characters, line end included.
inline constexpr int kWorkSize = 256;
using WorkLine = char[kWorkSize];

// Reads the lines of one drop file in order, byte for byte: CR LF is read as LF, and every other
// byte (a NUL, a lone CR) is part of its line. A line longer than the room it is read into is
// split: the part that did not fit comes back as the next line. A UTF-8 byte-order mark at the
// file's start is not part of line 1; it is kept for the rewrite. Once the file has ended every
// further read gives an empty text and ended() stays true.
class LineReader {
  public:
    explicit LineReader(std::FILE* file);
    // The next line, with its line end, into buf (size bytes, so at most size - 1 of them) and
    // NUL-terminated; returns the line's length, which counts any NUL inside it.
    size_t next(char* buf, int size);
    size_t next(WorkLine& buf) { return next(buf, kWorkSize - 1); }
    // The next read starts with this text again (once).
    void give_back(std::string line) { given_back_ = std::move(line); }
    // Everything left in the file into *text. False when more than cap bytes are left: *text then
    // holds only the first cap of them.
    bool rest(size_t cap, std::string* text);
    bool ended() const { return ended_; }
    // The byte-order mark the file began with, or an empty text.
    const std::string& byte_order_mark() const { return byte_order_mark_; }

  private:
    int get();
    std::FILE* file_;
    std::string pending_;  // bytes read ahead of the file's position, read again first
    std::string given_back_;
    std::string byte_order_mark_;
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
    // The value for a one-byte member: -128 to 255 go in as their low byte, as the DOS kit stored
    // them (a screen width of 132 is the byte 132); numbers beyond are held at -128 and 255.
    int8_t one_byte() const;
};
Number parse_number(const char* line);

// "name n": the line cut after n characters, capitalised, copied into member (capacity cap).
void read_name(char* member, size_t cap, const char* line, size_t n);
// The same, appended to what member already holds.
void append_name(char* member, size_t cap, const char* line, size_t n);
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

}  // namespace kit::dropfile
