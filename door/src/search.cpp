// START: the file-list search. Each list is read line by line; a line whose name part passes the
// filter and holds the search string (whatever the case of a to z) is shown at once, eleven to
// a page.
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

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

// How long the page prompt looks for the caller's answer before the kit's wait sleeps: on two
// processors an answer within it is seen without the wake-up of a halted one (tens of
// microseconds on a virtual machine); on one, the caller runs meanwhile.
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

// How often each byte stands in real file lists, a letter's two cases together, in parts per
// ten thousand (bytes not listed are rarer still): which of a key's bytes to sift on.
constexpr std::array<uint16_t, 256> kCommonness = [] {
    std::array<uint16_t, 256> c{};
    constexpr std::pair<char, uint16_t> seen[] = {
        {' ', 2795}, {'E', 572}, {'O', 429}, {'A', 424}, {'R', 419}, {'S', 414}, {'I', 409}, {'T', 405},
        {'N', 343},  {'C', 297}, {'D', 270}, {'L', 249}, {'-', 227}, {'M', 195}, {'U', 181}, {'P', 180},
        {'.', 178},  {'F', 150}, {'H', 144}, {'B', 124}, {'0', 119}, {'2', 98},  {'1', 97},  {'Y', 91},
        {'G', 87},   {'V', 71},  {'W', 68},  {'3', 66},  {'8', 66},  {'9', 53},  {'4', 52},  {'6', 47},
        {',', 46},   {'Z', 43},  {'K', 42},  {'X', 38},  {'5', 36},  {'7', 34},  {'/', 33},  {'(', 28},
        {')', 28},   {'|', 21},  {':', 11},  {'Q', 10},  {']', 10},  {'[', 10},  {'\'', 9},  {'J', 8},
        {'"', 7},    {'+', 5},   {'\\', 4},  {'_', 3},   {'=', 2},   {'&', 2},   {';', 2},   {'!', 2},
        {'*', 1},    {'^', 1},   {'`', 1}};
    for (const auto& [byte, weight] : seen) c[static_cast<uint8_t>(byte)] = weight;
    return c;
}();

// The key's rarest bytes, up to three at different positions, the sift looks for: each next one
// the rarest left whose byte differs from those already taken (a repeated byte says little
// more), else the rarest left. Taken in the key's order, so the loads go forward.
void choose_sifted_bytes(SearchKey& k) {
    const std::size_t wanted = k.size < std::size(k.sift) ? k.size : std::size(k.sift);
    bool taken[sizeof k.want] = {};
    for (k.sifts = 0; k.sifts < wanted; ++k.sifts) {
        std::size_t best = SIZE_MAX;
        bool best_new = false;
        for (std::size_t j = 0; j < k.size; ++j) {
            if (taken[j]) continue;
            bool is_new = true;
            for (std::size_t t = 0; t < k.sifts; ++t) is_new = is_new && k.want[k.sift[t]] != k.want[j];
            if (best == SIZE_MAX || (is_new && !best_new) ||
                (is_new == best_new &&
                 kCommonness[k.want[j] & ~k.fold[j]] < kCommonness[k.want[best] & ~k.fold[best]])) {
                best = j;
                best_new = is_new;
            }
        }
        taken[best] = true;
        k.sift[k.sifts] = static_cast<uint8_t>(best);
    }
    std::sort(k.sift, k.sift + k.sifts);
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
    choose_sifted_bytes(k);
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
// Which of the 32 bytes at p are the byte `want` once `fold` is set in them (a letter in either
// case): all ones in those lanes.
__attribute__((target("avx2"))) inline __m256i sift_lanes(const char* p, __m256i fold, __m256i want) {
    return _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), fold),
                             want);
}

// Start positions from *at on, 64 at a time with AVX2: the first at which the whole key holds,
// or SIZE_MAX. Every sifted byte is looked at for every position, without a branch on the way
// (which way one would go follows the text and could not be foreseen), and every position that
// passes them all is compared in full before the next. *at is left at the first position not
// looked at.
template <int kSifts>
__attribute__((target("avx2"))) std::size_t sift_avx2(const char* block, std::size_t starts,
                                                      const SearchKey& key, std::size_t* at) {
    __m256i fold[kSifts], want[kSifts];
    std::size_t offset[kSifts];
    for (int i = 0; i < kSifts; ++i) {
        offset[i] = key.sift[i];
        fold[i] = _mm256_set1_epi8(static_cast<char>(key.fold[key.sift[i]]));
        want[i] = _mm256_set1_epi8(static_cast<char>(key.want[key.sift[i]]));
    }
    std::size_t pos = *at;
    for (; pos + 64 <= starts; pos += 64) {
        const char* p = block + pos;
        __m256i low = sift_lanes(p + offset[0], fold[0], want[0]);
        __m256i high = sift_lanes(p + 32 + offset[0], fold[0], want[0]);
        for (int i = 1; i < kSifts; ++i) {
            low = _mm256_and_si256(low, sift_lanes(p + offset[i], fold[i], want[i]));
            high = _mm256_and_si256(high, sift_lanes(p + 32 + offset[i], fold[i], want[i]));
        }
        uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t start = pos + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (holds_at(block, key, start)) {
                *at = pos;
                return start;
            }
        }
    }
    *at = pos;
    return SIZE_MAX;
}

