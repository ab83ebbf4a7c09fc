// Searches over machine instructions and blocks for the allocators (the previous definition with
// pairs, the TNs a call defines, the call test of a block with the soft-float compare), the
// symbol of a run-time routine, and copies inserted after an instruction: one or a pair with
// flag bit 11 on the first, both with the cycle of the instruction they follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/tn_reload.h"
#include "tests/regalloc/util_fixture.h"

namespace {

using Strings = std::vector<std::string>;

struct tn_search : ::testing::Test {
    utiltest::UtilUnit u;
    BB *bb = nullptr;
    // Find_Prev_Def_CGINS is handed no block, not even when its instruction is null, so the new
    // block has to be made the current one before a test searches.
    void SetUp() override {
        bb = New_BB();
        Set_Current_BB(bb);
    }
    // Appends a two-operand machine instruction to the block and then renumbers the whole chain
    // from 0, so sequence numbers follow chain order. A CGINS_seq that a test sets by hand is lost
    // at the next call, so set it after the last one. A null result gives the instruction size 4.
    CGINS *machine(int32_t op, TN *result, TN *a, TN *b, uint32_t flags = 0) {
        CGINS *cg = Gen_CGINS(op, nullptr, result, result ? result->TN_size : 4, 0, 2, a, b);
        cg->CGINS_flags |= flags;
        Insert_CGINS(bb, cg, nullptr, 0);
        int32_t k = 0;
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_seq = uint32_t(k++);
        return cg;
    }
};

// The chain is def_a, p1, p2, use, numbered 0 to 3, and p is defined twice because its 8 bytes are
// loaded as two words.
TEST_F(tn_search, PreviousDefinitionStepsOverPairsAndFindsTheFirstHalf) {
    TN *a = Gen_TN(4, 0), *p = Gen_TN(8, 0), *b = Gen_TN(4, 0);
    CGINS *def_a = machine(MOP_a, a, b, b);
    CGINS *p1 = machine(MOP_l, p, Sp_TN, Gen_Literal_TN(0, 4, 0), CGF_PAIR_FIRST);
    CGINS *p2 = machine(MOP_l, p, Sp_TN, Gen_Literal_TN(4, 4, 0), CGF_PAIR_SECOND);
    CGINS *use = machine(MOP_a, b, a, a);
    EXPECT_EQ(Find_Prev_Def_CGINS(use, p), p1);    // the second half found: its first half
    EXPECT_EQ(Find_Prev_Def_CGINS(use, a), def_a);
    EXPECT_EQ(Find_Prev_Def_CGINS(p2, p), nullptr);  // from a second half: past its mate
    // The search starts before the given instruction, so def_a's own result does not count, and
    // nothing precedes it.
    EXPECT_EQ(Find_Prev_Def_CGINS(def_a, a), nullptr);
    // Here the last instruction itself is a candidate: use is the only definition of b.
    EXPECT_EQ(Find_Prev_Def_CGINS(nullptr, b), use);  // no instruction: from the block's end
}

// The two call cells lie next to each other in the block's instruction chain; the second result is
// taken from the OP_CALL2 cell that follows the OP_CALL one.
TEST_F(tn_search, CallTnsComeFromTheChainCells) {
    TN *r = Gen_TN(4, 0), *r2 = Gen_TN(4, 0);
    INSCH *call = Insert_INS(bb, Make_INS(nullptr, OP_CALL, r, 4, 1, 0, 0), nullptr, 0);
    INSCH *call2 = Insert_INS(bb, Make_INS(nullptr, OP_CALL2, r2, 4, 1, 0, 0), nullptr, 0);
    CGINS *cg = machine(MOP_bl, nullptr, nullptr, nullptr);
    cg->CGINS_insch = call;
    // Starts as a TN that is neither result, so a second result that was not written would show.
    TN *second = Sp_TN;
    EXPECT_EQ(CGINS_Call_TN(cg, &second), r);
    EXPECT_EQ(second, r2);
    EXPECT_EQ(CGINS_Call_TN(cg, nullptr), r);
    cg->CGINS_insch = call2;
    EXPECT_EQ(CGINS_Call_TN(cg, &second), nullptr);
    // It still held r2 from the first query, so this proves that the second result is cleared when
    // there is none.
    EXPECT_EQ(second, nullptr);
    cg->CGINS_insch = nullptr;
    EXPECT_EQ(CGINS_Call_TN(cg, &second), nullptr);
}

TEST_F(tn_search, FloatingComparesCallWithoutFloatingHardware) {
    struct Case {
        int32_t hard_float, ending, condition;
        uint32_t flag;
        int32_t has_call;
    };
    // Conditions 11 and 34 need a call without floating hardware while 10 and 35 do not, which
    // pins both ends of the range. The BB_GOTO row with 11 shows that the ending must be BB_LOGIF,
    // and the last row that flag bit 5 alone is enough, even with the hardware.
    const std::vector<Case> cases = {
        {0, BB_LOGIF, 11, 0, 1}, {0, BB_LOGIF, 34, 0, 1}, {1, BB_LOGIF, 11, 0, 0}, {1, BB_LOGIF, 34, 0, 0},
        {0, BB_LOGIF, 10, 0, 0}, {0, BB_LOGIF, 35, 0, 0}, {0, BB_GOTO, 11, 0, 0},   {1, BB_GOTO, 0, 1u << 5, 1},
    };
    for (const Case &c : cases) {
        BB *b = New_BB();
        Hard_Float = c.hard_float;
        b->BB_ending_type = int16_t(c.ending);
        BB_condition(b) = c.condition;
        b->BB_flag = c.flag;
        EXPECT_EQ(BB_Has_Call(b), c.has_call) << c.hard_float << " " << c.ending << " " << c.condition;
    }
}

TEST_F(tn_search, FunctionSymbolsAreExternalFunctionsOfTheUnit) {
    ND *node = Make_Func_Sym_Node("__divdi3");
    ASSERT_EQ(node->ND_op, TK_ID);
    const ST *s = static_cast<const ST *>(node->ND_val);
    EXPECT_STREQ(s->ST_name, "__divdi3");
    EXPECT_EQ(ST_Class(s), CLASS_FUNC);
    EXPECT_EQ(ST_Sclass(s), SC_EXTERN);
    EXPECT_EQ(s->ST_scope, 0);
    EXPECT_EQ(s->ST_type, Be_Type_Tbl[BETYPE_I4]);
    // A second request for the same name makes another symbol, so symbols of one routine cannot be
    // compared by pointer.
    EXPECT_NE(static_cast<const ST *>(Make_Func_Sym_Node("__divdi3")->ND_val), s);
}

// Each test starts with the copy setup still pending and the preparation not noted, so it can
// watch the first copy change them. TearDown puts back only the binder switch, since the other two
// are set again by the next SetUp.
struct tn_copy : tn_search {
    void SetUp() override {
        tn_search::SetUp();
        Use_Simple_Binder = 1;
        Copy_Expand_Setup_Pending = 1;
        Copy_Prep_Done = 0;
    }
    void TearDown() override { Use_Simple_Binder = 0; }
};

TEST_F(tn_copy, AWordCopyIsOneInstructionWithTheCycleItFollows) {
    TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0);
    CGINS *first = machine(MOP_a, a, b, b);
    CGINS *next = machine(MOP_a, b, a, a);
    // Set after both machine() calls, which would have renumbered it; 7 differs from the chain
    // positions 0 and 1, so a copy that carries 7 can only have taken it from first.
    first->CGINS_seq = 7;
    CGINS *copy = Gen_Copy_CGINS_After(a, nullptr, first);
    EXPECT_EQ(Copy_Expand_Setup_Pending, 0);
    EXPECT_EQ(first->CGINS_next, copy);
    EXPECT_EQ(copy->CGINS_prev, first);
    EXPECT_EQ(copy->CGINS_next, next);
    EXPECT_EQ(next->CGINS_prev, copy);
    EXPECT_EQ(copy->CGINS_seq, 7u);
    EXPECT_EQ(copy->CGINS_flags & CGF_COPY_PAIR_FIRST, 0u);
    EXPECT_EQ(copy->CGINS_ins->INS_opnd[0], a);
    // With a null second argument the copy makes its own result TN, of the size of the source.
    TN *made = copy->CGINS_ins->INS_TN;
    EXPECT_NE(made, a);
    EXPECT_EQ(made->TN_size, 4);
}

