// Operator mapping over a small test table: the TN-class table's growth and limits, the first
// valid alternative for operand shapes, the register-class tests of valid_mapping, and the
// data faults of a deliberately broken table in map_instruction.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "codegen/cgins.h"
#include "codegen/expand/expand_map.h"
#include "core/unit/bb.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/shared/grb.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using irtest::TraceCapture;
using irtest::UnitScope;

constexpr MAP_SPEC NONE{0, 0, 0, 0};
constexpr MAP_SPEC slot_reg(uint16_t slot, uint16_t rclass) { return {MAP_SRC_SLOT, slot, MAP_REQ_REG, rclass}; }
constexpr MAP_SPEC slot_lit(uint16_t slot, uint16_t kind) { return {MAP_SRC_SLOT, slot, MAP_REQ_LIT_IN, kind}; }
constexpr MAP_SPEC RESULT{MAP_SRC_SLOT, 4, MAP_REQ_ANY, 0};

// The integer addition's first three alternatives, and faulty entries from 3 on.
const OP_MAP_ENTRY Test_Map[] = {
    {MOP_a, 2, 1, {slot_reg(0, 1), slot_reg(1, 1), NONE, NONE}, RESULT},
    {MOP_ai, 2, 1, {slot_reg(0, 1), slot_lit(1, 4), NONE, NONE}, RESULT},
    {MOP_ai, 2, 1, {slot_reg(1, 1), slot_lit(0, 4), NONE, NONE}, RESULT},
    // 3: a fixed literal over a non-unit range (IMM16)
    {MOP_addi, 2, 1, {slot_reg(0, 1), {MAP_SRC_CONST, 4, MAP_REQ_ANY, 0}, NONE, NONE}, RESULT},
    // 4: an unknown source kind for an operand; 5: for the result
    {MOP_a, 2, 1, {{3, 0, 7, 0}, slot_reg(1, 1), NONE, NONE}, RESULT},
    {MOP_a, 2, 1, {slot_reg(0, 1), slot_reg(1, 1), NONE, NONE}, {3, 4, 7, 0}},
    // 6: an unknown required kind
    {MOP_a, 2, 1, {{MAP_SRC_SLOT, 0, 3, 0}, slot_reg(1, 1), NONE, NONE}, RESULT},
    // 7: a dedicated register of the pair class, which has none; 8: for the result
    {MOP_a, 2, 1, {{MAP_SRC_DEDREG, 2, MAP_REQ_ANY, 0}, slot_reg(1, 1), NONE, NONE}, RESULT},
    {MOP_a, 2, 1, {slot_reg(0, 1), slot_reg(1, 1), NONE, NONE}, {MAP_SRC_DEDREG, 2, MAP_REQ_ANY, 0}},
    // 9, 10: a macro's temporary in slot 3, made by the first component, read by the second
    {MOP_sli, 2, 1, {slot_reg(0, 1), {MAP_SRC_CONST, 28, MAP_REQ_ANY, 0}, NONE, NONE}, {MAP_SRC_SLOT_NEW, 3, 7, 0}},
    {MOP_a, 2, 1, {{MAP_SRC_SLOT, 3, MAP_REQ_REG, 1}, slot_reg(0, 1), NONE, NONE}, RESULT},
    // 11: the r0 temporary as the zero base, the literal's high half, the low half of a result
    {MOP_addis, 2, 1, {{MAP_SRC_DEDREG, 6, MAP_REQ_ANY, 0}, {MAP_SRC_HIGH, 1, MAP_REQ_ANY, 0}, NONE, NONE},
     {MAP_SRC_LOW, 4, MAP_REQ_ANY, 0}},
    // 12: a branch's new DUMMY result; 13: the high half of a literal in UIMM16
    {MOP_b, 1, 0, {{MAP_SRC_SLOT, 0, MAP_REQ_IMM, 0}, NONE, NONE, NONE}, {MAP_SRC_DUMMY, 0, 7, 0}},
    {MOP_oriu, 2, 1, {slot_reg(0, 1), {MAP_SRC_HIGH, 1, MAP_REQ_LIT_HIGH, 5}, NONE, NONE}, RESULT},
    // 14: the same TN in both operands; 15: an empty slot 2
    {MOP_a, 2, 1, {slot_reg(0, 1), {MAP_SRC_SLOT, 1, MAP_REQ_SAME, 0}, NONE, NONE}, RESULT},
    {MOP_a, 2, 1, {slot_reg(0, 1), {MAP_SRC_SLOT, 2, MAP_REQ_EMPTY, 0}, NONE, NONE}, RESULT},
    // 16: the dedicated register of the condition-register class, which no front end binds
    {MOP_a, 2, 1, {{MAP_SRC_DEDREG, 11, MAP_REQ_ANY, 0}, slot_reg(1, 1), NONE, NONE}, RESULT},
};

