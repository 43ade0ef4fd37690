// Fuzzes the EXITINFO.BBS record: read after a fixed door.sys, written back in place, and read
// again; the rewrite must neither grow nor shrink the file, and with nothing changed it must give
// back every byte as it was.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_check.h"
#include "fuzz_node.h"
#include "kit_globals.h"

namespace {

const char kDoorSys[] = "JOHN DOE\r\n0\r\n0\r\n30\r\nGR\r\n";

long file_size(const char* name) {
    struct stat st {};
    return stat(name, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_node::enter();
    fuzz_node::clear();
    fuzz_node::put("door.sys", reinterpret_cast<const uint8_t*>(kDoorSys), std::strlen(kDoorSys));
    fuzz_node::put("EXITINFO.BBS", data, size);
    kit::reset_for_tests();
    try {
        kit::read_dropfile();
    } catch (const fuzz_node::ProcessExit&) {
        fuzz_check::broken("the door.sys is valid: the record alone never ends start-up");
    }
    kit::write_exitinfo();
    if (file_size("EXITINFO.BBS") != static_cast<long>(size))
        fuzz_check::broken("the record is written back at its size");
    if (file("EXITINFO.BBS") != std::string(reinterpret_cast<const char*>(data), size))
        fuzz_check::broken("the record is written back byte for byte");
    kit::reset_for_tests();
    try {
        kit::read_dropfile();
    } catch (const fuzz_node::ProcessExit&) {
        fuzz_check::broken("the record written back is read again without ending start-up");
    }
    return 0;
}
