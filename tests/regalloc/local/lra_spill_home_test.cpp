// Spill homes of the local allocator: a temporary freed earlier in the block serves another TN
// only when its last use comes before all of that TN's ranges; one freed in another block serves
// at once; pointer types share list 7; a variable written in the block is no home for its TN.
#include <gtest/gtest.h>

#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::LraBlock;

struct LraSpillHome : LraBlock {
    // Five plain instructions, cycles 0..4.
    void five() {
        TN *x = tn();
        for (int32_t i = 0; i < 5; i++) put(MOP_addi, x, {Sp_TN, lit(i)});
    }
};

TEST_F(LraSpillHome, TemporaryReusedOnlyAfterItsLastUse) {
    five();
    struct Row {
        int32_t last_use;        // cycle the first TN last used the temporary (-1: another block)
        int32_t second_start;    // the second TN's first range starts here
        bool reused;
    } const rows[] = {
        {2, 3, true},    // freed before the second value exists
        {2, 2, false},   // freed at the very cycle the second value starts
        {3, 1, false},   // still in use when the second value starts
        {-1, 0, true},   // freed in an earlier block: free for anything
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.last_use * 10 + r.second_start);
        LRA_Block.home_tns.clear();
        for (auto &l : LRA_Unit.spill_temps) l.clear();
        TN *a = tn(), *b = tn();
        range(a, at(0), at(4));
        range(b, at(r.second_start), at(4));
        ND *ha = Get_Spill_Home(a, nullptr, nullptr);
        ASSERT_NE(ha, nullptr);
        EXPECT_EQ(LRA_TN_Home(a), ha);
        EXPECT_EQ(Get_Spill_Home(a, nullptr, nullptr), ha);  // one home per TN in the block
        Release_Spill_Home(a, r.last_use >= 0 ? at(r.last_use) : nullptr);
        EXPECT_EQ(LRA_TN_Home(a), nullptr);
        ASSERT_EQ(LRA_Unit.spill_temps[BETYPE_I4].size(), 1u);
        ND *hb = Get_Spill_Home(b, nullptr, nullptr);
        EXPECT_EQ(hb == ha, r.reused);
        EXPECT_EQ(LRA_Unit.spill_temps[BETYPE_I4].size(), r.reused ? 0u : 1u);
    }
}

// A last use recorded in another block says nothing about this block's cycles.
TEST_F(LraSpillHome, LastUseOfAnotherBlockDoesNotHoldTheTemporary) {
    five();
    TN *a = tn(), *b = tn();
    range(b, at(0), at(4));
    ND *ha = Get_Spill_Home(a, nullptr, nullptr);
    Release_Spill_Home(a, at(4));
    LRA_Unit.spill_temps[BETYPE_I4][0].block = nullptr;
    EXPECT_EQ(Get_Spill_Home(b, nullptr, nullptr), ha);
}

TEST_F(LraSpillHome, PointerTypesUseListSeven) {
    five();
    u.basic[BETYPE_I4].TY_kind = KIND_POINTER;
    TN *a = tn(), *b = tn(8, 1);
    Get_Spill_Home(a, nullptr, nullptr);
    Get_Spill_Home(b, nullptr, nullptr);
    Release_Spill_Home(a, nullptr);
    Release_Spill_Home(b, nullptr);
    EXPECT_EQ(LRA_Unit.spill_temps[7].size(), 1u);
    EXPECT_EQ(LRA_Unit.spill_temps[BETYPE_I4].size(), 0u);
    EXPECT_EQ(LRA_Unit.spill_temps[BETYPE_R8].size(), 1u);
    u.basic[BETYPE_I4].TY_kind = KIND_SCALAR;
}

// A variable kept in a register is its own spill home, unless the block writes the variable:
// a spill store there would overwrite the program's value.
TEST_F(LraSpillHome, OwnVariableHomeUnlessWrittenInTheBlock) {
    for (bool written : {false, true}) {
        SCOPED_TRACE(written);
        lratest::Forget_LRA_State();
        LRA_Block.bb = bb;
        int32_t current = Current_TN;
        Current_TN = 4096;
        lra_grow_tn_tables();
        Current_TN = current;
        while (bb->BB_firstCG) Remove_CGINS(bb, bb->BB_firstCG, 1);
        ND *var = u.home(BETYPE_I4, 8, nullptr, "v");
        TN *t = tn();
        t->TN_flags |= TN_RADICAL;
        t->TN_def = Make_INS(var, OP_LOAD, t, 4, 1, 0, 0);
        CGINS *ld = put(MOP_l, t, {Sp_TN, lit(8)});
        ld->CGINS_ins->INS_AST = var;
        CGINS *st = put(MOP_st, nullptr, {tn(), Sp_TN, lit(8)});
        if (written) st->CGINS_ins->INS_AST = var;
        LRA_LR *s = range(t, ld, st, LLR_MEM_IMAGE);
        ND *home = Get_Spill_Home(t, s, nullptr);
        EXPECT_EQ(home == var, !written);
        EXPECT_EQ((s->flags & LLR_MEM_IMAGE) != 0, !written);
        EXPECT_EQ(LRA_TN_Bit(&LRA_Unit.home_written, t) != 0, !written);
    }
}

}  // namespace
