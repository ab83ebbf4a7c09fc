// The PowerPC step before register allocation: alloca's stack decrement and back-chain store
// merged into one store-with-update (and the near misses left alone), the PIC base carried in
// r11 into every entry block, entry blocks that the routine branches back to given a block of
// their own in front, and the table of operations that need a run-time routine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins_text.h"
#include "codegen/expand/helper_calls.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_pre_alloc.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/unit/ins.h"
#include "core/ir/ir_unit.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/regset.h"
#include "tests/core/ir_unit_fixture.h"

namespace {

using Strings = std::vector<std::string>;

struct pre_alloc : ::testing::Test {
    irtest::UnitScope unit{2, 1};
    TN *saved_sp = Sp_TN, *saved_text = PIC_Base_Text_TN;
    int32_t saved_alloca = PU_Calls_Alloca, saved_format = Object_Format, saved_hard = Hard_Float;
    intptr_t saved_picreg = Control_Table[CTRL_picreg].current, saved_farcall = Control_Table[CTRL_farcall].current;
    TN *sp = nullptr;
    void SetUp() override {
        sp = Gen_TN(4, 0);
        sp->TN_flags |= TN_PARM;
        sp->TN_reg = 85;
        Sp_TN = sp;
        PIC_Base_Text_TN = nullptr;
        PU_Calls_Alloca = 1;
        Object_Format = 3;
        Set_Control_Value(CTRL_picreg, 0);
        Set_Control_Value(CTRL_farcall, 0);
    }
    void TearDown() override {
        Sp_TN = saved_sp;
        PIC_Base_Text_TN = saved_text;
        PU_Calls_Alloca = saved_alloca;
        Object_Format = saved_format;
        Hard_Float = saved_hard;
        Set_Control_Value(CTRL_picreg, saved_picreg);
        Set_Control_Value(CTRL_farcall, saved_farcall);
        PIC_Regs_Switch = 0;
    }
    static TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }
    static INS *add(BB *bb, int32_t op, TN *result, std::vector<TN *> opnds) {
        INS *ins = Make_INS_Array(nullptr, op, result, result ? result->TN_size : 4, 1, 0, int32_t(opnds.size()),
                                  opnds.data());
        Insert_INS_In_BB(bb, ins, 0);
        return ins;
    }
    static Strings ops(BB *bb) {
        Strings s;
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) s.push_back(Op_Name(c->INSCH_ins->INS_opcode));
        return s;
    }
    TN *dummy() {
        TN *d = Gen_TN(4, 0);
        d->TN_flags |= TN_DUMMY;
        return d;
    }
    // A block that decrements the stack pointer by amount (OP_ISUB of a literal or OP_IADD of a
    // TN) and stores the back chain at disp.
    BB *alloca_block(int32_t op, TN *amount, TN *disp) {
        BB *bb = New_BB();
        TN *chain = Gen_TN(4, 0), *s = Gen_TN(4, 0);
        add(bb, OP_COPY, chain, {sp});
        add(bb, op, s, {sp, amount});
        add(bb, OP_COPY, sp, {s});
        add(bb, OP_STORE, dummy(), {chain, sp, disp});
        return bb;
    }
};

const Strings Merged = {"OP_COPY", "OP_STORE_UPDATE", "OP_ADDR_UPDATE"};
const Strings Unmerged = {"OP_COPY", "OP_ISUB", "OP_COPY", "OP_STORE"};

TEST_F(pre_alloc, AllocaDecrementAndBackChainBecomeOneStoreWithUpdate) {
    BB *bb = alloca_block(OP_ISUB, lit(64), lit(-64));
    INS *old_store = bb->BB_lastINSCH->INSCH_ins;
    Power_Pre_Alloc();
    ASSERT_EQ(ops(bb), Merged);
    INS *store = bb->BB_firstINSCH->INSCH_next->INSCH_ins;
    INS *update = bb->BB_lastINSCH->INSCH_ins;
    // A copy of the store with the new operator; the old one is untouched.
    EXPECT_NE(store, old_store);
    EXPECT_EQ(old_store->INS_opcode, OP_STORE);
    ASSERT_EQ(store->INS_nopnds, 3);
    EXPECT_EQ(store->INS_opnd[1], sp);
    EXPECT_EQ(store->INS_opnd[2]->TN_litvalue, -64);
    EXPECT_EQ(update->INS_TN, sp);
    ASSERT_EQ(update->INS_nopnds, 1);
    EXPECT_EQ(update->INS_opnd[0], sp);
}

