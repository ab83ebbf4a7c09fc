// Scheduling data of the machine rows: every row in one of twelve classes with the member counts
// the classes are defined by, classes that agree with the rows' load, store, branch and
// floating-result bits, the words and stages of one row of each class as written out by hand,
// the stage table in the root record, and the POWER model's list against the row properties.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/md/md_sched.h"
#include "core/md/opcodes.h"

namespace {

const OPDT *row_of(int32_t opcode) { return Opdt_Row(opcode); }

TEST(MdSchedRows, TwelveClassesWithTheirMemberCounts) {
    std::map<int32_t, int32_t> count;
    for (const OPDT &r : Machine_Rows) {
        EXPECT_NE(Sched_Class(&r), SC_NONE) << r.OPDT_name;
        count[Sched_Class(&r)]++;
    }
    const std::map<int32_t, int32_t> want = {
        {SC_FIXED, 102}, {SC_LOAD, 24},  {SC_STORE, 19}, {SC_FLOAT, 18}, {SC_BRANCH, 16}, {SC_FLOAD, 8},
        {SC_FSTORE, 8},  {SC_IDIV, 5},   {SC_DMADD, 5},  {SC_IMUL, 5},   {SC_DDIV, 2},    {SC_SDIV, 2},
    };
    EXPECT_EQ(count, want);
    for (const auto &[c, n] : want) EXPECT_EQ(Md_Sched_Classes[c].members, n) << Md_Sched_Classes[c].name;
    EXPECT_EQ(Md_Sched_Row_Count, MACHINE_ROW_COUNT);
    // Macro and generic rows make no instruction of their own and carry nothing.
    for (const OPDT &r : Macro_Rows) EXPECT_EQ(r.OPDT_sched_class, 0u) << r.OPDT_name;
}

TEST(MdSchedRows, ClassesAgreeWithTheRowProperties) {
    for (const OPDT &r : Machine_Rows) {
        SCOPED_TRACE(r.OPDT_name);
        int32_t c = Sched_Class(&r);
        bool floating_value = Desc_Value(r.OPDT_res) == 3 || Desc_Value(r.OPDT_opnd[0]) == 3;
        if (r.OPDT_props & OPP_LOAD) {
            EXPECT_EQ(c, floating_value ? SC_FLOAD : SC_LOAD);
        } else if (r.OPDT_props & OPP_STORE) {
            EXPECT_EQ(c, floating_value ? SC_FSTORE : SC_STORE);
        } else if (r.OPDT_props & OPP_BRANCH) {
            EXPECT_EQ(c, SC_BRANCH);
        } else if (c == SC_FIXED) {
            // Nothing in the fixed-point class computes a floating value.
            EXPECT_FALSE(r.OPDT_flags & OPF_FLOAT_RESULT);
        }
    }
    // Branch rows without the branch bit: markers and the trap calls.
    for (int32_t op : {MOP_trap_call, MOP_gdiv_trap_call, MOP_label, MOP_lineno, MOP_scope})
        EXPECT_EQ(Sched_Class(row_of(op)), SC_BRANCH) << Op_Name(op);
    // Floating rows outside the operation class, and fixed rows outside the ALU.
    const std::map<int32_t, int32_t> named = {
        {MOP_fm, SC_DMADD},    {MOP_fnms, SC_DMADD},   {MOP_fmas, SC_FLOAT},     {MOP_fmuls, SC_FLOAT},
        {MOP_fctiwz, SC_FLOAT}, {MOP_fcmpu, SC_FLOAT},  {MOP_fd, SC_DDIV},        {MOP_fdivs_guarded, SC_SDIV},
        {MOP_divu_guarded, SC_IDIV}, {MOP_mulhwucc, SC_IMUL}, {MOP_mulscc, SC_IMUL}, {MOP_lwarx, SC_LOAD},
        {MOP_stwcxcc, SC_STORE}, {MOP_std, SC_STORE},   {MOP_mfcr, SC_FIXED},     {MOP_gprcombine, SC_FIXED},
    };
    for (const auto &[op, c] : named) EXPECT_EQ(Sched_Class(row_of(op)), c) << Op_Name(op);
}

TEST(MdSchedRows, WordsAndStagesOfEachClass) {
    struct Case {
        int32_t opcode;
        uint32_t word;  // ready, operand-0 need, operand-1 need, 0
        uint16_t cycles, mask;
    };
    const Case cases[] = {
        {MOP_addi, 0x02010100, 1, 0x1},  {MOP_lbz, 0x03010100, 1, 0x1},   {MOP_sth, 0x00020100, 1, 0x1},
        {MOP_fadds, 0x04000000, 1, 0x2}, {MOP_bc, 0x00000000, 1, 0x0},    {MOP_lfs, 0x04010100, 1, 0x1},
        {MOP_stfdx, 0x00040100, 1, 0x3}, {MOP_divu, 0x25010100, 36, 0x1}, {MOP_fma, 0x05000000, 2, 0x2},
        {MOP_muli, 0x06010100, 5, 0x1},  {MOP_fdivd_guarded, 0x1F000000, 31, 0x2},
        {MOP_fdivs, 0x11000000, 17, 0x2},
    };
    for (const Case &k : cases) {
        const OPDT *r = row_of(k.opcode);
        SCOPED_TRACE(r->OPDT_name);
        EXPECT_EQ(r->OPDT_sched, k.word);
        ASSERT_EQ(Sched_Stage_Count(r), 1);
        EXPECT_EQ(Sched_Stages(r)->cycles, k.cycles);
        EXPECT_EQ(Sched_Stages(r)->mask, k.mask);
        EXPECT_EQ(r->OPDT_sched_class >> 16, uint32_t(Sched_Class(r)));
        // The stages are the root record's.
        EXPECT_GE(r->OPDT_resv, MD_Root.resv_stages);
        EXPECT_LT(r->OPDT_resv, MD_Root.resv_stages + MD_RESV_STAGE_COUNT);
    }
    EXPECT_EQ(Sched_Ready(row_of(MOP_a)), 2);
    EXPECT_EQ(Sched_Need0(row_of(MOP_stfd)), 4);
    EXPECT_EQ(Sched_Need1(row_of(MOP_stfd)), 1);
    EXPECT_EQ(Sched_Ready(nullptr), 0);
    // Filling again changes nothing.
    uint32_t before = row_of(MOP_divs)->OPDT_sched;
    Md_Fill_Sched_Rows();
    EXPECT_EQ(row_of(MOP_divs)->OPDT_sched, before);
}

TEST(MdSchedRows, PowerListAgreesWithTheRows) {
    int32_t loads = 0, stores = 0, fstores = 0, float_ops = 0;
    int32_t previous = 0;
    for (int32_t i = 0; i < Md_Power_Row_Count; i++) {
        const MD_POWER_ROW &p = Md_Power_Rows[i];
        const OPDT *r = row_of(p.opcode);
        ASSERT_NE(r, nullptr);
        SCOPED_TRACE(r->OPDT_name);
        EXPECT_TRUE(r->OPDT_props & OPP_MACHINE);
        EXPECT_GT(p.opcode, previous);  // code order
        previous = p.opcode;
        EXPECT_EQ(Md_Power_Row(p.opcode), &p);
        switch (p.lat_class) {
        case PL_LOAD: loads++; EXPECT_TRUE(r->OPDT_props & OPP_LOAD); break;
        case PL_STORE: stores++; EXPECT_TRUE(r->OPDT_props & OPP_STORE); EXPECT_NE(Desc_Value(r->OPDT_opnd[0]), 3u); break;
        case PL_FSTORE: fstores++; EXPECT_EQ(p.vector, PV_FSTORE); EXPECT_EQ(Desc_Value(r->OPDT_opnd[0]), 3u); break;
        case PL_FLOAT_OP: float_ops++; EXPECT_EQ(Desc_Value(r->OPDT_opnd[0]), 3u); break;
        default: break;
        }
    }
    EXPECT_EQ(loads, 30);
    EXPECT_EQ(stores, 14);
    EXPECT_EQ(fstores, 8);
    EXPECT_EQ(float_ops, 15);
    EXPECT_EQ(Md_Power_Row(MOP_a), nullptr);
    EXPECT_EQ(Md_Power_Row(OP_NOOP_START), nullptr);
    EXPECT_EQ(Md_Power_Row(5000), nullptr);
}

}  // namespace
