// The property checks of the fuzz targets: when one does not hold, the target says which, with
// its file and line, on standard error before it stops (libFuzzer then keeps the input), in
// place of a bare trap.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz_check {

// The property given by its text is broken: said, then the target stops. The file and line are
// the caller's.
[[noreturn]] inline void broken(const char* property, const char* file = __builtin_FILE(),
                                int line = __builtin_LINE()) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
    std::fflush(stderr);
    std::abort();
}

// Stops the target, saying the property, when it does not hold.
inline void check(bool holds, const char* property, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
    if (!holds) broken(property, file, line);
}

}  // namespace fuzz_check
