/*
 * Starts the vxcgen binary with no arguments and expects status 0.
 */
#include <gtest/gtest.h>
#include "tests/support/test_support.h"

TEST(Smoke, VxcgenRuns) {
    auto r = vxtest::run({vxtest::bin_path("vxcgen")});
    EXPECT_EQ(r.status, 0);
}
