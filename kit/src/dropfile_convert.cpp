// Line reading and the line conversions of the text drop files.
#include "dropfile_convert.h"

#include <algorithm>
#include <cstring>

#include "kit/od_sys.h"
#include "kit_globals.h"
#include "platform/dos.h"

namespace dropfile {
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

}  // namespace

char* LineReader::next(char* buf, int size) {
    buf[0] = '\0';
    if (!given_back_.empty()) {
        const size_t len = std::min(given_back_.size(), static_cast<size_t>(size - 1));
        std::memcpy(buf, given_back_.data(), len);
        buf[len] = '\0';
        // Only the part handed out is dropped, so a given-back text longer than buf comes out over
        // several calls.
        given_back_.erase(0, len);
        return buf;
    }
    if (ended_ || !platform::dos::read_text_line(buf, size, file_)) {
        buf[0] = '\0';
        ended_ = true;
    }
    return buf;
}

std::string LineReader::rest(size_t cap) {
    std::string text;
    WorkLine b;
    while (text.size() < cap) {
        next(b);
        // ended_ is set by a read that fails, not by the last one that succeeds, so the last line
        // is appended before the loop stops.
        if (ended_) break;
        text.append(b, std::min(std::strlen(b), cap - text.size()));
    }
    return text;
}

int64_t Number::value() const {
    const auto v = static_cast<int64_t>(magnitude);
    return negative ? -v : v;
}

int16_t Number::low16() const {
    return static_cast<int16_t>(static_cast<uint16_t>(value() & 0xFFFF));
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

namespace {

template <typename T>
void number_into(T& member, const char* line) {
    const Number n = parse_number(line);
    if (n.ok) member = n.clamped<T>();
}

template <typename T>
void atol_into(T& member, const char* line) {
    const Number n = parse_number(line);
    member = n.ok ? n.clamped<T>() : T{0};
}

}  // namespace

void read_number(int16_t& member, const char* line) {
    number_into(member, line);
}

void read_number(uint16_t& member, const char* line) {
    number_into(member, line);
}

void read_number(int8_t& member, const char* line) {
    number_into(member, line);
}

void read_atol(int16_t& member, const char* line) {
    atol_into(member, line);
}

void read_atol(uint16_t& member, const char* line) {
    atol_into(member, line);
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

}  // namespace dropfile
