// The register-set helpers that the allocators and code generation share: overlap of two
// registers (checked against every row's non-overlap set), condition fields by name, the
// call-preserved set and the dump of a set on the trace stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "core/md/registers.h"
#include "core/diag/trace.h"
#include "regalloc/shared/regset.h"

namespace {

std::set<int> members(BV *set) {
    std::set<int> s;
    for (int32_t i = 0; i < set->nbits; i++)
        if (BV_Bit(set, i)) s.insert(i);
    return s;
}

std::set<int> rows(std::initializer_list<std::pair<int, int>> ranges) {
    std::set<int> s;
    for (auto &r : ranges)
        for (int i = r.first; i <= r.second; i++) s.insert(i);
    return s;
}

TEST(RegisterSets, OverlapAndConditionFields) {
    EXPECT_EQ(find_cr_named("c5"), 82);
    EXPECT_EQ(find_cr_named("c0"), 30);
    EXPECT_EQ(find_cr_named("c9"), 34);
    EXPECT_EQ(find_cr_named("cr_all"), 83);
    EXPECT_EQ(find_cr_named("r3"), 0);
    EXPECT_EQ(find_cr_named("c8"), 0);
    EXPECT_EQ(find_cr_named(nullptr), 0);
    // Each of the eight fields is found by its name, a condition-field row of its own number.
    for (int k = 0; k < 8; k++) {
        std::string name = "c" + std::to_string(k);
        int32_t row = find_cr_named(name.c_str());
        ASSERT_GT(row, 0) << name;
        EXPECT_EQ(CRDT_Rows[row].CRDT_hw, k) << name;
        EXPECT_EQ(Reg_Class(row), 8) << name;
    }

    EXPECT_EQ(Regs_Overlap(9, 2), 1);
    EXPECT_EQ(Regs_Overlap(1, 2), 0);
    EXPECT_EQ(Regs_Overlap(5, 5), 1);
    EXPECT_EQ(Regs_Overlap(88, 87), 1);
    EXPECT_EQ(Regs_Overlap(88, 52), 1);
    EXPECT_EQ(Regs_Overlap(53, 54), 0);  // r29 pair and r27 pair
    for (int r = 1; r < CRDT_ROW_COUNT; r++) {
        if (r != 35) { EXPECT_EQ(Regs_Overlap(35, r), 0) << r; }  // the frame pointer r31
        // The non-overlap set of every row says the same as the overlap test.
        for (int s = 0; s < CRDT_ROW_COUNT; s++) {
            if (s == r) continue;
            EXPECT_EQ(BV_Bit(CRDT_Rows[r].CRDT_non_overlap, s), Regs_Overlap(r, s) ? 0 : 1) << r << " " << s;
        }
        EXPECT_EQ(BV_Bit(CRDT_Rows[r].CRDT_non_overlap, 0), 1);
        EXPECT_EQ(BV_Bit(CRDT_Rows[r].CRDT_non_overlap, r), 0);
    }
}

TEST(RegisterSets, CallPreservedRegs) {
    EXPECT_EQ(members(&Call_Preserved_Regs), rows({{35, 81}, {83, 89}}));
    EXPECT_EQ(Call_Preserved_Regs.nbits, REGSET_BITS);
    REGSET set;
    REGSET_Init(&set);
    EXPECT_EQ(set.nbits, 90);
    EXPECT_TRUE(BV_Is_Empty(&set));
    BV_Free_Words(&set);
}

TEST(RegisterSets, PrintRegset) {
    FILE *saved = Trace_File;
    Trace_File = tmpfile();
    REGSET set;
    REGSET_Init(&set);
    BV_Set_Bit(&set, 9);
    BV_Set_Bit(&set, 84);
    Print_REGSET(&set, "live %d", 3);
    rewind(Trace_File);
    char buf[400] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, Trace_File);
    buf[n] = 0;
    EXPECT_STREQ(buf,
                 "live 3 (90 bits in bitvector)\n0:00400000  1:00000000  2:00000800\n"
                 "  reg[ 9] -> \"r3\" (r3,r4)\n  reg[84] -> \"r0\"\n");
    fclose(Trace_File);
    Trace_File = saved;
    BV_Free_Words(&set);
}

}  // namespace