struct expand_map : ::testing::Test {
    UnitScope unit{10};
    uint32_t saved_model = Cur_Model_Mask;
    MD_ROOT saved_root = MD_Root;
    TN *lit0 = nullptr;
    void SetUp() override {
        CGINS_Reset();
        TN_Class_Free();
        Cur_Model_Mask = 0x200;
        MD_Root.op_map = Test_Map;
        MD_Root.op_map_count = int32_t(sizeof Test_Map / sizeof Test_Map[0]);
        Expand_BB = nullptr;
        Expand_Late = 0;
        lit0 = Gen_Literal_TN(0, 4, 0);
        set_tn_class(lit0, D_IMM(0));  // every literal shares number 1 and its class {1, 0}
    }
    void TearDown() override {
        MD_Root = saved_root;
        Cur_Model_Mask = saved_model;
        TN_Class_Free();
        Expand_BB = nullptr;
        Expand_Late = 0;
        CGINS_Reset();
    }
    TN *reg(uint32_t rclass = 1) {
        TN *t = Gen_TN(4, 0);
        if (rclass) set_tn_class(t, D_REG(rclass));
        return t;
    }
    // The index of the first of entries 0..2 that holds for an addition of a and b.
    int first_add_alternative(TN *a, TN *b) {
        INS *ins = Make_INS(nullptr, OP_IADD, reg(), 4, 1, 0, 2, a, b);
        map_operands(ins, Opdt_Row(OP_IADD));
        for (int i = 0; i < 3; i++)
            if (valid_mapping(i)) return i;
        return -1;
    }
};

}  // namespace

TEST_F(expand_map, TnClassTableGrowthAndLimits) {
    EXPECT_EQ(get_tn_class(lit0), uint32_t(D_IMM(0)));
    TN far{};
    far.TN_number = 5000;
    set_tn_class(&far, D_REG(3));
    EXPECT_EQ(TN_Class_Capacity, 5100);
    EXPECT_EQ(get_tn_class(&far), uint32_t(D_REG(3)));
    TN next{};
    next.TN_number = 5100;
    set_tn_class(&next, 1);
    EXPECT_EQ(TN_Class_Capacity, 7650);  // capacity * 3 / 2 when that is more

    mdtest::ShowInternalText show;
    TN at{};
    at.TN_number = 7650;
    auto r = mdtest::run_stopping([&] { get_tn_class(&at); });
    EXPECT_NE(r.status, -1);
    EXPECT_NE(r.err.find("TNnum 7650 too big in get_tn_class (>=7650)"), std::string::npos) << r.err;
    for (int32_t cap : {7650, 1500000000}) {
        TN huge{};
        huge.TN_number = cap == 7650 ? INT32_MAX - 50 : 1600000000;
        int32_t saved_cap = TN_Class_Capacity;
        TN_Class_Capacity = cap;  // only the limit is looked at before growing
        auto o = mdtest::run_stopping([&] { set_tn_class(&huge, 1); });
        TN_Class_Capacity = saved_cap;
        EXPECT_NE(o.status, -1) << cap;
        EXPECT_NE(o.err.find("Program too big: ran out of temporary names"), std::string::npos) << o.err;
    }
}

TEST_F(expand_map, FirstValidAlternativeFollowsOperandShapes) {
    EXPECT_EQ(first_add_alternative(reg(), reg()), 0);
    EXPECT_EQ(first_add_alternative(reg(), Gen_Literal_TN(-32768, 4, 0)), 1);
    EXPECT_EQ(first_add_alternative(Gen_Literal_TN(32767, 4, 0), reg()), 2);
    EXPECT_EQ(first_add_alternative(reg(), Gen_Literal_TN(32768, 4, 0)), -1);
    EXPECT_EQ(first_add_alternative(reg(), Gen_String_Literal_TN("x", 0)), -1);
    // A row invalid for the model is never valid.
    Cur_Model_Mask = 0;
    EXPECT_EQ(first_add_alternative(reg(), reg()), -1);
}