TEST_F(pre_alloc, StackDecrementsThatDoNotMatchAreLeftAlone) {
    struct Case {
        const char *what;
        BB *bb;
    };
    std::vector<Case> cases = {
        {"displacement -60", alloca_block(OP_ISUB, lit(64), lit(-60))},
        {"displacement 64", alloca_block(OP_ISUB, lit(64), lit(64))},
        {"displacement in a TN", alloca_block(OP_ISUB, lit(64), Gen_TN(4, 0))},
    };
    // The store is not based on Sp_TN.
    BB *other = New_BB();
    TN *chain = Gen_TN(4, 0), *s = Gen_TN(4, 0), *base = Gen_TN(4, 0);
    add(other, OP_COPY, chain, {sp});
    add(other, OP_ISUB, s, {sp, lit(64)});
    add(other, OP_COPY, sp, {s});
    add(other, OP_STORE, dummy(), {chain, base, lit(-64)});
    cases.push_back({"store through another base", other});
    // Something between the arithmetic and the copy.
    BB *gap = New_BB();
    TN *g = Gen_TN(4, 0);
    add(gap, OP_ISUB, s, {sp, lit(64)});
    add(gap, OP_COPY, g, {s});
    add(gap, OP_COPY, sp, {g});
    add(gap, OP_STORE, dummy(), {chain, sp, lit(-64)});
    cases.push_back({"copy of a copy", gap});
    std::vector<Strings> before;
    for (Case &c : cases) before.push_back(ops(c.bb));
    Power_Pre_Alloc();
    for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(ops(cases[i].bb), before[i]) << cases[i].what;
    EXPECT_EQ(ops(cases[0].bb), Unmerged);
}

TEST_F(pre_alloc, MergeOnlyForAllocaUnitsOfThreeObjectFormats) {
    for (int32_t format = 1; format <= 7; format++) {
        for (int32_t alloca : {0, 1}) {
            BB *bb = alloca_block(OP_ISUB, lit(64), lit(-64));
            Object_Format = format;
            PU_Calls_Alloca = alloca;
            Power_Pre_Alloc();
            bool merged = alloca && (format == 3 || format == 4 || format == 7);
            EXPECT_EQ(ops(bb), merged ? Merged : Unmerged) << "format " << format << " alloca " << alloca;
            bb->BB_firstINSCH = bb->BB_lastINSCH = nullptr;  // out of the next round's way
        }
    }
}

TEST_F(pre_alloc, AddedAmountMergesWhenTheStoreUsesItOrItsCopy) {
    TN *n = Gen_TN(4, 0);
    BB *direct = alloca_block(OP_IADD, n, n);
    // The displacement is a copy of the amount made before the decrement.
    BB *copied = New_BB();
    TN *d = Gen_TN(4, 0), *chain = Gen_TN(4, 0), *s = Gen_TN(4, 0);
    add(copied, OP_COPY, d, {n});
    add(copied, OP_COPY, chain, {sp});
    add(copied, OP_IADD, s, {sp, n});
    add(copied, OP_COPY, sp, {s});
    add(copied, OP_STORE, dummy(), {chain, sp, d});
    // The amount is redefined after the copy was taken: no longer the same value.
    BB *redefined = New_BB();
    TN *d2 = Gen_TN(4, 0), *s2 = Gen_TN(4, 0);
    add(redefined, OP_COPY, d2, {n});
    add(redefined, OP_IADD, n, {n, lit(8)});
    add(redefined, OP_IADD, s2, {sp, n});
    add(redefined, OP_COPY, sp, {s2});
    add(redefined, OP_STORE, dummy(), {chain, sp, d2});
    // Another TN altogether, and a literal amount added.
    BB *other = alloca_block(OP_IADD, n, Gen_TN(4, 0));
    BB *literal = alloca_block(OP_IADD, lit(-64), lit(-64));
    Strings redefined_before = ops(redefined), other_before = ops(other), literal_before = ops(literal);
    Power_Pre_Alloc();
    EXPECT_EQ(ops(direct), Merged);
    EXPECT_EQ(ops(copied), (Strings{"OP_COPY", "OP_COPY", "OP_STORE_UPDATE", "OP_ADDR_UPDATE"}));
    EXPECT_EQ(ops(redefined), redefined_before);
    EXPECT_EQ(ops(other), other_before);
    EXPECT_EQ(ops(literal), literal_before);
}

