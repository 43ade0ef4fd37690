// Fuzzes the text drop-file readers and writers: the first byte picks the file name, the rest is
// its content. A file that reads is written back and read again.
#include <cstddef>
#include <cstdint>

#include "fuzz_node.h"
#include "kit_globals.h"

namespace {

const char* const kNames[] = {"DORINFO1.DEF", "chain.txt",    "SFDOORS.DAT", "door.sys",
                              "Door.Sys",     "callinfo.bbs", "DOOR32.SYS",  "dorinfo1.def"};

bool read_once() {
    try {
        read_dropfile();
        return true;
    } catch (const fuzz_node::Exit&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_node::enter();
    fuzz_node::clear();
    fuzz_node::put(kNames[data[0] % (sizeof kNames / sizeof kNames[0])], data + 1, size - 1);
    kit_reset_for_tests();
    if (read_once()) {
        write_dropfile();
        const int8_t type = od_control.od_info_type;
        kit_reset_for_tests();
        // What was written must read back in the same layout.
        if (read_once() && type != od_control.od_info_type) __builtin_trap();
    }
    return 0;
}