TEST_F(expand_map, RegisterClassTests) {
    BB bb{};
    Expand_BB = &bb;
    TN *a = reg(), *b = reg(0);
    // Class 0: the register on entry gives the class, which is recorded.
    Build_GRB(b, 2, &bb, 1, 0);
    EXPECT_EQ(first_add_alternative(a, b), 0);
    EXPECT_EQ(get_tn_class(b), uint32_t(D_REG(1)));
    // Without a register on entry it fails, except in the late pass.
    TN *c = reg(0);
    EXPECT_EQ(first_add_alternative(a, c), -1);
    Expand_Late = 1;
    EXPECT_EQ(first_add_alternative(a, c), 0);
    Expand_Late = 0;
    // Classes whose register sets intersect pass; a floating class does not.
    EXPECT_EQ(first_add_alternative(a, reg(4)), 0);
    EXPECT_EQ(first_add_alternative(a, reg(3)), -1);
    // A literal fails kind 2.
    INS *ins = Make_INS(nullptr, OP_IADD, reg(), 4, 1, 0, 2, a, a);
    map_operands(ins, Opdt_Row(OP_IADD));
    Mapped_Opnds[1] = MAPPED_SLOT{Gen_Literal_TN(3, 4, 0), 0};
    EXPECT_EQ(valid_mapping(0), 0);
    Expand_Late = 1;
    EXPECT_EQ(valid_mapping(0), 0);
}

TEST_F(expand_map, SameEmptyAndHighLiteralRequirements) {
    TN *a = reg();
    INS *ins = Make_INS(nullptr, OP_IADD, reg(), 4, 1, 0, 2, a, a);
    map_operands(ins, Opdt_Row(OP_IADD));
    EXPECT_EQ(valid_mapping(14), 1);
    EXPECT_EQ(valid_mapping(15), 1);
    Mapped_Opnds[1].tn = reg();
    EXPECT_EQ(valid_mapping(14), 0);
    Mapped_Opnds[2].tn = a;
    EXPECT_EQ(valid_mapping(15), 0);
    struct Case {
        int32_t value;
        int ok;
    };
    for (Case k : {Case{0x12340000, 1}, Case{int32_t(0xFFFF0000u), 1}, Case{0x12348000, 0}, Case{0, 1}}) {
        Mapped_Opnds[1] = MAPPED_SLOT{Gen_Literal_TN(k.value, 4, 0), D_IMM(0)};
        EXPECT_EQ(valid_mapping(13), k.ok) << std::hex << k.value;
    }
}

TEST_F(expand_map, MapInstructionBuildsOperandsAndResults) {
    TN *a = reg(), *res = reg();
    INS *ins = Make_INS(nullptr, OP_IADD, res, 4, 1, 0, 2, a, Gen_Literal_TN(0x12345678, 4, 0));
    INSCH *cell = gen_insch(ins, 3, 0);
    map_operands(ins, Opdt_Row(OP_IADD));

    // Two components sharing a temporary of the row's width made by the first.
    CGINS *first = map_instruction(9, cell);
    TN *tmp = first->CGINS_ins->INS_TN;
    ASSERT_NE(tmp, nullptr);
    EXPECT_NE(tmp, res);
    EXPECT_EQ(tmp->TN_size, 4);
    EXPECT_EQ(Mapped_Opnds[3].tn, tmp);
    EXPECT_EQ(Mapped_Opnds[3].desc, uint32_t(D_REG(1)));
    EXPECT_EQ(first->CGINS_ins->INS_opnd[1]->TN_litvalue, 16);  // VAL16
    EXPECT_EQ(first->CGINS_insch, cell);
    EXPECT_EQ(first->CGINS_nres, 1);
    EXPECT_EQ(valid_mapping(10), 1);
    CGINS *second = map_instruction(10, cell);
    EXPECT_EQ(second->CGINS_ins->INS_opnd[0], tmp);
    EXPECT_EQ(second->CGINS_ins->INS_opnd[1], a);
    EXPECT_EQ(second->CGINS_ins->INS_TN, res);

    // The r0 temporary, the high-half mark on an operand and the low-half mark on the result.
    TN *r0 = Gen_TN(4, 0);
    r0->TN_flags |= TN_PARM;
    r0->TN_reg = 84;
    TN *saved = CRDT_Rows[84].CRDT_tn;
    CRDT_Rows[84].CRDT_tn = r0;
    CGINS *hi = map_instruction(11, cell);
    CRDT_Rows[84].CRDT_tn = saved;
    EXPECT_EQ(hi->CGINS_ins->INS_opnd[0], r0);
    EXPECT_EQ(hi->CGINS_ins->INS_opnd[1], ins->INS_opnd[1]);
    EXPECT_EQ(hi->CGINS_flags, uint32_t(CGF_High(1) | CGF_RES_LOW));

    CGINS *br = map_instruction(12, cell);
    EXPECT_EQ(br->CGINS_nres, 0);
    ASSERT_NE(br->CGINS_ins->INS_TN, nullptr);
    EXPECT_TRUE(br->CGINS_ins->INS_TN->TN_flags & TN_DUMMY);
    EXPECT_EQ(br->CGINS_ins->INS_TN->TN_size, 0);
}