TEST_F(pre_alloc, PicBaseArrivesInR11InEveryEntryBlock) {
    TN *text = Gen_TN(4, 0);
    text->TN_flags |= TN_PARM;
    PIC_Base_Text_TN = text;
    BB *b1 = New_BB(), *b2 = New_BB(), *b3 = New_BB();
    b1->BB_flag |= BBF_ENTRY;
    b3->BB_flag |= BBF_ENTRY;
    TN *addr = Gen_TN(4, 0);
    add(b2, OP_IADD, addr, {text, lit(16)});
    int32_t r11 = find_reg_named("r11");

    // Without picreg 1 nothing happens.
    Set_Control_Value(CTRL_picreg, 0);
    Power_Pre_Alloc();
    EXPECT_EQ(PIC_Regs_Switch, 0);
    EXPECT_EQ(PIC_Reg_TN, nullptr);
    EXPECT_EQ(b1->BB_firstINSCH, nullptr);

    Set_Control_Value(CTRL_picreg, 1);
    Power_Pre_Alloc();
    EXPECT_EQ(PIC_Regs_Switch, 1);
    EXPECT_EQ(PIC_Regs_Needed, 1);  // the switch the expander's block set-up reads
    TN *t = PIC_Reg_TN;
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->TN_flags & TN_PARM);
    EXPECT_EQ(t->TN_reg, r11);
    ASSERT_NE(t->TN_def, nullptr);
    EXPECT_EQ(t->TN_def->INS_opcode, OP_PLACEHOLDER);
    for (BB *bb : {b1, b3}) {
        EXPECT_EQ(GRB_Reg_On_Entry(t, bb), r11) << bb->BB_num;
        EXPECT_EQ(GRB_Live_On_Exit(t, bb), 0) << bb->BB_num;
        ASSERT_NE(bb->BB_firstINSCH, nullptr);
        INS *copy = bb->BB_firstINSCH->INSCH_ins;
        EXPECT_EQ(copy->INS_opcode, OP_COPY);
        EXPECT_EQ(copy->INS_TN, text);
        EXPECT_EQ(copy->INS_opnd[0], t);
    }
    EXPECT_EQ(b2->BB_grb, nullptr);
    EXPECT_EQ(ops(b2), Strings{"OP_IADD"});
}

