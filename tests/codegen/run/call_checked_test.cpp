// call_checked's self-test: hand-written routines that each break the calling convention in one
// way (misbehaving.S) must be reported by exactly that register, and no other; the poison of a
// volatile register that carries no argument must reach a routine that reads it; a clobbering
// stub must leave garbage in the volatile registers and pass stack arguments through. A routine
// that writes its caller's frame above the link-register word is reported by the offset.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/codegen/run/run_build.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> lines_starting(const std::string &text, const std::string &prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

TEST(CallChecked, ReportsEachBrokenRegisterByNameAndPassesWellBehavedRoutines) {
    std::string qemu = vxtest::require_tool("qemu-ppc");
    ASSERT_FALSE(qemu.empty());
    vxtest::TempDir dir;
    std::vector<std::string> objects = vxrun::support_objects();
    objects.push_back(vxrun::cached_object(vxrun::source_dir() + "/selftest/selftest_harness.c", {"-O0"}));
    objects.push_back(vxrun::cached_object(vxrun::source_dir() + "/selftest/misbehaving.S", {}));
    ASSERT_TRUE(vxrun::link_program(dir.path, "selftest", objects));
    vxtest::RunResult r = vxtest::run({qemu, "./selftest"}, dir.path, "", {}, 30);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1) << r.out;  // the six misbehaving routines make vx_done fail

    // Canaries carry the call's number: r20 of the first call is 0x5a000114, plus one.
    std::vector<std::string> reports = lines_starting(r.out, "CALL_CHECKED ");
    ASSERT_EQ(reports.size(), 6u) << r.out;
    EXPECT_EQ(reports[0], "CALL_CHECKED bad_r20: r20 = 0x5a000115 want 0x5a000114");
    EXPECT_EQ(reports[1], "CALL_CHECKED bad_cr3: cr3 = 0x5 want 0x1");
    EXPECT_EQ(reports[2], "CALL_CHECKED bad_f15: f15 = 0xc0c000000003000f want 0x40c000000003000f");
    // sp and the back chain depend on where qemu puts the stack: the register and the distance.
    EXPECT_EQ(reports[3].rfind("CALL_CHECKED bad_sp: sp = 0x", 0), 0u) << reports[3];
    unsigned long got = 0, want = 0;
    ASSERT_EQ(sscanf(reports[3].c_str(), "CALL_CHECKED bad_sp: sp = 0x%lx want 0x%lx", &got, &want), 2);
    EXPECT_EQ(want - got, 16u);
    EXPECT_EQ(reports[4].rfind("CALL_CHECKED bad_chain: back chain = 0x77 want 0x", 0), 0u) << reports[4];
    // The guard words above the link-register word carry the call's number and their offset.
    EXPECT_EQ(reports[5], "CALL_CHECKED bad_frame: sp+12 = 0x1234 want 0x6a00060c");

    // Poison read back from registers that carry nothing; results through r3 and r3:r4; stubs.
    for (const char *line : {"bad_r11 = 0xdead000b", "bad_ctr = 0xdeadc7c7", "bad_r5 = 0xdead0005",
                             "good_keeper = 0x2a", "good_sum10 = 0x37", "good_swap64 = 0x200000001",
                             "leaky_r10 = 0xbad5000d", "0 mismatches, 6 call_checked differences"})
        EXPECT_EQ(lines_starting(r.out, line).size(), 1u) << line << "\n" << r.out;
    EXPECT_EQ(lines_starting(r.out, "MISMATCH").size(), 0u) << r.out;
}

}  // namespace
