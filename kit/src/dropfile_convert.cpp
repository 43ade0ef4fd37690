// Line reading and the line conversions of the text drop files.
#include "dropfile_convert.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kit/od_sys.h"
#include "kit_globals.h"
#include "platform/dos.h"

namespace kit::dropfile {
namespace {

// Turns raw drop-file lines into member values, and finished text back into a DOS file. LineReader
// hands the lines out in order, parse_number and the bounded copies turn each one into a number or
// a capitalised text, and replace writes the result with DOS line ends. The caller's speed lives
// in both od_control.baud and kit.line_speed: read_speed sets the two together and speed_to_write
// decides which one still counts.
constexpr uint64_t kSaturate = 1'000'000'000'000ULL;

void copy_bounded(char* member, size_t cap, const char* text, size_t n) {
    // cap must be at least 1: the last byte is kept for the NUL, and a cap of 0 would wrap to a
    // huge length.
    const size_t len = std::min({std::strlen(text), n, cap - 1});
    std::memcpy(member, text, len);
    member[len] = '\0';
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

LineReader::LineReader(std::FILE* file) : file_(file) {
    // A byte-order mark is taken off the file's start; anything else is read again as line 1.
    for (size_t i = 0; i < 3; ++i) {
        const int ch = std::getc(file_);
        if (ch == EOF) break;
        pending_ += static_cast<char>(ch);
        if (pending_.back() != kByteOrderMark[i]) return;
    }
    if (pending_ == kByteOrderMark) byte_order_mark_ = std::exchange(pending_, {});
}

int LineReader::get() {
    if (pending_.empty()) return std::getc(file_);
    const auto ch = static_cast<unsigned char>(pending_.front());
    pending_.erase(0, 1);
    return ch;
}

size_t LineReader::next(char* buf, int size) {
    buf[0] = '\0';
    if (size <= 1) return 0;
    const auto most = static_cast<size_t>(size - 1);
    if (!given_back_.empty()) {
        const size_t len = std::min(given_back_.size(), most);
        std::memcpy(buf, given_back_.data(), len);
        buf[len] = '\0';
        given_back_.erase(0, len);
        return len;
    }
    size_t len = 0;
    while (!ended_ && len < most) {
        int ch = get();
        if (ch == EOF) break;
        if (ch == '\r') {
            // CR LF ends the line as LF; a CR before anything else is a byte of the line.
            const int after = get();
            if (after == '\n') {
                ch = '\n';
            } else if (after != EOF) {
                pending_.insert(pending_.begin(), static_cast<char>(after));
            }
        }
        buf[len++] = static_cast<char>(ch);
        if (ch == '\n') break;
    }
    buf[len] = '\0';
    if (len == 0) ended_ = true;
    return len;
}

bool LineReader::rest(size_t cap, std::string* text) {
    text->clear();
    WorkLine b;
    for (;;) {
        const size_t len = next(b);
        if (ended_) return true;
        if (len > cap - text->size()) {
            text->append(b, cap - text->size());
            return false;
        }
        text->append(b, len);
    }
}

int64_t Number::value() const {
    const auto v = static_cast<int64_t>(magnitude);
    return negative ? -v : v;
}

int16_t Number::low16() const {
    return static_cast<int16_t>(static_cast<uint16_t>(value() & 0xFFFF));
}

int8_t Number::one_byte() const {
    const int64_t v = std::clamp<int64_t>(value(), -128, 255);
    return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF));
}

Number parse_number(const char* line) {
    Number n;
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+' || *p == '-') n.negative = *p++ == '-';
    while (*p >= '0' && *p <= '9') {
        n.ok = true;
        // Clamping after each digit keeps the product within 64 bits however many digits the line
        // has.
        n.magnitude = std::min(n.magnitude * 10 + static_cast<uint64_t>(*p - '0'), kSaturate);
        ++p;
    }
    return n;
}

void read_name(char* member, size_t cap, const char* line, size_t n) {
    WorkLine cut;
    copy_bounded(cut, sizeof cut, line, n);
    toname(cut);
    copy_bounded(member, cap, cut, n);
}

void append_name(char* member, size_t cap, const char* line, size_t n) {
    const size_t used = std::strlen(member);
    // A member that is already full stays as it is; otherwise cap - used below is at least 2.
    if (used + 1 >= cap) return;
    read_name(member + used, cap - used, line, n);
}

char char_at(const char* line, size_t index) {
    return index < std::strlen(line) ? line[index] : '\0';
}

bool line_is(const char* line, const char* word) {
    size_t len = std::strlen(line);
    if (len > 0 && line[len - 1] == '\n') --len;
    return len == std::strlen(word) && std::strncmp(line, word, len) == 0;
}

void read_speed(const char* line) {
    const Number n = parse_number(line);
    if (!n.ok) return;
    // 115200 gives baud 65535 and line_speed 115200, while 9600 gives 9600 in both.
    if (!n.negative && n.magnitude > 0xFFFF) {
        od_control.baud = 0xFFFF;
        kit.line_speed = static_cast<uint32_t>(std::min<uint64_t>(n.magnitude, UINT32_MAX));
    } else {
        od_control.baud = static_cast<uint16_t>(n.low16());
        kit.line_speed = od_control.baud;
    }
}

unsigned long speed_to_write() {
    // If the door sets baud to 9600 after 115200 was read, the test fails and 9600 is written.
    if (kit.line_speed > 0xFFFF && od_control.baud == 0xFFFF) return kit.line_speed;
    return od_control.baud;
}

bool replace(const std::string& dos_name, const std::string& content) {
    std::string crlf;
    crlf.reserve(content.size() + content.size() / 8);
    for (char c : content) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return platform::dos::replace_file(platform::dos::resolve(dos_name), crlf);
}

}  // namespace kit::dropfile
