// A fixture for in-process kit tests: the kit as at process start on the fake platform (fake
// clock, no terminal, no caller's line), and exits turned into a ProcessExit exception that
// carries the exit code. When the test ends, the kit and the platform are put back as at process
// start, so the next test in the process finds nothing of it.
#pragma once

#include <gtest/gtest.h>

#include "fake_line.h"
#include "process_exit.h"

namespace testing_support {

using test_core::ProcessExit;

class KitTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs fn and returns the exit code it ended with, or -1 when it returned.
    template <typename Fn>
    int exit_code_of(Fn&& fn) {
        return test_core::exit_code_of(fn);
    }
};

}  // namespace testing_support