TEST_F(tn_copy, AnEightByteCopyIsAPairWithBitElevenOnTheFirst) {
    TN *a = Gen_TN(8, 0), *b = Gen_TN(8, 0), *c = Gen_TN(4, 0);
    CGINS *def = machine(MOP_a, c, c, c);
    set_tn_class(a, Pair_Class_Word);
    set_tn_class(b, Pair_Class_Word);
    def->CGINS_seq = 3;
    // def defines neither a nor b and only marks the place. Passing b names the result, so both
    // halves write b and no TN is made.
    CGINS *copy = Gen_Copy_CGINS_After(a, b, def);
    ASSERT_NE(copy->CGINS_next, nullptr);
    CGINS *second = copy->CGINS_next;
    EXPECT_EQ(bb->BB_lastCG, second);  // appended after the block's last instruction
    EXPECT_EQ(second->CGINS_next, nullptr);
    EXPECT_NE(copy->CGINS_flags & CGF_COPY_PAIR_FIRST, 0u);
    EXPECT_EQ(second->CGINS_flags & CGF_COPY_PAIR_FIRST, 0u);
    EXPECT_EQ(copy->CGINS_seq, 3u);
    EXPECT_EQ(second->CGINS_seq, 3u);
    EXPECT_EQ(copy->CGINS_ins->INS_TN, b);
    EXPECT_EQ(second->CGINS_ins->INS_TN, b);
    // The first half of the pair is what a search for b's definition finds.
    CGINS *use = machine(MOP_a, c, c, c);
    // Going back from use, the second half is met first, and the search has to step on to copy.
    EXPECT_EQ(Find_Prev_Def_CGINS(use, b), copy);
}

// Copy_Prep_Done is 0 after the first copy because SetUp turned the simple binder on; the same
// call with it off sets the note.
TEST_F(tn_copy, TheLocalAllocatorsPreparationIsNotedOnlyWithoutTheSimpleBinder) {
    TN *a = Gen_TN(4, 0);
    CGINS *first = machine(MOP_a, a, a, a);
    Gen_Copy_CGINS_After(a, nullptr, first);
    EXPECT_EQ(Copy_Prep_Done, 0);
    Use_Simple_Binder = 0;
    Gen_Copy_CGINS_After(a, nullptr, first);
    EXPECT_EQ(Copy_Prep_Done, 1);
}

}  // namespace
