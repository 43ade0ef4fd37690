// Ends of the program as exceptions: while exits are caught, the platform's exit (od_exit and the
// start-up failures end there) throws ProcessExit with the exit code instead of ending the
// process, so one test case, fuzz input or benchmark run outlives it.
#pragma once

#include "platform/process.h"

namespace test_core {

struct ProcessExit {
    int code;
};

// From now on every exit throws ProcessExit; let_exits_end() puts the real exit back.
inline void catch_exits() {
    platform::process::set_exit_hook([](int code) { throw ProcessExit{code}; });
}
inline void let_exits_end() {
    platform::process::set_exit_hook(nullptr);
}

// Runs fn; the exit code it ended with, or -1 when it returned.
template <typename Fn>
int exit_code_of(Fn&& fn) {
    try {
        fn();
    } catch (const ProcessExit& e) {
        return e.code;
    }
    return -1;
}

}  // namespace test_core
