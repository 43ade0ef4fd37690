// Text mode reading through a block buffer.
#include "platform/text_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform::dos {

TextReader::TextReader(std::size_t block)
    : data_(std::make_unique_for_overwrite<char[]>(block + kCopyAlign - 1)), capacity_(block) {
    close();
}

bool TextReader::open(const std::string& dos_name) {
    close();
    file_ = dos::open(dos_name, "r");
    return file_ != nullptr;
}

void TextReader::close() {
    file_.reset();
    at_end_ = false;
    reads_ = 0;
    offset_ = 0;
    front_ = begin_ = end_ = front_for(0);
}

std::size_t TextReader::front_for(std::size_t rest) const {
    // The first read of the block lands where the file's next byte stands in its own line of
    // the cache: at the same offset modulo kCopyAlign.
    const auto at = reinterpret_cast<std::uintptr_t>(data_.get()) + rest;
    return (offset_ - at) % kCopyAlign;
}

void TextReader::move_rest_to_front() {
    const std::size_t rest = end_ - begin_;
    front_ = front_for(rest);
    std::memmove(data_.get() + front_, data_.get() + begin_, rest);
    begin_ = front_;
    end_ = front_ + rest;
}

void TextReader::read_more() {
    // The unread rest (shorter than a line) moves to the front; the block fills behind it.
    if (end_ == front_ + capacity_) move_rest_to_front();
    // Only regular files are opened (dos::open), and without waiting, so a read does not wait on
    // a writer or a kernel file's news (a read that would wait ends the file): what was sent to
    // the caller goes out at the driver's next look, not before every block.
    for (;;) {
        ++reads_;
        const ssize_t n = ::read(::fileno(file_.get()), data_.get() + end_, front_ + capacity_ - end_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            at_end_ = true;
            return;
        }
        end_ += static_cast<std::size_t>(n);
        offset_ += static_cast<std::size_t>(n);
        return;
    }
}

void TextReader::read_ahead() {
    if (!file_ || at_end_ || begin_ - front_ < capacity_ / 4) return;
    move_rest_to_front();
    read_more();
}

std::size_t TextReader::piece_max(int n) const {
    const std::size_t max = static_cast<std::size_t>(n - 1);
    return max >= capacity_ ? capacity_ - 1 : max;
}

std::string_view TextReader::whole_lines() const {
    const char* p = data_.get() + begin_;
    const std::size_t avail = end_ - begin_;
    if (at_end_) return {p, avail};
    const auto* lf = static_cast<const char*>(::memrchr(p, '\n', avail));
    return {p, lf ? static_cast<std::size_t>(lf - p) + 1 : 0};
}

bool TextReader::skip_to(std::size_t offset, int n) {
    if (n <= 1 || !file_) return false;
    const char* p = data_.get() + begin_;
    std::size_t start = offset;
    if (offset < end_ - begin_) {
        // A line's pieces start at its first byte (or at begin_, itself a piece's start) and
        // every longest piece after it; a LF taken along by the CR that ends a full piece is
        // the line's last byte, so the piece of any byte before it is found this way.
        const auto* lf = static_cast<const char*>(::memrchr(p, '\n', offset));
        const std::size_t line = lf ? static_cast<std::size_t>(lf - p) + 1 : 0;
        const std::size_t max = piece_max(n);
        start = line + (offset - line) / max * max;
    }
    begin_ += start;
    return start > 0;
}

long TextReader::next(char* buf, int n) {
    if (n <= 1 || !file_) return -1;
    const std::size_t max = piece_max(n);
    // Read on until the piece is known: its LF, or max characters (and, when the last of them
    // is a CR, the byte after it), or the end of the file.
    const char* p;
    std::size_t avail, window;
    const char* lf;
    for (;;) {
        p = data_.get() + begin_;
        avail = end_ - begin_;
        window = avail < max ? avail : max;
        lf = static_cast<const char*>(std::memchr(p, '\n', window));
        if (lf || at_end_ || avail > max || (avail == max && p[max - 1] != '\r')) break;
        read_more();
    }
    if (avail == 0) return -1;
    const std::size_t piece = lf ? static_cast<std::size_t>(lf - p) + 1 : window;
    begin_ += piece;

    // Looked for in the piece alone: only the lines taken are looked at, not those passed over.
    const auto* nul = static_cast<const char*>(std::memchr(p, '\0', piece));
    std::size_t length = piece;
    bool ends_in_lf = false;  // the last character is a CR LF pair's LF
    if (nul) {
        // The text ends at the NUL, and so its line end is not looked at.
        length = static_cast<std::size_t>(nul - p);
    } else if (lf) {
        if (piece >= 2 && p[piece - 2] == '\r') {
            length = piece - 1;
            ends_in_lf = true;
        }
    } else if (piece == max && p[piece - 1] == '\r' && avail > piece && p[piece] == '\n') {
        // The CR filled the piece and its LF comes next: the pair ends this piece.
        ++begin_;
        ends_in_lf = true;
    }
    std::memcpy(buf, p, length);
    if (ends_in_lf) buf[length - 1] = '\n';
    buf[length] = '\0';
    return static_cast<long>(length);
}

}  // namespace platform::dos
