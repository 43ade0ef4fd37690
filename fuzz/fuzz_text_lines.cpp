// Fuzzes text-mode line reading with arbitrary bytes and buffer sizes: every line fits its buffer,
// and the lines put together are the file with each CR LF read as one line feed. The block reader
// of the file lists, with a block size from the input, gives the very same lines, also when it
// reads ahead between them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/dos.h"
#include "platform/text_reader.h"
#include "temp_dir.h"

namespace {

// The lines the block reader gives for content, read from a file.
// ahead_every: the reader tops its block up after every so many lines (0: never).
std::vector<std::string> block_reader_lines(const std::string& content, int n, std::size_t block,
                                            unsigned ahead_every) {
    static const test_core::TempDir dir("zm-fuzz-lines");
    if (!dir) fuzz_check::broken("a temporary directory is made");
    const std::string path = (std::filesystem::path(dir.path()) / "LIST.TXT").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fuzz_check::broken("the list file is written");
    if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    platform::dos::TextReader reader(block);
    if (!reader.open(path)) fuzz_check::broken("the list file opens");
    std::vector<char> buf(static_cast<size_t>(n));
    std::vector<std::string> lines;
    long got;
    while ((got = reader.next(buf.data(), n)) >= 0) {
        if (static_cast<size_t>(got) != std::strlen(buf.data()))
            fuzz_check::broken("a line's length is what the reader says");
        lines.emplace_back(buf.data());
        if (lines.size() > content.size() + 1) fuzz_check::broken("never more lines than bytes");
        if (ahead_every > 0 && lines.size() % ahead_every == 0) reader.read_ahead();
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int n = 2 + data[0] % 120;                 // buffer sizes from 2: one character and the NUL
    const unsigned ahead_every = data[0] / 120u;     // reading ahead never, after every line, every other
    const std::size_t block = 122 + data[1] % 200u;  // larger than any piece, as the reader needs
    const std::string content(reinterpret_cast<const char*>(data + 2), size - 2);
    std::FILE* f = fmemopen(const_cast<char*>(content.data()), content.size(), "r");
    if (!f) return 0;
    std::vector<char> buf(static_cast<size_t>(n) + 1, '\x7f');
    buf[static_cast<size_t>(n)] = '\0';  // a guard byte past the buffer: never written
    std::string joined;
    std::vector<std::string> lines;
    while (platform::dos::read_text_line(buf.data(), n, f)) {
        const size_t len = std::strlen(buf.data());
        if (len >= static_cast<size_t>(n) || buf[static_cast<size_t>(n)] != '\0')
            fuzz_check::broken("a line fits its buffer with its NUL");
        joined += buf.data();
        lines.emplace_back(buf.data());
        if (lines.size() > content.size() + 1) fuzz_check::broken("each call takes at least one byte");
    }
    std::fclose(f);
    if (block_reader_lines(content, n, block, ahead_every) != lines)
        fuzz_check::broken("the block reader gives the lines line reading gives");
    if (content.find('\0') != std::string::npos) return 0;  // NUL ends a line's text early
    std::string expected;
    for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
        expected += content[i];
    }
    if (joined != expected) fuzz_check::broken("the lines join to the file without its line ends");
    return 0;
}
