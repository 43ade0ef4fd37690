// START: the file-list search. Each list is read line by line; a line whose name part passes the
// filter and holds the search string (whatever the case of a to z) is shown at once, eleven to
// a page.
#include <cerrno>
#include <charconv>
#include <cstddef>

#include "door/door.h"
#include "door/door_state.h"
#include "drawing.h"
#include "error_log.h"
#include "kit/od_door.h"
#include "layout.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/dos.h"
#include "platform/text_reader.h"
#include "platform/wait.h"

namespace door {

using namespace screen;
using namespace layout;

namespace {

constexpr char kLooking[] = "LOOKING... S=STOP";
constexpr char kPrompt[] = " ENTER SEARCH STRING:                          ";
constexpr char kPagePrompt[] =
    " ================ PRESS Q TO QUIT OR ANY OTHER KEY TO CONTINUE ==============";
static_assert(sizeof kPrompt - 1 == 47, "the prompt fills columns 22 to 68");
static_assert(sizeof kPagePrompt - 1 == 77, "the page prompt fills columns 1 to 77");

// The caller types behind the prompt's label, in the prompt's box.
constexpr int kTypingColumn = kPromptBoxColumn + 22;
// The box is blanked from one column left of it to three past its right edge.
constexpr int kPromptEraseWidth = 1 + kBoxWidth + 3;
// "LOOKING... S=STOP" is blanked with as many spaces; a stopped scan blanks two more.
constexpr int kLookingWidth = sizeof kLooking - 1;
constexpr int kStoppedWidth = kLookingWidth + 2;
// A caller without ANSI has a row blanked with this many spaces.
constexpr int kPlainClearWidth = 79;

// The rows of messages, results and the page prompt.
void clear_work_rows() {
    for (int star = kMessageRow; star <= kPagePromptRow; ++star) clear_row(star, kPlainClearWidth);
}

void show_start(int attribute) {
    od_set_attrib(attribute);
    show_at(kBarRow, kBarColumn, " START ");
}

void highlight_start() {
    show_start(attr::kHighlight);
}

void show_looking() {
    od_set_attrib(attr::kLooking);
    show_at(kMatchesRow, kLookingColumn, kLooking);
}

// A list that cannot be opened: shown for two seconds, logged, and the search goes on.
void list_failed(int error_number) {
    stat_disp();
    od_set_attrib(attr::kListError);
    show_at(kMessageRow, 1, "\aERROR: I could not open ");
    od_disp_str(var.boardpath[boards]);
    od_disp_str("  ");
    od_set_cursor(kSystemErrorRow, 1);
    report_system_error(error_number);
    platform::pause_seconds(2);
    od_set_attrib(attr::kResult);
    for (int bb = kMessageRow; bb <= kSystemErrorRow; ++bb) {
        od_set_cursor(bb, 1);
        clear_to_end();
    }
    log_error("* ERROR *  Could not find ", var.boardpath[boards], platform::clock::now_seconds());
    od_set_attrib(attr::kResting);
}

void show_match() {
    ++mat;
    // At most nine digits, as the text holds.
    const auto end =
        std::to_chars(matches, matches + sizeof matches - 1, static_cast<unsigned>(mat) % 1000000000u);
    *end.ptr = '\0';
    od_set_attrib(attr::kResult);
    od_set_cursor(dline, 1);
    od_printf("%s", stuff);
    od_set_attrib(attr::kCount);
    show_at(kMatchesRow, kValueColumn, matches);
    ++dline;
}

// The end-of-list texts on row 9; true when the caller ends the search with Q.
bool end_of_list() {
    od_set_attrib(attr::kLooking);
    spaces_at(kMatchesRow, kLookingColumn, kLookingWidth);
    od_set_attrib(attr::kCount);
    od_set_cursor(kMessageRow, 1);
    if (mat == 0) od_disp_str("  NO MATCH FOUND ");
    if (boards == entry - 1 || searched == picks) {
        od_disp_str(" SEARCH COMPLETED ");
        searched = 0;
    }
    od_disp_str("* Press any key to continue ");
    if (searched > picks && boards < entry - 1) od_disp_str("or Q to QUIT searching.");
    od_set_attrib(attr::kResult);
    pk = key(1);
    clear_work_rows();
    dline = kFirstResultRow;
    if (pk == 'Q') {
        highlight_start();
        return true;
    }
    return false;
}

// The scan stopped by S or ESC: the search ends.
bool stop_scan(platform::dos::TextReader& list) {
    list.close();
    highlight_start();
    dline = kFirstResultRow;
    od_set_attrib(attr::kLooking);
    clear_work_rows();
    od_set_attrib(attr::kLooking);  // once more after the clearing: keep, as it always was
    spaces_at(kMatchesRow, kLookingColumn, kStoppedWidth);
    return true;
}

// How long the page prompt looks for the caller's answer before the kit's wait sleeps: on two
// processors an answer within it is seen without the wake-up of a halted one (tens of
// microseconds on a virtual machine); on one, the page's send has mostly let the caller run first.
constexpr int kAnswerLookUs = 50;

// The page prompt after the eleventh match of a page; true when the caller ends the search.
bool page_break(platform::dos::TextReader& list) {
    od_set_attrib(attr::kLooking);
    spaces_at(kMatchesRow, kLookingColumn, kLookingWidth);
    od_set_attrib(attr::kPagePrompt);
    show_at(kPagePromptRow, 1, kPagePrompt);
    // The page goes out first; the list's next block is read while the caller looks at it. The
    // send and the brief look are calls of the platform's wait.h, which the door's seam allows.
    platform::send_pending();
    list.read_ahead();
    // A caller's program often answers a page at once: looked for briefly before the kit's wait.
    platform::await_input_briefly(kAnswerLookUs);
    pk = key(1);
    dline = kFirstResultRow;
    clear_work_rows();
    show_looking();
    if (pk == 'Q' || pk == kEsc) {
        list.close();
        highlight_start();
        return true;
    }
    od_set_attrib(attr::kResult);
    return false;
}

// Lines judged one by one between two key polls of the fast scan while nothing is pending: a
// few microseconds of work at most.
constexpr unsigned kLinesPerPoll = 64;

}  // namespace

// Every line read takes a key poll and a kernel pass. When the latest pass took nothing and
// nothing waits, the next ones cannot find anything before the line or the keyboard is looked at
// again, so the fast scan makes them only for every kLinesPerPoll-th line it judges, for the first
// line after each read of the list (a read may have waited), and for every line while input is
// pending; and it passes over lines that cannot hold the string (found in the whole block at once)
// without judging them one by one. A scan passes over at most one block that way between polls.
bool search_board(platform::dos::TextReader& list, const SearchKey& wanted, ScanMode mode) {
    mat = 0;
    if (!list.open(var.boardpath[boards])) {
        list_failed(errno);
        return false;
    }
    stat_disp();
    show_looking();
    ++searched;

    const bool fast = mode == ScanMode::Fast && wanted.size > 0;
    unsigned long reads_polled = ~0ul;
    unsigned judged = 0;
    long size;
    for (;;) {
        if (fast && judged < kLinesPerPoll && od_kernal_quiet()) {
            const std::string_view whole = list.whole_lines();
            if (list.skip_to(search_candidate(whole.data(), whole.size(), wanted), sizeof stuff))
                pk = 0;  // what the polls of the lines passed over would have read
        }
        if ((size = list.next(stuff, sizeof stuff)) < 0) break;
        if (!fast || judged >= kLinesPerPoll || list.reads() != reads_polled || !od_kernal_quiet()) {
            judged = 0;
            reads_polled = list.reads();
            pk = key(0);
            if (pk == 'S' || pk == kEsc) return stop_scan(list);
            od_kernal();
        } else {
            pk = 0;  // what the poll would have read
        }
        ++judged;
        const auto length = static_cast<std::size_t>(size);
        if (!search_filter(stuff, length)) continue;
        if (search_holds(stuff, length, wanted)) show_match();
        if (dline == kPagePromptRow && page_break(list)) return true;
    }
    list.close();
    return end_of_list();
}

int op_1() {
    searched = 0;
    od_set_attrib(attr::kBoxFrame);
    box(kBoxRow, kPromptBoxColumn, kBoxWidth);
    od_set_attrib(attr::kBoxText);
    show_at(kBoxRow + 1, kPromptBoxColumn + 1, kPrompt);
    od_set_attrib(attr::kTyping);
    od_set_cursor(kBoxRow + 1, kTypingColumn);
    od_input_str(search_str, 25, 32, 127);
    upper_in_place(search_str);
    od_set_attrib(attr::kBoxErase);
    for (int row = kBoxRow + 2; row >= kBoxRow; --row)
        spaces_at(row, kPromptBoxColumn - 1, kPromptEraseWidth);
    if (search_str[0] == '\0') return 0;

    show_start(attr::kBar);
    dline = kFirstResultRow;
    const SearchKey wanted = search_key(search_str);
    platform::dos::TextReader list;
    for (boards = 1; boards < entry; ++boards) {
        if (nodefault == 0 || (nodefault == 1 && var.flag[boards] == 1)) {
            if (search_board(list, wanted, ScanMode::Fast)) return 0;
        }
    }
    highlight_start();
    return 0;
}

}  // namespace door