// A loop back to an entry block: the entry role moves to a new empty block in front, which falls
// into the old one, so that the code taking the arguments (here the PIC base copy) runs once.
// Entry blocks nothing branches to, and blocks reached only by a fall into a later block, stay.
TEST_F(pre_alloc, EntryBlockThatALoopReachesGetsABlockInFront) {
    BB_ENTRY first_entry{}, second_entry{};
    BB *b1 = New_BB(), *b2 = New_BB(), *b3 = New_BB(), *b4 = New_BB();
    b1->BB_flag |= BBF_ENTRY;
    b1->BB_entry = &first_entry;
    b1->BB_first_line = 7;
    b3->BB_flag |= BBF_ENTRY;
    b3->BB_entry = &second_entry;
    TN *a = Gen_TN(4, 0);
    add(b1, OP_IADD, a, {a, lit(1)});
    b1->BB_ending_type = BB_LOGIF;
    BB_condval1(b1) = a;
    BB_condval2(b1) = lit(9);
    BB_condition(b1) = 4;
    BB_branch(b1, 0) = b1;  // the loop: the entry block branches to itself
    BB_branch(b1, 1) = b2;
    b2->BB_ending_type = BB_RETURN;
    b3->BB_ending_type = BB_GOTO;  // an entry nothing reaches: left as it is
    BB_goto(b3) = b4;
    b4->BB_ending_type = BB_RETURN;
    int32_t count = BB_Count;

    TN *text = Gen_TN(4, 0);
    text->TN_flags |= TN_PARM;
    PIC_Base_Text_TN = text;
    add(b2, OP_IADD, Gen_TN(4, 0), {text, lit(16)});
    Set_Control_Value(CTRL_picreg, 1);
    Power_Pre_Alloc();

    BB *head = First_BB;
    ASSERT_NE(head, b1);
    EXPECT_EQ(head->BB_next, b1);
    EXPECT_EQ(BB_Count, count + 1);
    EXPECT_EQ(head->BB_num, count);
    EXPECT_EQ(head->BB_id, count);
    EXPECT_TRUE(head->BB_flag & BBF_ENTRY);
    EXPECT_EQ(head->BB_entry, &first_entry);
    EXPECT_EQ(head->BB_first_line, 7);
    EXPECT_EQ(head->BB_ending_type, BB_GOTO);
    EXPECT_EQ(BB_goto(head), b1);
    EXPECT_EQ(head->BB_label, nullptr);
    // The loop block is an ordinary block with its instructions and its branch back to itself.
    EXPECT_FALSE(b1->BB_flag & BBF_ENTRY);
    EXPECT_EQ(b1->BB_entry, nullptr);
    EXPECT_EQ(ops(b1), Strings{"OP_IADD"});
    EXPECT_EQ(BB_branch(b1, 0), b1);
    // The PIC base is taken in the new block, once, and not on every trip.
    EXPECT_EQ(ops(head), Strings{"OP_COPY"});
    EXPECT_EQ(b1->BB_grb, nullptr);
    // The entry nothing branches to keeps its place and its role.
    EXPECT_EQ(b2->BB_next, b3);
    EXPECT_TRUE(b3->BB_flag & BBF_ENTRY);
    EXPECT_EQ(b3->BB_entry, &second_entry);
    EXPECT_EQ(ops(b3), Strings{"OP_COPY"});

    // A second pass finds no entry block reached from inside: nothing more is made.
    Set_Control_Value(CTRL_picreg, 0);
    Power_Pre_Alloc();
    EXPECT_EQ(First_BB, head);
    EXPECT_EQ(BB_Count, count + 1);
}

// An entry block in the middle of the chain that the block before it falls into (a GOTO to it)
// gets its new block between the two; the block before it now jumps over the new one.
TEST_F(pre_alloc, EntryBlockFallenIntoGetsItsBlockInTheChain) {
    BB_ENTRY entry1{}, entry2{};
    BB *b1 = New_BB(), *b2 = New_BB(), *b3 = New_BB();
    b1->BB_flag |= BBF_ENTRY;
    b1->BB_entry = &entry1;
    b1->BB_ending_type = BB_GOTO;
    BB_goto(b1) = b2;
    b2->BB_flag |= BBF_ENTRY;
    b2->BB_entry = &entry2;
    b2->BB_ending_type = BB_GOTO;
    BB_goto(b2) = b3;
    b3->BB_ending_type = BB_RETURN;
    Power_Pre_Alloc();
    EXPECT_EQ(First_BB, b1);
    BB *made = b1->BB_next;
    ASSERT_NE(made, b2);
    EXPECT_EQ(made->BB_next, b2);
    EXPECT_EQ(made->BB_entry, &entry2);
    EXPECT_TRUE(made->BB_flag & BBF_ENTRY);
    EXPECT_EQ(BB_goto(made), b2);
    EXPECT_EQ(BB_goto(b1), b2);
    EXPECT_FALSE(b2->BB_flag & BBF_ENTRY);
    EXPECT_TRUE(b1->BB_flag & BBF_ENTRY);
    EXPECT_EQ(b1->BB_entry, &entry1);
}

