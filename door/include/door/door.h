// The search door's operations. Each takes no arguments, returns 0 and works on the shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "door/door_state.h"

namespace platform::dos {
class TextReader;
}

namespace door {

// Program entry: starts the kit, draws the main screen and runs the menu until the door ends.
[[noreturn]] void door_main();
// The door's name ("zm"), version and help-line notice in the kit's control block, for the trace,
// the console socket and the sysop's help line; called first, before the kit is used.
void set_door_identity();

// Main screen: the status panel for board row `boards`, and the redraw after each operation.
int stat_disp();
int op_8();
// The five labels of the status panel, in the current attribute.
void show_panel_labels();

// Board list: reads zm3.cfg into the board table, or ends the door when it cannot be opened.
int read_cfg();
// Fills the board table and `entry` from an open configuration file.
int load_board_table(std::FILE* cfg);
// What that reading drops or changes on the way in, for zm --check.
struct BoardListNotes {
    std::string written_path[kBoardRows];  // each board's list path as its line holds it
    int past_limit = 0;                    // board groups after the 74th, never read
};
int load_board_table(std::FILE* cfg, BoardListNotes* notes);

// The lightbar menu: one selection and its operation.
int bar_menu();
// The quick-reference line of menu option `option` on row 2: the cursor is moved first, then the
// line's attribute is set.
void show_quick_reference(int option);

int op_1();  // START: the file-list search
int op_2();  // CHOOSE LIST
int op_3();  // RESET
int op_4();  // HELP
int choose_loop();
// A board whose name holds "DONE!" ends CHOOSE LIST's boards: neither it nor any board after it is
// offered there (zm --check warns of it).
bool ends_chooser_list(const char* board_name);

// The search's line rules: whether a list line is tested at all (the text in front of its
// first period, or the whole line when it has none, is 1 to 9 characters), and whether the
// line holds `key` regardless of the case of a to z (the capitalised copy is left in bfile).
bool search_filter(const char* line);
bool search_test(const char* line, const char* key);

// The same two rules for the scan, without a copy: `line` holds `size` characters (no NUL needed;
// at most 79 for the test), `key` is prepared once per search. Same results as search_filter and
// search_test.
struct SearchKey {
    std::size_t size = 0;
    bool never = false;     // a letter a to z in the key, or a key longer than any line
    uint8_t fold[80] = {};  // 0x20 for the key's letters A to Z (either case matches), else 0
    uint8_t want[80] = {};  // each key byte with its fold bit set
    uint8_t sift[3] = {};   // positions of the key's rarest bytes, in order: what the block sift looks for
    std::size_t sifts = 0;  // how many of them (fewer for a shorter key)
};
SearchKey search_key(const char* key);
bool search_filter(const char* line, std::size_t size);
bool search_holds(const char* line, std::size_t size, const SearchKey& key);
// The first of `size` bytes at which `key` starts (whatever the case of a to z) and ends within
// them, or `size`. The block is sifted many positions at a time for the key's rarest bytes with
// the widest vectors the processor has (or those named, for the tests of each way: then
// search_sift_available must say the processor has them); every position that passes is
// compared in full.
enum class SiftWidth { Best, Avx512, Avx2, Sse2, Bytes };
std::size_t search_candidate(const char* block, std::size_t size, const SearchKey& key,
                             SiftWidth width = SiftWidth::Best);
bool search_sift_available(SiftWidth width);

// How a list is scanned: fast, or with a key poll and a kernel pass for every line read and
// every line judged on its own (the plain scan the fast one is compared with).
enum class ScanMode { Fast, Plain };

// Searches the list of board row `boards` through `list`: every match, the page prompts and the
// end-of-list texts with their key. True when the caller ended the whole search.
bool search_board(platform::dos::TextReader& list, const SearchKey& wanted, ScanMode mode);

}  // namespace door
