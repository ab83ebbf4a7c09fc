// The register walks over hand-bound blocks: an update form's base counts as a write of its
// register everywhere, calls clobber by the caller-saved set or the callee's recorded set, and
// the live-out set follows the block it was asked for.
#include <gtest/gtest.h>

#include "core/md/opcode_codes.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_walk.h"
#include "tests/codegen/sched/bound_block.h"

namespace {

using namespace boundtest;

struct RegWalk : BoundBlock {
    int32_t saved_ira = IRA_On;
    void SetUp() override {
        BoundBlock::SetUp();
        LRA_Live_Out_Regs_Reset();
    }
    void TearDown() override {
        IRA_On = saved_ira;
        LRA_Live_Out_Regs_Reset();
        BoundBlock::TearDown();
    }
};

TEST_F(RegWalk, UpdateBaseIsAWrite) {
    CGINS *def = add(MOP_ai, {reg(), num(1)}, {R5, R4});
    CGINS *upd = add(MOP_lu, {reg(), num(4)}, {R7, R5});
    CGINS *plain = add(MOP_l, {reg(), num(4)}, {R8, R5});
    CGINS *end = add(MOP_oril, {reg(), Zero_Literal_TN}, {R6, R5});
    EXPECT_EQ(Update_Base_Reg(upd), R5);
    EXPECT_EQ(Update_Base_Reg(plain), 0);
    EXPECT_EQ(Reg_Clobbered_Between(def, end, R5), 1);
    EXPECT_EQ(Reg_Clobbered_Between(upd, end, R5), 0);
    EXPECT_EQ(Reg_Free_Between(R5, def, plain), 0);
    int32_t count = -1;
    EXPECT_EQ(Find_Reg_Def_Before(end, R5, &count), nullptr);  // the update, not def, wrote r5 last
    EXPECT_EQ(count, 2);                                       // the copy and the plain load
    EXPECT_EQ(Find_Reg_Def_Before(upd, R5, &count), def);
    EXPECT_EQ(Find_Reg_Use_After(def, R5, &count), upd);       // the walk ends at the update
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Next_Ref_Of_Reg(R7, def), upd);
}

TEST_F(RegWalk, CallsClobberByTheirSet) {
    CGINS *def = add(MOP_ai, {reg(), num(1)}, {R4, R3});
    CGINS *call = add(MOP_bl, {num(0)}, {0});
    call->CGINS_flags |= CGF_CALL;
    CGINS *m = add(MOP_oril, {reg(), Zero_Literal_TN}, {R6, R4});
    for (int32_t ira : {0, 1}) {
        IRA_On = ira;
        EXPECT_EQ(Call_Clobbers_Reg(call, R4), 1) << ira;  // caller-saved
        EXPECT_EQ(Call_Clobbers_Reg(call, SP), 0) << ira;  // kept by every call
        EXPECT_EQ(Find_Reg_Def_Before(m, R4, nullptr), nullptr) << ira;
        EXPECT_EQ(Reg_Free_Between(R8, def, m), 0) << ira;  // no call in between
    }
    call->CGINS_flags &= ~CGF_CALL;
    EXPECT_EQ(Find_Reg_Def_Before(m, R4, nullptr), def);
}

TEST_F(RegWalk, PairsAndTheirHalves) {
    EXPECT_EQ(Pair_Of_Component(R3), PAIR_R3);
    EXPECT_EQ(Pair_Of_Component(SP), -1);
    // A pair move: the first half finds its second forward, the second its first backward.
    TN *p = Gen_TN(8, 0);
    CGINS *a = add(MOP_oril, {reg(), Zero_Literal_TN}, {R3, R5});
    CGINS *other = add(MOP_ai, {reg(), num(1)}, {R7, R8});
    CGINS *b = add(MOP_oril, {reg(), Zero_Literal_TN}, {R4, R6});
    a->CGINS_ins->INS_TN = b->CGINS_ins->INS_TN = p;
    a->CGINS_flags |= CGF_PAIR_FIRST;
    b->CGINS_flags |= CGF_PAIR_SECOND;
    (void)other;
    EXPECT_EQ(Find_Paired_Mate(a), b);
    EXPECT_EQ(Find_Paired_Mate(b), a);
    b->CGINS_flags = (b->CGINS_flags & ~CGF_PAIR_SECOND) | CGF_PAIR_FIRST;
    EXPECT_EQ(Find_Paired_Mate(a), nullptr);  // no matching mark
}

// The set is cached by block; a reset forgets it (a new unit's block may sit at the old address).
TEST_F(RegWalk, LiveOutSetCachedByBlock) {
    Build_GRB(reg(), PAIR_R3, &bb, 0, 1);
    const REGSET *set = LRA_Live_Out_Regs(&bb);
    EXPECT_TRUE(BV_Bit(set, PAIR_R3) && BV_Bit(set, R3) && BV_Bit(set, R4));
    Build_GRB(reg(), R7, &bb, 0, 1);
    EXPECT_FALSE(BV_Bit(LRA_Live_Out_Regs(&bb), R7));
    LRA_Live_Out_Regs_Reset();
    EXPECT_TRUE(BV_Bit(LRA_Live_Out_Regs(&bb), R7));
}

}  // namespace
