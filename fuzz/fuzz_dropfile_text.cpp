// Fuzzes the text drop-file readers and writers: the first byte picks the file name, the rest is
// its content. A file that reads and is rewritten must come back as it was, each line end CR LF;
// with the minutes changed, only the minutes line may differ; and what was written must read
// back in the same layout.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dropfile_layout.h"
#include "fuzz_node.h"
#include "kit_globals.h"

namespace {

const char* const kNames[] = {"DORINFO1.DEF", "chain.txt",    "SFDOORS.DAT", "door.sys",
                              "Door.Sys",     "callinfo.bbs", "DOOR32.SYS",  "dorinfo1.def"};

bool read_once() {
    try {
        read_dropfile();
        return true;
    } catch (const fuzz_node::ProcessExit&) {
        return false;
    }
}

std::string file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text as the rewrite gives back unchanged lines: CR LF read as LF, every LF written as CR LF.
std::string as_rewritten(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n') out += '\r';
        out += text[i];
    }
    return out;
}

std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
            lines.emplace_back();
            ++i;
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// The minutes row of a layout.
size_t minutes_row(const dropfile::Layout& layout) {
    for (size_t i = 0; i < layout.rows.size(); ++i) {
        const dropfile::Kind kind = layout.rows[i].kind;
        if (kind == dropfile::Kind::Minutes || kind == dropfile::Kind::Seconds) return i;
    }
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_node::enter();
    fuzz_node::clear();
    const char* name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz_node::put(name, data + 1, size - 1);
    kit_reset_for_tests();
    if (!read_once()) return 0;
    const dropfile::Layout* layout = dropfile::layout_to_rewrite(od_control.od_info_type);
    write_dropfile();
    if (!layout) {
        if (file(name) != input) __builtin_trap();  // a layout that is never rewritten stays as it was
        return 0;
    }
    // A NUL ends a line's text as it is read, so only files without one come back byte for byte.
    const bool exact = input.find('\0') == std::string::npos;
    const std::string unchanged = file(name);
    if (exact && unchanged != as_rewritten(input)) __builtin_trap();

    const size_t row = minutes_row(*layout);
    const bool ended = !kit.storestr.text[row].empty() && kit.storestr.text[row].back() == '\n';
    if (od_control.caller_timelimit > INT16_MIN) {
        --od_control.caller_timelimit;
        write_dropfile();
        const auto before = crlf_lines(unchanged);
        const auto after = crlf_lines(file(name));
        if (exact && ended) {
            if (before.size() != after.size()) __builtin_trap();
            size_t differ = 0;
            for (size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
            if (differ != 1) __builtin_trap();
        }
    }

    const int8_t type = od_control.od_info_type;
    kit_reset_for_tests();
    // What was written must read back in the same layout.
    if (read_once() && type != od_control.od_info_type) __builtin_trap();
    return 0;
}
