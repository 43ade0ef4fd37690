// A fixture for in-process kit tests: kit globals reset, fake clock, no terminal, and exits
// turned into a ProcessExit exception that carries the exit code.
#pragma once

#include <gtest/gtest.h>

#include "fake_line.h"

namespace testing_support {

struct ProcessExit {
    int code;
};

class KitTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs fn and returns the exit code it ended with, or -1 when it returned.
    template <typename Fn>
    int exit_code_of(Fn&& fn) {
        try {
            fn();
        } catch (const ProcessExit& e) {
            return e.code;
        }
        return -1;
    }
};

}  // namespace testing_support
