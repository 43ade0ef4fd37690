// START: the file-list search. Each list is read line by line; a line whose name part passes the
// filter and holds the search string (whatever the case of a to z) is shown at once, eleven to
// a page.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "door.h"
#include "door_state.h"
#include "error_log.h"
#include "kit/od_door.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/dos.h"
#include "platform/wait.h"
#include "screen.h"

using namespace door_screen;

namespace {

constexpr char kLooking[] = "LOOKING... S=STOP";
constexpr char kPrompt[] = " ENTER SEARCH STRING:                          ";
constexpr char kPagePrompt[] =
    " ================ PRESS Q TO QUIT OR ANY OTHER KEY TO CONTINUE ==============";
static_assert(sizeof kPrompt - 1 == 47, "the prompt fills columns 22 to 68");
static_assert(sizeof kPagePrompt - 1 == 77, "the page prompt fills columns 1 to 77");

constexpr int kFirstResultRow = 11;
constexpr int kPageEndRow = 22;

// Lists are read through a large buffer: the scan is the door's hot path.
constexpr std::size_t kListBuffer = 1 << 16;

// Rows 9 to 22, where results, prompts and end-of-list texts go.
void clear_work_rows() {
    for (star = 9; star <= 22; ++star) {
        od_set_cursor(star, 1);
        if (od_control.caller_ansi != 0) {
            od_clr_line();
            conio::clreol();
        } else {
            repeat(' ', 79);
        }
    }
}

void highlight_start() {
    od_set_attrib(31);
    show_at(1, 21, " START ");
}

// A list that cannot be opened: shown for two seconds, logged, and the search goes on.
void list_failed(int error_number) {
    stat_disp();
    od_set_attrib(79);
    show_at(9, 1, "\aERROR: I could not open ");
    od_disp_str(var.boardpath[boards]);
    od_disp_str("  ");
    od_set_cursor(10, 1);
    report_system_error(error_number);
    platform::pause_seconds(2);
    od_set_attrib(15);
    for (bb = 9; bb <= 10; ++bb) {
        od_set_cursor(bb, 1);
        od_clr_line();
        conio::clreol();
    }
    log_error("* ERROR *  Could not find ", var.boardpath[boards], platform::clock::now_seconds());
    od_set_attrib(127);
}

void show_match() {
    ++mat;
    std::snprintf(matches, sizeof matches, "%u", static_cast<unsigned>(mat) % 1000000000u);
    od_set_attrib(15);
    od_set_cursor(dline, 1);
    od_printf("%s", stuff);
    od_set_attrib(14);
    show_at(8, 15, matches);
    ++dline;
}

// The end-of-list texts on row 9; true when the caller ends the search with Q.
bool end_of_list() {
    od_set_attrib(143);
    spaces_at(8, 20, 17);
    od_set_attrib(14);
    od_set_cursor(9, 1);
    if (mat == 0) od_disp_str("  NO MATCH FOUND ");
    if (boards == entry - 1 || searched == picks) {
        od_disp_str(" SEARCH COMPLETED ");
        searched = 0;
    }
    od_disp_str("* Press any key to continue ");
    if (searched > picks && boards < entry - 1) od_disp_str("or Q to QUIT searching.");
    od_set_attrib(15);
    pk = key(1);
    clear_work_rows();
    dline = kFirstResultRow;
    if (pk == 'Q') {
        highlight_start();
        return true;
    }
    return false;
}

// Searches the list of board row `boards`; true when the caller ended the whole search.
bool search_board(std::vector<char>& io_buffer) {
    mat = 0;
    platform::dos::File list = platform::dos::open(var.boardpath[boards], "r");
    if (!list) {
        list_failed(errno);
        return false;
    }
    std::setvbuf(list.get(), io_buffer.data(), _IOFBF, io_buffer.size());
    stat_disp();
    od_set_attrib(143);
    show_at(8, 20, kLooking);
    ++searched;

    while (platform::dos::read_text_line(stuff, sizeof stuff, list.get())) {
        pk = key(0);
        if (pk == 'S' || pk == kEsc) {
            list.reset();
            highlight_start();
            dline = kFirstResultRow;
            od_set_attrib(143);
            clear_work_rows();
            od_set_attrib(143);
            spaces_at(8, 20, 19);
            return true;
        }
        od_kernal();
        if (!search_filter(stuff)) continue;
        if (search_test(stuff, search_str)) show_match();
        if (dline == kPageEndRow) {
            od_set_attrib(143);
            spaces_at(8, 20, 17);
            od_set_attrib(10);
            show_at(22, 1, kPagePrompt);
            pk = key(1);
            dline = kFirstResultRow;
            clear_work_rows();
            od_set_attrib(143);
            show_at(8, 20, kLooking);
            if (pk == 'Q' || pk == kEsc) {
                list.reset();
                highlight_start();
                return true;
            }
            od_set_attrib(15);
        }
    }
    list.reset();
    return end_of_list();
}

}  // namespace

bool search_filter(const char* line) {
    const char* dot = std::strchr(line, '.');
    const std::size_t before = dot ? static_cast<std::size_t>(dot - line) : std::strlen(line);
    return before >= 1 && before <= 9;
}

bool search_test(const char* line, const char* key_text) {
    const std::size_t length = strnlen(line, sizeof bfile - 1);
    // Branch-free capitals of a to z, so the copy runs many bytes at a time.
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        bfile[i] = static_cast<char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
    }
    bfile[length] = '\0';
    return std::strstr(bfile, key_text) != nullptr;
}

int op_1() {
    searched = 0;
    od_set_attrib(52);
    box(3, 21, 50);
    od_set_attrib(113);
    show_at(4, 22, kPrompt);
    od_set_attrib(112);
    od_set_cursor(4, 43);
    od_input_str(search_str, 25, 32, 127);
    upper_in_place(search_str);
    od_set_attrib(1);
    for (int row = 5; row >= 3; --row) spaces_at(row, 20, 54);
    if (search_str[0] == '\0') return 0;

    od_set_attrib(112);
    show_at(1, 21, " START ");
    dline = kFirstResultRow;
    std::vector<char> io_buffer(kListBuffer);
    for (boards = 1; boards < entry; ++boards) {
        if (nodefault == 0 || (nodefault == 1 && var.flag[boards] == 1)) {
            if (search_board(io_buffer)) return 0;
        }
    }
    highlight_start();
    return 0;
}
