// The register table, classes, copy table, static sets, register queries and the convention's
// register lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/ir/type_codes.h"

namespace {

// Compares the register tables with each other and with literal row numbers. The helpers turn bit
// sets into ordered sets of row numbers, so sets can be compared whole and a mismatch prints its
// members. Row numbers index CRDT_Rows and are not hardware numbers: r3 is row 1. The sets and the
// convention's lists are global, so the tests that alter or build them also rebuild or reset them.
std::set<int> members(BV *set) {
    std::set<int> s;
    for (int32_t i = 0; i < set->nbits; i++)
        if (BV_Bit(set, i)) s.insert(i);
    return s;
}

// Each pair is a range with both ends included, so {28, 28} is a single row.
std::set<int> rows(std::initializer_list<std::pair<int, int>> ranges) {
    std::set<int> s;
    for (auto &r : ranges)
        for (int i = r.first; i <= r.second; i++) s.insert(i);
    return s;
}

// fPrint_Reg writes only to a stream, so the text goes through a temporary file and is read back
// after the rewind. One byte of the buffer is kept for the terminator, which limits the text to
// 199 characters.
std::string print_reg(int32_t row) {
    FILE *f = tmpfile();
    fPrint_Reg(f, row);
    rewind(f);
    char buf[200] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    buf[n] = 0;
    fclose(f);
    return buf;
}

TEST(Registers, RowsAndClasses) {
    for (int r = 0; r < CRDT_ROW_COUNT; r++) EXPECT_EQ(CRDT_Rows[r].CRDT_row, r);
    for (int k = 0; k < RCLASS_COUNT; k++) {
        EXPECT_EQ(RClass_Rows[k].RC_number, k);
        // Each class's register set equals the rows whose class bits name it.
        std::set<int> want;
        // Class k is bit k - 1 of CRDT_classes: class 1 is bit 0, class 8 is bit 7. Class 0 has no
        // bit and must be empty, and row 0 is not expected in any class.
        for (int r = 1; r < CRDT_ROW_COUNT; r++)
            if (k > 0 && (CRDT_Rows[r].CRDT_classes >> (k - 1)) & 1) want.insert(r);
        EXPECT_EQ(members(RClass_Rows[k].RC_set), want) << "class " << k;
    }
    // The members the classes are described with.
    EXPECT_EQ(members(RClass_Rows[1].RC_set), rows({{1, 8}, {26, 27}, {35, 52}, {84, 87}}));
    EXPECT_EQ(members(RClass_Rows[2].RC_set), rows({{9, 12}, {28, 28}, {53, 60}, {88, 88}}));
    EXPECT_EQ(members(RClass_Rows[3].RC_set), rows({{13, 25}, {29, 29}, {61, 78}}));
    EXPECT_EQ(members(RClass_Rows[8].RC_set), rows({{30, 33}, {79, 82}}));
    EXPECT_EQ(members(RClass_Rows[11].RC_set), rows({{30, 34}, {79, 82}, {89, 89}}));
    EXPECT_EQ(members(RClass_Rows[6].RC_set), rows({{84, 84}}));
    EXPECT_EQ(CRDT_Rows[83].CRDT_hw, 255);
    EXPECT_EQ(CRDT_Rows[82].CRDT_flags, 0x080D);  // c5 is changed by calls
    EXPECT_EQ(CRDT_Rows[9].CRDT_comp[0], 1);
    EXPECT_EQ(CRDT_Rows[9].CRDT_comp[1], 2);
    // The components of a pair need not have rising row numbers: r29 is row 37 and r30 is row 36.
    EXPECT_EQ(CRDT_Rows[53].CRDT_comp[0], 37);  // r29
    EXPECT_EQ(CRDT_Rows[53].CRDT_comp[1], 36);  // r30
}

TEST(Registers, CopyTable) {
    int nonzero = 0;
    for (int a = 0; a < RCLASS_COUNT; a++)
        for (int b = 0; b < RCLASS_COUNT; b++) nonzero += RClass_Copy[a][b] != 0;
    // Together with the five entries named below, this count proves that the rest of the table is
    // zero.
    EXPECT_EQ(nonzero, 5);
    // The first index is the source class and the second the destination: 1 to 8 moves a general
    // register to the condition register.
    EXPECT_EQ(RClass_Copy[1][8], MOP_mtcr);
    EXPECT_EQ(RClass_Copy[1][9], MOP_mtlr);
    EXPECT_EQ(RClass_Copy[8][1], MOP_mfcr);
    EXPECT_EQ(RClass_Copy[9][1], MOP_mflr);
    EXPECT_EQ(RClass_Copy[10][1], MOP_mfctr);
    EXPECT_EQ(RClass_Copy[1][10], 0);
}

TEST(Registers, StaticSets) {
    for (BV &s : MD_Run_Sets) EXPECT_EQ(members(&s), rows({{1, 83}}));
    // Each count must equal the size of the set beside it, for instance 8 + 2 + 18 = 28 for the
    // first kind.
    const int counts[REG_KIND_COUNT] = {28, 32, 9, 1};
    const std::set<int> want[REG_KIND_COUNT] = {
        rows({{1, 8}, {26, 27}, {35, 52}}), rows({{13, 25}, {29, 29}, {61, 78}}),
        rows({{30, 34}, {79, 82}}), rows({{83, 83}})};
    for (int k = 0; k < REG_KIND_COUNT; k++) {
        EXPECT_EQ(MD_Kind_Counts[k][2], counts[k]) << "kind " << k;
        EXPECT_EQ(members(&MD_Kind_Sets[k][2]), want[k]) << "kind " << k;
        EXPECT_TRUE(members(&MD_Kind_Sets[k][0]).empty());
        EXPECT_TRUE(members(&MD_Kind_Sets[k][1]).empty());
    }
    // Changed sets come back when the tables are rebuilt.
    BV_Clear_Bit(&MD_Run_Sets[0], 5);
    // The rebuild is under test and also repairs the shared set for later tests.
    MD_Init_Register_Sets();
    EXPECT_EQ(members(&MD_Run_Sets[0]), rows({{1, 83}}));
}

TEST(Registers, Queries) {
    // Row 84 is in class 6 as well, but the query reports class 1.
    EXPECT_EQ(Reg_Class(84), 1);
    EXPECT_EQ(Reg_Class(34), 10);
    EXPECT_EQ(Reg_Class(9), 2);
    EXPECT_EQ(Reg_Class(0), 0);
    // Classes 4 and 5 are resolved by the type: 4 gives 1 for I4 and 2 for I8, but 0 for R8, which
    // it cannot hold.
    EXPECT_EQ(Class_For_Type(4, BETYPE_I8), 2);
    EXPECT_EQ(Class_For_Type(5, BETYPE_R8), 3);
    EXPECT_EQ(Class_For_Type(4, BETYPE_R8), 0);
    EXPECT_EQ(Class_For_Type(4, BETYPE_I4), 1);
    EXPECT_EQ(Class_For_Type(3, BETYPE_I8), 3);  // a simple class stays
    EXPECT_EQ(Reg_Widest_BEType(1), BETYPE_I4);
    EXPECT_EQ(Reg_Widest_BEType(9), BETYPE_I8);
    EXPECT_EQ(Reg_Widest_BEType(13), BETYPE_R8);
    EXPECT_EQ(Reg_Widest_BEType(30), BETYPE_BAD);

    EXPECT_EQ(print_reg(9), "\"r3\" (r3,r4)");
    EXPECT_EQ(print_reg(1), "\"r3\"");
    EXPECT_EQ(print_reg(0), "\"As-Yet-Unspecified-Register-Convention\"");
    EXPECT_EQ(print_reg(-3), "\"undefined register (# -3)\"");
    // Rows end at 89, so 90 is the first number past the table; like a negative one it is printed
    // as undefined.
    EXPECT_EQ(print_reg(90), "\"undefined register (# 90)\"");
    EXPECT_EQ(print_reg(88), "\"r13\" (r13,r14)");
}

TEST(Registers, ParameterConventionLists) {
    // Reset comes before each request with a different mode, so the lists are built for the
    // arguments given.
    Parm_Reg_Lists_Reset();
    const PARM_REG_LIST *l = Parm_Reg_Lists(1, 0);
    auto hw = [](int row) { return CRDT_Rows[row].CRDT_hw; };
    ASSERT_EQ(l[1].count1, 8);
    ASSERT_EQ(l[1].count2, 8);
    for (int i = 0; i < 8; i++) EXPECT_EQ(hw(l[1].first[i]), 3 + i);
    EXPECT_EQ(l[1].result1, 1);
    EXPECT_EQ(l[1].result2, 1);
    ASSERT_EQ(l[2].count1, 4);
    // A pair reports the hardware number of its first register: 3, 5, 7, 9.
    for (int i = 0; i < 4; i++) EXPECT_EQ(hw(l[2].first[i]), 3 + 2 * i);
    EXPECT_EQ(l[2].result1, 9);
    ASSERT_EQ(l[3].count1, 13);
    ASSERT_EQ(l[4].count1, 13);
    for (int i = 0; i < 13; i++) EXPECT_EQ(hw(l[4].first[i]), 1 + i);
    EXPECT_EQ(l[3].result1, 13);
    EXPECT_EQ(l[4].result1, 13);

    Parm_Reg_Lists_Reset();
    l = Parm_Reg_Lists(0, 0);
    // Without hardware floating point the floating kinds are empty and their result row is 0,
    // while the general registers keep all eight entries.
    EXPECT_EQ(l[3].count1, 0);
    EXPECT_EQ(l[4].result1, 0);
    EXPECT_EQ(l[1].count1, 8);
    Parm_Reg_Lists_Reset();
}

}  // namespace
