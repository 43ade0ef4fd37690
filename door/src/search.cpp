// START: the file-list search. Each list is read line by line; a line whose name part passes the
// filter and holds the search string (whatever the case of a to z) is shown at once, eleven to
// a page.
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "door/door.h"
#include "door/door_state.h"
#include "drawing.h"
#include "error_log.h"
#include "kit/od_door.h"
#include "layout.h"
#include "platform/bytes16.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/dos.h"
#include "platform/text_reader.h"
#include "platform/wait.h"

using namespace door_screen;
using namespace door_layout;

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

// The page prompt after the eleventh match of a page; true when the caller ends the search.
bool page_break(platform::dos::TextReader& list) {
    od_set_attrib(attr::kLooking);
    spaces_at(kMatchesRow, kLookingColumn, kLookingWidth);
    od_set_attrib(attr::kPagePrompt);
    show_at(kPagePromptRow, 1, kPagePrompt);
    // The page goes out first; the list's next block is read while the caller looks at it.
    platform::send_pending();
    list.read_ahead();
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

    const bool fast = mode == ScanMode::kFast && wanted.size > 0;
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

bool search_filter(const char* line) {
    return search_filter(line, std::strlen(line));
}

// Only the first ten characters matter: a period among them, or a line shorter than ten.
bool search_filter(const char* line, std::size_t size) {
    const std::size_t look = size < 10 ? size : 10;
    if (const void* dot = std::memchr(line, '.', look)) return dot != line;
    return size >= 1 && size <= 9;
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

namespace {

using namespace platform::bytes16;

bool holds_at(const char* line, const SearchKey& key, std::size_t at) {
    for (std::size_t j = 0; j < key.size; ++j) {
        if ((static_cast<uint8_t>(line[at + j]) | key.fold[j]) != key.want[j]) return false;
    }
    return true;
}

}  // namespace

SearchKey search_key(const char* key) {
    SearchKey k;
    const std::size_t size = std::strlen(key);
    if (size >= sizeof k.want) {
        k.never = true;  // longer than any line the scan reads
        return k;
    }
    k.size = size;
    for (std::size_t j = 0; j < size; ++j) {
        const auto c = static_cast<uint8_t>(key[j]);
        if (c >= 'a' && c <= 'z') k.never = true;
        k.fold[j] = (c >= 'A' && c <= 'Z') ? 0x20 : 0;
        k.want[j] = static_cast<uint8_t>(c | k.fold[j]);
    }
    return k;
}

// A byte matches a letter of the key when it equals it once its 0x20 bit is set: exactly the
// letter's two cases. Sixteen start positions at a time are sifted by the key's first and last
// bytes; only positions that pass both are compared in full. The last block overlaps the one
// before it rather than reading past the line.
bool search_holds(const char* line, std::size_t size, const SearchKey& key) {
    if (key.never) return false;
    const std::size_t k = key.size;
    if (k == 0) return true;
    if (k > size) return false;
    const std::size_t starts = size - k + 1;
    std::size_t at = 0;
    if (starts >= kLanes) {
        const Bytes16 fold_first = splat16(key.fold[0]), want_first = splat16(key.want[0]);
        const Bytes16 fold_last = splat16(key.fold[k - 1]), want_last = splat16(key.want[k - 1]);
        for (;;) {
            const std::size_t base = at + kLanes <= starts ? at : starts - kLanes;
            const Lanes16 hits = ((load16(line + base) | fold_first) == want_first) &
                                 ((load16(line + base + k - 1) | fold_last) == want_last);
            if (any_lane(hits)) {
                for (std::size_t i = 0; i < kLanes; ++i) {
                    if (holds_at(line, key, base + i)) return true;
                }
            }
            at = base + kLanes;
            if (at >= starts) return false;
        }
    }
    for (; at < starts; ++at) {
        if (holds_at(line, key, at)) return true;
    }
    return false;
}

namespace {

#if defined(__SSE2__)
// Start positions from `at` on, 64 at a time, with AVX2 where the processor has it: the first
// whose first and last bytes match the key's (with the 0x20 bit of a letter set), or `none`.
// *at is left at the first position not looked at.
__attribute__((target("avx2"))) std::size_t sift_avx2(const char* block, std::size_t starts, std::size_t last,
                                                      const SearchKey& key, std::size_t* at) {
    const __m256i fold_first = _mm256_set1_epi8(static_cast<char>(key.fold[0]));
    const __m256i want_first = _mm256_set1_epi8(static_cast<char>(key.want[0]));
    const __m256i fold_last = _mm256_set1_epi8(static_cast<char>(key.fold[last]));
    const __m256i want_last = _mm256_set1_epi8(static_cast<char>(key.want[last]));
    for (; *at + 64 <= starts; *at += 64) {
        uint64_t mask = 0;
        for (int half = 0; half < 2; ++half) {
            const char* p = block + *at + 32 * half;
            const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i end = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + last));
            const __m256i both =
                _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(first, fold_first), want_first),
                                 _mm256_cmpeq_epi8(_mm256_or_si256(end, fold_last), want_last));
            mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(both))) << (32 * half);
        }
        if (mask != 0) return *at + static_cast<std::size_t>(__builtin_ctzll(mask));
    }
    return SIZE_MAX;
}

// Asked once; the processor's features are read first, whatever order static data starts in.
bool have_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}
#endif

}  // namespace

// Where the key may start: its first and last bytes (either case of a letter) in place, many
// start positions at a time. Every start the key holds at is found; most others are not.
std::size_t search_candidate(const char* block, std::size_t size, const SearchKey& key) {
    if (key.never || key.size == 0 || key.size > size) return size;
    const std::size_t last = key.size - 1;
    const std::size_t starts = size - last;  // positions the whole key fits after
    std::size_t at = 0;
#if defined(__SSE2__)
    if (have_avx2()) {
        const std::size_t hit = sift_avx2(block, starts, last, key, &at);
        if (hit != SIZE_MAX) return hit;
    }
    const __m128i fold_first = _mm_set1_epi8(static_cast<char>(key.fold[0]));
    const __m128i want_first = _mm_set1_epi8(static_cast<char>(key.want[0]));
    const __m128i fold_last = _mm_set1_epi8(static_cast<char>(key.fold[last]));
    const __m128i want_last = _mm_set1_epi8(static_cast<char>(key.want[last]));
    const auto hits = [&](const char* p) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i end = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + last));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, fold_first), want_first),
                                            _mm_cmpeq_epi8(_mm_or_si128(end, fold_last), want_last))));
    };
    for (; at + 32 <= starts; at += 32) {
        const unsigned low = hits(block + at);
        const unsigned high = hits(block + at + 16);
        if ((low | high) != 0) return at + static_cast<std::size_t>(__builtin_ctz(low | (high << 16)));
    }
#endif
    for (; at < starts; ++at) {
        if ((static_cast<uint8_t>(block[at]) | key.fold[0]) == key.want[0] &&
            (static_cast<uint8_t>(block[at + last]) | key.fold[last]) == key.want[last])
            return at;
    }
    return size;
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
            if (search_board(list, wanted, ScanMode::kFast)) return 0;
        }
    }
    highlight_start();
    return 0;
}
