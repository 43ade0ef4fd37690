// Sixteen bytes at a time, with the compiler's vector extensions (GCC and Clang give them the
// machine's vector instructions), for the loops that look at text in runs. Shared by the layers
// (the platform's screen model, the door's search): no state and no system call, so any layer may
// use it without reaching another.
#pragma once

#include <cstdint>
#include <cstring>

namespace simd::bytes16 {

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Lanes16 = int8_t __attribute__((vector_size(16)));
inline constexpr std::size_t kLanes = 16;

// The sixteen bytes at p, which need not be aligned.
inline Bytes16 load16(const void* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Bytes16 splat16(uint8_t b) {
    Bytes16 v;
    std::memset(&v, b, sizeof v);
    return v;
}

// True when any lane of a comparison's result is set.
inline bool any_lane(Lanes16 lanes) {
    uint64_t half[2];
    std::memcpy(half, &lanes, sizeof half);
    return (half[0] | half[1]) != 0;
}

}  // namespace simd::bytes16
