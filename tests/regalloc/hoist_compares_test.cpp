// The tables behind compare hoisting: which branch relations become condition-register relations
// with which compare, the order of the fields, and the fields a block with a call may keep in
// non-volatile mode (from the register table's flags: c5 is changed by calls).
#include <gtest/gtest.h>

#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "regalloc/detect/hoist_compares.h"

namespace {

TEST(HoistCompares, BranchRelationsAndTheirCompares) {
    struct Row {
        int32_t relation, kind, opcode;
    };
    const Row rows[] = {
        {0, 0, 0},           {1, 38, OP_ICMP},    {2, 39, OP_ICMP},    {3, 40, OP_ICMP},    {4, 41, OP_ICMP},
        {5, 42, OP_ICMP},    {6, 43, OP_ICMP},    {7, 0, 0},           {10, 0, 0},          {11, 0, 0},
        {28, 0, 0},          {29, 38, OP_FCMPDD}, {30, 39, OP_FCMPDD}, {31, 40, OP_FCMPDD}, {32, 41, OP_FCMPDD},
        {33, 42, OP_FCMPDD}, {34, 43, OP_FCMPDD}, {35, 0, 0},          {38, 0, 0},          {58, 0, 0},
    };
    for (const Row &row : rows) {
        BB bb{};
        bb.BB_ending_type = BB_LOGIF;
        BB_condition(&bb) = row.relation;
        int32_t opcode = -1;
        EXPECT_EQ(LOGIF_Compare_Kind(&bb, &opcode), row.kind) << row.relation;
        EXPECT_EQ(opcode, row.opcode) << row.relation;
    }
    // Only a LOGIF ending has a relation.
    BB go{};
    go.BB_ending_type = BB_GOTO;
    BB_condition(&go) = 1;
    EXPECT_EQ(LOGIF_Compare_Kind(&go), 0);
}

TEST(HoistCompares, FieldOrderAndTheFieldsCallsKeep) {
    Cache_CR_Fields();
    const int32_t hw[8] = {0, 1, 6, 7, 4, 2, 3, 5};
    for (int32_t i = 0; i < 8; i++) {
        ASSERT_GT(CR_Field_Rows[i], 0) << i;
        EXPECT_EQ(CRDT_Rows[CR_Field_Rows[i]].CRDT_hw, hw[i]) << i;
    }
    // c4, c2 and c3 (bits 0x10, 0x20, 0x40); not c5.
    EXPECT_EQ(Call_Block_CR_Mask(), 0x70);
}

}  // namespace
