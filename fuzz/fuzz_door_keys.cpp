// The caller's bytes through the whole door (ANSI, plain text or AVATAR): start-up, the menu,
// the search-string box, the scan with its pages, the chooser, reset and help, on a remote line
// in a node with 22 boards (two chooser pages), file lists with many matches, one list missing
// and one a directory. When the bytes run out the caller hangs up. A call ends only as the caller
// quits or hangs up, the caller's minutes change only with the clock, and the chooser's marks
// and its count agree.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "door/door.h"
#include "door/door_state.h"
#include "fuzz_check.h"
#include "fuzz_node.h"
#include "platform/clock.h"

namespace {

constexpr int kBoards = 22;
constexpr int kMinutes = 999;  // the caller's minutes in the drop files

// The caller's drop file: DORINFO1.DEF with ANSI on or off, or DOOR32.SYS with AVATAR for a caller
// on standard input and output (the scripted line stands in for it).
void put_dropfile(int kind) {
    std::filesystem::remove("DORINFO1.DEF");
    std::filesystem::remove("DOOR32.SYS");
    if (kind == 2) {
        fuzz_node::put("DOOR32.SYS", ("0\r\n-1\r\n38400\r\nTEST BBS\r\n1\r\nJOHN DOE\r\nJOHN\r\n10\r\n" +
                                      std::to_string(kMinutes) + "\r\n2\r\n1\r\n")
                                         .c_str());
        return;
    }
    fuzz_node::put(
        "DORINFO1.DEF",
        (std::string("TEST BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\n") +
         "SPRINGFIELD, IL\r\n" + (kind == 0 ? "1" : "0") + "\r\n10\r\n" + std::to_string(kMinutes) + "\r\n")
            .c_str());
}

void write_node() {
    std::filesystem::create_directories("lists/dir.txt");
    std::string list;
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        list += "FILE" + n + ".ZIP  1234" + n + "  A car tool, part " + n + "\r\n";
        if (i % 7 == 0) list += "            continued description of the car tool\r\n";
        if (i % 11 == 0) list += "LONGLINE.TXT " + std::string(150, 'a') + "\r\n";
    }
    fuzz_node::put("lists/all.txt", list.c_str());
    fuzz_node::put("lists/few.txt", "CARDS.ZIP  100  Card games\r\nTOOLS.ARJ  200  Tools\r\n");

    std::string cfg = "; boards\r\n";
    for (int b = 1; b <= kBoards; ++b) {
        const std::string n = std::to_string(b);
        const char* path = b == 3   ? "lists/missing.txt"
                           : b == 5 ? "lists/dir.txt"
                           : b % 2  ? "lists/all.txt"
                                    : "lists/few.txt";
        cfg += (b == kBoards ? std::string("DONE!") : "Board " + n) + "\r\n555-01" + n + "\r\nTown " + n +
               "\r\n" + path + "\r\n";
    }
    fuzz_node::put("zm3.cfg", cfg.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_node::enter();
    static bool written = false;
    if (!written) {
        write_node();
        written = true;
    }
    // The first byte: how the caller types, and which drop file the BBS left.
    const auto typing = static_cast<fuzz_node::Typing>(data[0] % 3);
    put_dropfile(data[0] / 3 % 3);
    std::filesystem::remove("ZMERROR.DAT");

    fuzz_node::start_call(data + 1, size - 1, typing);
    const int code = fuzz_node::exit_code_of([] { door::door_main(); });
    platform::serial::use_backend(nullptr);  // the line reads from this input: gone with it

    if (code != 0 && code != 1) fuzz_check::broken("the door ends with errorlevel 0 or 1");
    // The caller's minutes only run down with the clock: no caller byte gives or takes time.
    const int minutes_run = static_cast<int>(platform::clock::ticks() / 1092);
    if (od_control.caller_timelimit > kMinutes || od_control.caller_timelimit < kMinutes - minutes_run)
        fuzz_check::broken("the caller's minutes only run down with the clock");
    int marked = 0;
    for (int row = 0; row < door::kBoardRows; ++row) marked += door::var.flag[row] != 0;
    if (marked != door::picks || door::nodefault != (door::picks > 0 ? 1 : 0))
        fuzz_check::broken("the lists marked are the count kept, and the search of marked lists follows it");
    return 0;
}
