// The search's matching: the line filter and test, the prepared key and its sift over a whole
// block (AVX-512, AVX2 and SSE2 where the processor has them, else byte by byte).
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "door/door.h"
#include "door/door_state.h"
#include "simd/bytes16.h"

namespace door {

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

using namespace simd::bytes16;

bool holds_at(const char* line, const SearchKey& key, std::size_t at) {
    for (std::size_t j = 0; j < key.size; ++j) {
        if ((static_cast<uint8_t>(line[at + j]) | key.fold[j]) != key.want[j]) return false;
    }
    return true;
}

// The first start position of a sift step's mask (bit i: position pos + i) at which the whole key
// holds, or SIZE_MAX. Every position that passed the sift is compared, not only the first.
inline std::size_t first_holding(const char* block, const SearchKey& key, std::size_t pos, uint64_t mask) {
    for (; mask != 0; mask &= mask - 1) {
        const std::size_t start = pos + static_cast<std::size_t>(__builtin_ctzll(mask));
        if (holds_at(block, key, start)) return start;
    }
    return SIZE_MAX;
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

// How often a position of the lists passes the sift for each of a key's bytes, as weights that
// multiply: the byte's commonness; a byte the sift already looks for says nothing more, and a
// byte next to one it looks for often makes a common pair with it in a word (TH, IS, ER), so
// that the two pass together more often than their commonness says.
constexpr uint64_t kAlways = 10001;  // parts per ten thousand, and one
constexpr uint64_t kNeighbour = 4;

uint64_t sift_weight(const SearchKey& k, std::size_t j, const std::size_t* taken, std::size_t count) {
    uint64_t weight = kCommonness[k.want[j] & ~k.fold[j]] + 1u;
    for (std::size_t t = 0; t < count; ++t) {
        if (k.want[taken[t]] == k.want[j]) return kAlways;
        if (taken[t] + 1 == j || j + 1 == taken[t]) weight *= kNeighbour;
    }
    return weight;
}

// The key's bytes the sift looks for, up to three at different positions: of all such sets the
// one with the least weight (the fewest positions of a list passing it), the first of equals.
// A key of three bytes or fewer has all of them looked for. Taken in the key's order, so the
// loads go forward.
void choose_sifted_bytes(SearchKey& k) {
    constexpr std::size_t kMost = sizeof k.sift;  // one byte each
    k.sifts = k.size < kMost ? k.size : kMost;
    for (std::size_t i = 0; i < k.sifts; ++i) k.sift[i] = static_cast<uint8_t>(i);
    if (k.size <= kMost) return;
    uint64_t least = UINT64_MAX;
    for (std::size_t a = 0; a < k.size; ++a) {
        const uint64_t first = sift_weight(k, a, nullptr, 0);
        for (std::size_t b = a + 1; b < k.size; ++b) {
            const std::size_t one[] = {a};
            const uint64_t two = first * sift_weight(k, b, one, 1);
            for (std::size_t c = b + 1; c < k.size; ++c) {
                const std::size_t both[] = {a, b};
                const uint64_t three = two * sift_weight(k, c, both, 2);
                if (three < least) {
                    least = three;
                    k.sift[0] = static_cast<uint8_t>(a);
                    k.sift[1] = static_cast<uint8_t>(b);
                    k.sift[2] = static_cast<uint8_t>(c);
                }
            }
        }
    }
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
        const uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
                              static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
        if (const std::size_t start = first_holding(block, key, pos, mask); start != SIZE_MAX) {
            *at = pos;
            return start;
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
        if (const std::size_t start = first_holding(block, key, pos, mask); start != SIZE_MAX) {
            *at = pos;
            return start;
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
    return width == SiftWidth::Avx512 ? avx512 : width == SiftWidth::Avx2 ? avx2 : true;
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
        const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(both));
        if (const std::size_t start = first_holding(block, key, *at, mask); start != SIZE_MAX) return start;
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
    if (width == SiftWidth::Best)
        width = cpu_has(SiftWidth::Avx512) ? SiftWidth::Avx512
                : cpu_has(SiftWidth::Avx2) ? SiftWidth::Avx2
                                           : SiftWidth::Sse2;
    std::size_t hit = SIZE_MAX;
    if (width == SiftWidth::Avx512) {
        hit = key.sifts == 1   ? sift_avx512<1>(block, starts, key, &at)
              : key.sifts == 2 ? sift_avx512<2>(block, starts, key, &at)
                               : sift_avx512<3>(block, starts, key, &at);
    } else if (width == SiftWidth::Avx2) {
        hit = key.sifts == 1   ? sift_avx2<1>(block, starts, key, &at)
              : key.sifts == 2 ? sift_avx2<2>(block, starts, key, &at)
                               : sift_avx2<3>(block, starts, key, &at);
    }
    if (hit == SIZE_MAX && width != SiftWidth::Bytes) hit = sift_sse2(block, starts, key, &at);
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
    return width == SiftWidth::Best || width == SiftWidth::Bytes;
#endif
}

}  // namespace door
