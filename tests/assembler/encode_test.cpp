// The BO check of conditional branches over every 5-bit value.
#include "assembler/encode/instructions.h"

#include <gtest/gtest.h>

#include <set>

TEST(CheckBo, RefusesExactlyTheReservedEncodings) {
    const std::set<unsigned> invalid = {6, 7, 14, 15, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    for (unsigned bo = 0; bo < 32; ++bo) EXPECT_EQ(check_bo(bo), invalid.count(bo) ? 0 : 1) << bo;
}