TEST_F(pre_alloc, PicSwitchNeedsAUseOfTheTextBase) {
    TN *text = Gen_TN(4, 0);
    PIC_Base_Text_TN = text;
    BB *b1 = New_BB();
    b1->BB_flag |= BBF_ENTRY;
    add(b1, OP_IADD, Gen_TN(4, 0), {sp, lit(16)});
    Set_Control_Value(CTRL_picreg, 1);
    PIC_Regs_Switch = 1;  // left over from a unit before
    Power_Pre_Alloc();
    EXPECT_EQ(PIC_Regs_Switch, 0);
    EXPECT_EQ(b1->BB_grb, nullptr);
    EXPECT_EQ(ops(b1), Strings{"OP_IADD"});
    // A picreg of 2 never sets it.
    add(b1, OP_IADD, Gen_TN(4, 0), {text, lit(16)});
    Set_Control_Value(CTRL_picreg, 2);
    Power_Pre_Alloc();
    EXPECT_EQ(PIC_Regs_Switch, 0);
}

TEST_F(pre_alloc, PicBaseHelpers) {
    TN base{}, text{}, other{};
    TN *saved_base = PIC_Base_TN;
    PIC_Base_TN = &base;
    PIC_Base_Text_TN = &text;
    EXPECT_EQ(Is_PIC_Base_TN(&base), 1);
    EXPECT_EQ(Is_PIC_Base_TN(&text), 1);
    EXPECT_EQ(Is_PIC_Base_TN(&other), 0);
    EXPECT_EQ(Is_PIC_Base_TN(nullptr), 0);
    PIC_Base_TN = saved_base;
}

// r11 is always marked; r12 too when global detection kept a compare in a callee-saved condition
// field, whose saving goes through r12.
TEST_F(pre_alloc, PicRegistersMarkedR12OnlyWhenTheConditionRegisterIsSaved) {
    int32_t r11 = find_reg_named("r11"), r12 = find_reg_named("r12");
    ASSERT_GT(r11, 0);
    ASSERT_GT(r12, 0);
    int32_t saved_cr = CR_Save_Needed;
    for (int32_t cr : {0, 1}) {
        Reg_Used[r11] = Reg_Used[r12] = 0;
        CR_Save_Needed = cr;
        Mark_PIC_Regs_Used();
        EXPECT_NE(Reg_Used[r11], 0) << cr;
        EXPECT_EQ(Reg_Used[r12] != 0, cr == 1) << cr;
    }
    Reg_Used[r11] = Reg_Used[r12] = 0;
    CR_Save_Needed = saved_cr;
}

struct helper_calls : pre_alloc {
    // The instruction op with a result of size and kind, and an optional second operand.
    INS *ins(int32_t op, int32_t size, bool floating, bool is_dummy, TN *second) {
        TN *r = Gen_TN(size, floating);
        if (is_dummy) r->TN_flags |= TN_DUMMY;
        TN *a = Gen_TN(size, floating);
        return second ? Make_INS(nullptr, op, r, size, 1, 0, 2, a, second) : Make_INS(nullptr, op, r, size, 1, 0, 1, a);
    }
};

