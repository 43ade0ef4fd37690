// The board list: zm3.cfg read into the board table, four lines per board.
#include <cerrno>
#include <cstring>

#include "door/door.h"
#include "door/door_state.h"
#include "drawing.h"
#include "error_log.h"
#include "kit/od_door.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/wait.h"

namespace door {

namespace {

// The four lines of the board group being read: 189 characters and the NUL each.
constexpr int kConfLine = 190;

// Reads the next piece of a line (at most 189 characters) into buf; an empty text at the end of
// the file, so a group cut short leaves its missing fields empty.
bool read_piece(char (&buf)[kConfLine], std::FILE* cfg) {
    if (platform::dos::read_text_line(buf, kConfLine, cfg)) return true;
    buf[0] = '\0';
    return false;
}

// At most n - 1 characters of src, so a short line keeps its newline and a long one is cut.
template <std::size_t N>
void copy_cut(char (&dst)[N], const char* src, std::size_t count) {
    if (count > N - 1) count = N - 1;
    std::memcpy(dst, src, count);
    dst[count] = '\0';
}

bool is_comment_or_empty(const char* line) {
    return line[0] == ';' || (line[0] != '\0' && line[1] == ';') || std::strlen(line) < 2;
}

// Board groups left in the file, skipped as the table's reading skips them.
int count_groups(std::FILE* cfg) {
    char line[kConfLine];
    int groups = 0;
    while (read_piece(line, cfg)) {
        if (is_comment_or_empty(line)) continue;
        ++groups;
        for (int field = 2; field <= 4; ++field) read_piece(line, cfg);
    }
    return groups;
}

}  // namespace

int load_board_table(std::FILE* cfg) {
    return load_board_table(cfg, nullptr);
}

int load_board_table(std::FILE* cfg, BoardListNotes* notes) {
    char conf_line1[kConfLine], conf_line2[kConfLine], conf_line3[kConfLine], conf_line4[kConfLine];
    var = BoardTable{};
    entry = 0;
    while (read_piece(conf_line1, cfg)) {
        if (is_comment_or_empty(conf_line1)) continue;
        ++entry;
        copy_cut(var.boardname[entry], conf_line1, std::strlen(conf_line1));
        read_piece(conf_line2, cfg);
        copy_cut(var.boardph[entry], conf_line2, std::strlen(conf_line2));
        read_piece(conf_line3, cfg);
        copy_cut(var.boardadd[entry], conf_line3, std::strlen(conf_line3));
        read_piece(conf_line4, cfg);
        const int yo = static_cast<int>(std::strlen(conf_line4));
        // The path drops the line's last character (its newline) and is cut to 59 characters.
        copy_cut(var.boardpath[entry], conf_line4, yo > 0 ? static_cast<std::size_t>(yo - 1) : 0);
        if (notes) {
            const bool ended = yo > 0 && conf_line4[yo - 1] == '\n';
            notes->written_path[entry].assign(conf_line4, static_cast<std::size_t>(ended ? yo - 1 : yo));
        }
        if (entry == kMaxBoards || std::feof(cfg)) break;
    }
    if (notes && entry == kMaxBoards) notes->past_limit = count_groups(cfg);
    ++entry;
    copy_cut(var.boardname[entry], "EOF", 3);
    return 0;
}

int read_cfg() {
    const long long started = platform::clock::now_seconds();
    platform::dos::File cfg = platform::dos::open("zm3.cfg", "r");
    if (!cfg) {
        const int error_number = errno;
        od_disp_str("\n\r\aERROR: I could not open output configuration file [zm3.cfg]. \n\r");
        report_system_error(error_number);
        platform::pause_seconds(4);
        log_error("* ERROR *  Could not find zm3.cfg file  ", "", started);
        od_exit(1, 0);
    }
    return load_board_table(cfg.get());
}

}  // namespace door
