// Fuzzes text-mode line reading with arbitrary bytes and buffer sizes: every line fits its buffer,
// and the lines put together are the file with each CR LF read as one line feed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int n = 2 + data[0] % 120;  // buffer sizes from 2: one character and the NUL
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    std::FILE* f = fmemopen(const_cast<char*>(content.data()), content.size(), "r");
    if (!f) return 0;
    std::vector<char> buf(static_cast<size_t>(n) + 1, '\x7f');
    buf[static_cast<size_t>(n)] = '\0';  // a guard byte past the buffer: never written
    std::string joined;
    size_t calls = 0;
    while (platform::dos::read_text_line(buf.data(), n, f)) {
        const size_t len = std::strlen(buf.data());
        if (len >= static_cast<size_t>(n) || buf[static_cast<size_t>(n)] != '\0') std::abort();
        joined += buf.data();
        if (++calls > content.size() + 1) std::abort();  // each call takes at least one byte
    }
    std::fclose(f);
    if (content.find('\0') != std::string::npos) return 0;  // NUL ends a line's text early
    std::string expected;
    for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
        expected += content[i];
    }
    if (joined != expected) std::abort();
    return 0;
}