TEST_F(helper_calls, NeedsHelperCallTable) {
    struct Row {
        const char *what;
        int32_t op, size;
        bool floating, is_dummy;
        int32_t shift;  // -1: no second operand, -2: a register, else a literal amount
        int32_t hard_float, want;
    };
    const Row rows[] = {
        {"float remainder", OP_FREMSSS, 4, true, false, -2, 1, 1},
        {"double remainder", OP_FREMDDD, 8, true, false, -2, 1, 1},
        {"remainder without a result", OP_FREMDDD, 8, true, true, -2, 1, 0},
        {"soft add", OP_FADDSSS, 4, true, false, -2, 0, 1},
        {"hard add", OP_FADDSSS, 4, true, false, -2, 1, 0},
        {"soft compare, first of the range", OP_FLTSS, 4, false, false, -2, 0, 1},
        {"soft conditional move, last of the range", OP_FMOVQQ_NE0, 8, true, false, -2, 0, 1},
        {"soft absolute value", OP_FABSSS, 4, true, false, -1, 0, 0},
        {"soft double absolute value", OP_FABSDD, 8, true, false, -1, 0, 0},
        {"hard absolute value", OP_FABSDD, 8, true, false, -1, 1, 0},
        {"soft, before the range", OP_FLTSS - 1, 4, false, false, -2, 0, 0},
        {"soft, after the range", OP_FMOVQQ_NE0 + 1, 4, false, false, -2, 0, 0},
        {"double to long long", OP_TRUNCDD, 8, false, false, -1, 1, 1},
        {"double to unsigned long long", OP_TRUNCUDD, 8, false, false, -1, 1, 1},
        {"long long to double", OP_FLOATDD, 8, true, false, -1, 1, 1},
        {"unsigned long long to double", OP_FLOATDUD, 8, true, false, -1, 1, 1},
        {"float to long long", OP_TRUNCDS, 8, false, false, -1, 1, 1},
        {"float to unsigned long long", OP_TRUNCUDS, 8, false, false, -1, 1, 1},
        {"long long to float", OP_FLOATSD, 4, true, false, -1, 1, 1},
        {"unsigned long long to float", OP_FLOATSUD, 4, true, false, -1, 1, 1},
        {"double to int on PowerPC", OP_TRUNCSD, 4, false, false, -1, 1, 0},
        {"8-byte divide", OP_IDIV, 8, false, false, -2, 1, 1},
        {"8-byte unsigned divide", OP_UDIV, 8, false, false, -2, 1, 1},
        {"8-byte modulo", OP_IMOD, 8, false, false, -2, 1, 1},
        {"8-byte unsigned modulo", OP_UMOD, 8, false, false, -2, 1, 1},
        {"4-byte divide", OP_IDIV, 4, false, false, -2, 1, 0},
        {"8-byte shift left by 63", OP_LSHL, 8, false, false, 63, 1, 0},
        {"8-byte shift left by 0", OP_ASHL, 8, false, false, 0, 1, 0},
        {"8-byte shift left by 64", OP_LSHL, 8, false, false, 64, 1, 1},
        {"8-byte shift right by -1", OP_LSHR, 8, false, false, -1000, 1, 1},
        {"8-byte shift right by a register", OP_LSHR, 8, false, false, -2, 1, 1},
        {"8-byte arithmetic shift by 64", OP_ASHR, 8, false, false, 64, 1, 1},
        {"8-byte arithmetic shift by 63", OP_ASHR, 8, false, false, 63, 1, 0},
        {"4-byte shift by a register", OP_LSHL, 4, false, false, -2, 1, 0},
        {"8-byte add", OP_IADD, 8, false, false, -2, 1, 0},
    };
    for (const Row &r : rows) {
        Hard_Float = r.hard_float;
        TN *second = r.shift == -1 ? nullptr : r.shift == -2 ? Gen_TN(r.size, r.floating)
                                             : lit(r.shift == -1000 ? -1 : r.shift);
        INS *i = ins(r.op, r.size, r.floating, r.is_dummy, second);
        EXPECT_EQ(Needs_Helper_Call(r.op, i), r.want) << r.what;
    }
    // On the POWER instruction set, double to int needs a routine too.
    Hard_Float = 1;
    int32_t saved_family = Processor_Family;
    Processor_Family = 1;
    EXPECT_EQ(Needs_Helper_Call(OP_TRUNCSD, ins(OP_TRUNCSD, 4, false, false, nullptr)), 1);
    EXPECT_EQ(Needs_Helper_Call(OP_TRUNCUSD, ins(OP_TRUNCUSD, 4, false, false, nullptr)), 1);
    Processor_Family = saved_family;
}

}  // namespace