// The same with AVX-512BW: each sifted byte is one load, one OR and one compare into a mask of
// 64 start positions.
template <int kSifts>
__attribute__((target("avx512bw"))) std::size_t sift_avx512(const char* block, std::size_t starts,
                                                            const SearchKey& key, std::size_t* at) {
    __m512i fold[kSifts], want[kSifts];
    std::size_t offset[kSifts];
    for (int i = 0; i < kSifts; ++i) {
        offset[i] = key.sift[i];
        fold[i] = _mm512_set1_epi8(static_cast<char>(key.fold[key.sift[i]]));
        want[i] = _mm512_set1_epi8(static_cast<char>(key.want[key.sift[i]]));
    }
    std::size_t pos = *at;
    for (; pos + 64 <= starts; pos += 64) {
        const char* p = block + pos;
        __mmask64 mask =
            _mm512_cmpeq_epi8_mask(_mm512_or_si512(_mm512_loadu_si512(p + offset[0]), fold[0]), want[0]);
        for (int i = 1; i < kSifts; ++i)
            mask = _mm512_mask_cmpeq_epi8_mask(
                mask, _mm512_or_si512(_mm512_loadu_si512(p + offset[i]), fold[i]), want[i]);
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t start = pos + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (holds_at(block, key, start)) {
                *at = pos;
                return start;
            }
        }
    }
    *at = pos;
    return SIZE_MAX;
}

// Asked once; the processor's features are read first, whatever order static data starts in.
bool cpu_has(SiftWidth width) {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512bw") != 0;
    }();
    return width == SiftWidth::kAvx512 ? avx512 : width == SiftWidth::kAvx2 ? avx2 : true;
}

// The same sixteen positions at a time with SSE2, for processors without AVX2.
std::size_t sift_sse2(const char* block, std::size_t starts, const SearchKey& key, std::size_t* at) {
    __m128i fold[3], want[3];
    for (std::size_t i = 0; i < key.sifts; ++i) {
        fold[i] = _mm_set1_epi8(static_cast<char>(key.fold[key.sift[i]]));
        want[i] = _mm_set1_epi8(static_cast<char>(key.want[key.sift[i]]));
    }
    for (; *at + 16 <= starts; *at += 16) {
        const char* p = block + *at;
        __m128i both = _mm_set1_epi8(-1);
        for (std::size_t i = 0; i < key.sifts; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + key.sift[i]));
            both = _mm_and_si128(both, _mm_cmpeq_epi8(_mm_or_si128(v, fold[i]), want[i]));
        }
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(both)); mask != 0; mask &= mask - 1) {
            const std::size_t start = *at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (holds_at(block, key, start)) return start;
        }
    }
    return SIZE_MAX;
}
#endif

}  // namespace

// Where the key starts: its rarest bytes (either case of a letter) sifted in place, many start
// positions at a time, and every position that passes compared in full.
std::size_t search_candidate(const char* block, std::size_t size, const SearchKey& key, SiftWidth width) {
    if (key.never || key.size == 0 || key.size > size) return size;
    const std::size_t starts = size - (key.size - 1);  // positions the whole key fits after
    std::size_t at = 0;
#if defined(__SSE2__)
    if (width == SiftWidth::kBest)
        width = cpu_has(SiftWidth::kAvx512) ? SiftWidth::kAvx512
                : cpu_has(SiftWidth::kAvx2) ? SiftWidth::kAvx2
                                            : SiftWidth::kSse2;
    std::size_t hit = SIZE_MAX;
    if (width == SiftWidth::kAvx512) {
        hit = key.sifts == 1   ? sift_avx512<1>(block, starts, key, &at)
              : key.sifts == 2 ? sift_avx512<2>(block, starts, key, &at)
                               : sift_avx512<3>(block, starts, key, &at);
    } else if (width == SiftWidth::kAvx2) {
        hit = key.sifts == 1   ? sift_avx2<1>(block, starts, key, &at)
              : key.sifts == 2 ? sift_avx2<2>(block, starts, key, &at)
                               : sift_avx2<3>(block, starts, key, &at);
    }
    if (hit == SIZE_MAX && width != SiftWidth::kBytes) hit = sift_sse2(block, starts, key, &at);
    if (hit != SIZE_MAX) return hit;
#else
    (void)width;
#endif
    for (; at < starts; ++at) {
        if (holds_at(block, key, at)) return at;
    }
    return size;
}

bool search_sift_available(SiftWidth width) {
#if defined(__SSE2__)
    return cpu_has(width);
#else
    return width == SiftWidth::kBest || width == SiftWidth::kBytes;
#endif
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
