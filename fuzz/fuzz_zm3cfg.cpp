// Fuzzes the board-list reader with arbitrary configuration bytes: the table must stay within
// its rows and capacities, with the end marker right after the last board.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "door/door.h"
#include "door/door_state.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);  // fmemopen needs a buffer of at least one byte
    std::FILE* cfg = fmemopen(bytes.data(), size == 0 ? 1 : size, "r");
    if (!cfg) return 0;
    if (size == 0) std::fgetc(cfg);  // an empty file: at its end at once
    door::load_board_table(cfg);
    std::fclose(cfg);

    if (door::entry < 1 || door::entry > door::kMaxBoards + 1)
        fuzz_check::broken("the end marker is in rows 1 to 75");
    if (std::strcmp(door::var.boardname[door::entry], "EOF") != 0)
        fuzz_check::broken("the end marker row is named EOF");
    for (int row = 0; row < door::kBoardRows; ++row) {
        if (std::memchr(door::var.boardname[row], 0, sizeof door::var.boardname[row]) == nullptr)
            fuzz_check::broken("a board's name ends within its field");
        if (std::memchr(door::var.boardph[row], 0, sizeof door::var.boardph[row]) == nullptr)
            fuzz_check::broken("a board's phone ends within its field");
        if (std::memchr(door::var.boardadd[row], 0, sizeof door::var.boardadd[row]) == nullptr)
            fuzz_check::broken("a board's address ends within its field");
        if (std::memchr(door::var.boardpath[row], 0, sizeof door::var.boardpath[row]) == nullptr)
            fuzz_check::broken("a board's list path ends within its field");
        if (std::strchr(door::var.boardpath[row], '\n') != nullptr)
            fuzz_check::broken("a path never keeps its newline");
        if (row > door::entry && door::var.boardname[row][0] != '\0')
            fuzz_check::broken("no board after the end marker");
    }
    return 0;
}