TEST_F(expand_map, BrokenTableFaults) {
    TN *a = reg();
    INS *ins = Make_INS(nullptr, OP_IADD, reg(), 4, 1, 0, 2, a, a);
    INSCH *cell = gen_insch(ins, 3, 0);
    map_operands(ins, Opdt_Row(OP_IADD));
    struct Case {
        int index;
        bool valid_step;  // the fault shows in valid_mapping rather than map_instruction
        bool fatal;
        const char *text;
    };
    const Case cases[] = {
        {3, false, true, "Illegal operator map literal (#4): non-unit range -32768..32767"},
        {4, false, true, "Illegal operator kind (3) in map_instruction: operand"},
        {5, false, true, "Illegal operator kind (3) in map_instruction: result"},
        {6, true, true, "Illegal operand class (3) in valid_mapping"},
        {7, false, false, "Unimplemented function: map_instruction (opnd REG)"},
        {8, false, false, "Unimplemented function: map_instruction (result REG)"},
    };
    for (const Case &c : cases) {
        auto r = mdtest::run_stopping([&] {
            if (c.valid_step)
                valid_mapping(c.index);
            else
                map_instruction(c.index, cell);
        });
        EXPECT_EQ(r.status != -1, c.fatal) << c.text;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    }
}

// A branch through the count or link register names the condition register: the unit gets one
// TN bound to it, without a message, and the binding ends with the unit's memory.
TEST_F(expand_map, UnboundDedicatedRegisterGetsAUnitTn) {
    TN *a = reg();
    INS *ins = Make_INS(nullptr, OP_IADD, reg(), 4, 1, 0, 2, a, a);
    INSCH *cell = gen_insch(ins, 3, 0);
    map_operands(ins, Opdt_Row(OP_IADD));
    int32_t row = RClass_Rows[11].RC_scratch;
    ASSERT_GT(row, 0);
    TN *saved = CRDT_Rows[row].CRDT_tn;
    CRDT_Rows[row].CRDT_tn = nullptr;
    TN *first = nullptr, *second = nullptr;
    auto r = mdtest::run_stopping([&] {
        first = map_instruction(16, cell)->CGINS_ins->INS_opnd[0];
        second = map_instruction(16, cell)->CGINS_ins->INS_opnd[0];
    });
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.err, "");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->TN_flags & TN_PARM);
    EXPECT_EQ(first->TN_reg, row);
    EXPECT_EQ(CRDT_Rows[row].CRDT_tn, first);
    pu_release();
    EXPECT_EQ(CRDT_Rows[row].CRDT_tn, nullptr);
    CRDT_Rows[row].CRDT_tn = saved;
}

TEST_F(expand_map, MappingTraces) {
    TN *a = reg();
    INS *ins = Make_INS(nullptr, OP_IADD, reg(), 4, 1, 0, 2, a, Gen_Literal_TN(7, 4, 0));
    TraceCapture t;
    Expand_Map_Trace = 1;
    map_operands(ins, Opdt_Row(OP_IADD));
    valid_mapping(0);
    valid_mapping(3);
    Expand_Map_Trace = 0;
    EXPECT_EQ(t.text(), "<cgex> map_operands: operator OP_IADD (" + std::to_string(OP_IADD) +
                            "):\n"
                            "<cgex>\t0:\tTN10 -- {2,1}\n"
                            "<cgex>\t1:\tlit: 7 -- {1,0}\n"
                            "<cgex>\t4:\tTN11 -- {2,4} (result)\n"
                            "<cgex> valid_mapping checking 0 (MOP_a):\n"
                            "<cgex> -- For perfect match MOP_a, Opnd # 0 should be 2,1: {is 2,1 (TN10)}\n"
                            "<cgex> -- For perfect match MOP_a, Opnd # 1 should be 2,1: {is 1,0 (lit: 7)}\n"
                            "<cgex> valid_mapping checking 3 (MOP_addi):\n"
                            "<cgex> -- For perfect match MOP_addi, Opnd # 0 should be 2,1: {is 2,1 (TN10)}\n"
                            "<cgex> -- For perfect match MOP_addi, Opnd # 1 should be 7,0: Not a formal\n");
}
