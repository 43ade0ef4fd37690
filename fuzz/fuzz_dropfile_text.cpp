// Fuzzes the text drop-file readers and writers: the first byte picks the file name and whether
// DOOR_DROP_FILE names it (then a valid DORINFO1.DEF lies beside it, never to be read), the rest
// is its content. A file that reads and is rewritten must come back byte for byte, each line end
// CR LF (NULs, lone CRs and a byte-order mark included); with the minutes changed, only the
// minutes line and a line that states the time again in seconds may differ; and what was written
// must read back in the same layout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dropfile_layout.h"
#include "fuzz_check.h"
#include "fuzz_node.h"
#include "kit_globals.h"

namespace {

const char* const kNames[] = {"DORINFO1.DEF", "chain.txt",    "SFDOORS.DAT", "door.sys",
                              "Door.Sys",     "callinfo.bbs", "DOOR32.SYS",  "dorinfo1.def"};
constexpr uint8_t kNamed = 0x40;  // DOOR_DROP_FILE names the file
const char kDecoy[] = "BOARD\r\nA\r\nB\r\nCOM1\r\n2400\r\n0\r\nC\r\nD\r\nE\r\n1\r\n5\r\n7\r\n";

bool read_once() {
    try {
        kit::read_dropfile();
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

// The text cut at each CR LF (the opposite of the tests' crlf_lines, which joins lines).
std::vector<std::string> split_at_crlf(const std::string& text) {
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

// The first row of a layout of one of the kinds, or the layout's size.
size_t row_of(const kit::dropfile::Layout& layout, kit::dropfile::Kind a, kit::dropfile::Kind b) {
    for (size_t i = 0; i < layout.rows.size(); ++i) {
        const kit::dropfile::Kind kind = layout.rows[i].kind;
        if (kind == a || kind == b) return i;
    }
    return layout.rows.size();
}

bool ends_its_line(size_t row) {
    return !kit::kit.storestr.text[row].empty() && kit::kit.storestr.text[row].back() == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_node::enter();
    fuzz_node::clear();
    const char* name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    const bool named = (data[0] & kNamed) != 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz_node::put(name, data + 1, size - 1);
    if (named) {
        setenv("DOOR_DROP_FILE", name, 1);
        if (std::string(name) != "DORINFO1.DEF") fuzz_node::put("DORINFO1.DEF", kDecoy);
    } else {
        unsetenv("DOOR_DROP_FILE");
    }
    kit::reset_for_tests();
    if (!read_once()) return 0;
    // Only the named file is read, in the layout its name says.
    if (named && od_control.od_info_type == INFO_DORINFO && std::string(name) != "DORINFO1.DEF" &&
        std::string(name) != "dorinfo1.def")
        fuzz_check::broken("only the named file is read, in the layout its name says");
    const kit::dropfile::Layout* layout = kit::dropfile::layout_to_rewrite(od_control.od_info_type);
    kit::write_dropfile();
    if (named && std::string(name) != "DORINFO1.DEF" && file("DORINFO1.DEF") != kDecoy)
        fuzz_check::broken("a file not named is left as it is");
    if (!layout || !kit::kit.storestr.rest_whole) {
        // A layout that is never rewritten, or a file the rewrite would cut, stays as it was.
        if (file(name) != input) fuzz_check::broken("a read-only layout is never rewritten");
        return 0;
    }
    const std::string unchanged = file(name);
    if (unchanged != as_rewritten(input))
        fuzz_check::broken("a rewrite with nothing changed gives the file as read");

    const size_t row = row_of(*layout, kit::dropfile::Kind::Minutes, kit::dropfile::Kind::Seconds);
    if (row == layout->rows.size()) fuzz_check::broken("a rewritten layout has a row that changes");
    const size_t again =
        row_of(*layout, kit::dropfile::Kind::SecondsAgain, kit::dropfile::Kind::SecondsAgain);
    const bool again_has_number =
        again < layout->rows.size() && kit::dropfile::parse_number(kit::kit.storestr.text[again].c_str()).ok;
    if (od_control.caller_timelimit > INT16_MIN) {
        --od_control.caller_timelimit;
        kit::write_dropfile();
        const auto before = split_at_crlf(unchanged);
        const auto after = split_at_crlf(file(name));
        if (ends_its_line(row) && (!again_has_number || ends_its_line(again))) {
            if (before.size() != after.size()) fuzz_check::broken("a changed value keeps the line count");
            size_t differ = 0;
            for (size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
            if (differ < 1 || differ > (again_has_number ? 2u : 1u))
                fuzz_check::broken("a changed value changes its own lines only");
        }
    }

    const int8_t type = od_control.od_info_type;
    kit::reset_for_tests();
    // What was written must read back in the same layout.
    if (read_once() && type != od_control.od_info_type)
        fuzz_check::broken("the rewritten file is read again in the same layout");
    return 0;
}
