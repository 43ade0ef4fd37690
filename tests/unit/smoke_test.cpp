// The control block starts at zero and the helpers link.
#include <gtest/gtest.h>

#include "kit/od_control.h"

TEST(ControlBlock, StartsAtZero) {
    EXPECT_EQ(od_control.baud, 0);
    EXPECT_EQ(od_control.info_path[0], '\0');
}
