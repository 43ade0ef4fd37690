// Text files read line by line through one large buffer: a system call per block, not per
// line, and no allocation after construction. Lines come as dos::read_text_line gives them, and
// as soon as they are whole (a list fed through a pipe).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace platform::dos {

class TextReader {
  public:
    explicit TextReader(std::size_t block = kDefaultBlock);

    // Opens a DOS name for reading, as open(dos_name, "r") does; false with errno set.
    bool open(const std::string& dos_name);
    void close();
    bool is_open() const { return file_ != nullptr; }

    // The next line into buf of size n: at most n - 1 characters, up to and including its line
    // feed, a CR before that LF dropped, and a NUL. A longer line is split; the rest comes with
    // the next call. Returns the length of the text in buf (up to its first NUL), or -1 at the
    // end of the file or on a read error.
    long next(char* buf, int n);

    // Read calls made on the file so far (a block each, and the one that found its end).
    unsigned long reads() const { return reads_; }

    // The unread bytes as far as they form whole lines (all of them once the file has no more):
    // next() takes its pieces from these without reading. They may be looked at in place.
    std::string_view whole_lines() const;

    // Passes over the pieces in front of the one that holds byte `offset` of whole_lines(), as
    // calls of next(buf, n) would have taken them; `offset` equal to its size passes over all.
    // True when it passed over any.
    bool skip_to(std::size_t offset, int n);

    // Tops the block up now with one read when a quarter of it or more has been taken, so that
    // the lines after the unread ones come without a read for a while: for a moment when the
    // program would otherwise wait (a caller looking at a page). What the calls above give is
    // unchanged; only when the reads happen moves.
    void read_ahead();

    static constexpr std::size_t kDefaultBlock = 1 << 17;
    // The kernel copies a file into memory fastest when each byte lands at the offset in a cache
    // line it has in the file (a 10,000,000-line list's copy up to a fifth faster than into a
    // block elsewhere): every read lands so, and the block starts up to kCopyAlign - 1 bytes in.
    static constexpr std::size_t kCopyAlign = 64;

  private:
    // One read into the block behind the unread bytes; at_end_ once the file has no more.
    void read_more();
    // The unread bytes move to the block's front, which is where `rest` bytes end at the file's
    // offset in a cache line.
    void move_rest_to_front();
    std::size_t front_for(std::size_t rest) const;
    // The longest piece next(buf, n) gives.
    std::size_t piece_max(int n) const;

    File file_;
    std::unique_ptr<char[]> data_;
    std::size_t capacity_;
    std::size_t front_ = 0;   // the block's first byte in data_
    std::size_t begin_ = 0;   // next unread byte
    std::size_t end_ = 0;     // end of the bytes read
    std::size_t offset_ = 0;  // the file's bytes read so far
    bool at_end_ = false;
    unsigned long reads_ = 0;
};

}  // namespace platform::dos
