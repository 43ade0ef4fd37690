// The door's menu bar on row 1, as the end-to-end tests read it.
#pragma once

#include "terminal_screen.h"

namespace testing_support {

// The first column of each of the bar's five options, and one past the last.
inline constexpr int kOptionColumn[] = {0, 21, 28, 41, 48, 54, 60};

// Option n is highlighted (attribute 31) and every other option plain (112).
inline bool bar_highlights(const Screen& screen, int n) {
    for (int option = 1; option <= 5; ++option)
        for (int c = kOptionColumn[option]; c < kOptionColumn[option + 1]; ++c)
            if (screen.cell(1, c).attribute() != (option == n ? 31 : 112)) return false;
    return true;
}

}  // namespace testing_support
