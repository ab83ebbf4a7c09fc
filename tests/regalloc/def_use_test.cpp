// Definition and use searches in a block and its ending, and TNs bound to a register.
#include <gtest/gtest.h>

#include "core/unit/bb.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/reg_tn.h"
#include "tests/core/ir_unit_fixture.h"

namespace {

using irtest::UnitScope;

TEST(DefUse, BackwardSearchesForTheDefinition) {
    UnitScope unit;
    BB *bb = New_BB();
    TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0);
    ND tree = {};
    tree.ND_op = TK_CHAR_LIT;  // a leaf with a type: the result's kind is asked of it
    INS *d1 = Make_INS(&tree, OP_INEGATE, nullptr, 4, 0, 0, 1, a);
    INSCH *c1 = Append_INS(d1, 0);
    // Make_INS was given no result TN, so the one it supplied is read back from the instruction.
    TN *x = d1->INS_TN;
    INSCH *c2 = Append_INS(Make_INS(nullptr, OP_IADD, nullptr, 4, 0, 0, 2, x, b), 0);
    INS *again = Make_INS(nullptr, OP_COPY, x, 4, 1, 0, 1, b);  // a second definition of x
    INSCH *c3 = Append_INS(again, 0);
    EXPECT_EQ(Find_Prev_Def(x, nullptr, bb), c3);  // null cell: from the block's last
    EXPECT_EQ(Find_Last_Def_In_BB(x, bb), c3);
    // A search from a given cell starts with the cell before it: c3 defines x itself, yet the
    // answer is c1, passing over c2, which only reads x.
    EXPECT_EQ(Find_Prev_Def(x, c3, bb), c1);
    EXPECT_EQ(Find_Prev_Def(x, c2, bb), c1);
    EXPECT_EQ(Find_Prev_Def(x, c1, bb), nullptr);  // the block's first cell: nothing before it
    EXPECT_EQ(Find_Last_Def_In_BB(a, bb), nullptr);
    EXPECT_EQ(INS_Uses_TN(x, c2->INSCH_ins), 1);
    EXPECT_EQ(INS_Uses_TN(a, c2->INSCH_ins), 0);
    // The second definition was built with a null tree and leaves the tree of d1 in place for x.
    // The sum in c2 has a definition without a tree, and no instruction defines a; both give null.
    EXPECT_EQ(TN_Def_Tree(x), &tree);
    EXPECT_EQ(TN_Def_Tree(c2->INSCH_ins->INS_TN), nullptr);
    EXPECT_EQ(TN_Def_Tree(a), nullptr);
}

TEST(DefUse, EndingUsesByEndingType) {
    UnitScope unit;
    TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0), *c = Gen_TN(4, 0), *z = Gen_TN(4, 0);
    BB bb = {};
    struct Case {
        int16_t type;
        int32_t slot;  // exit word that holds the TN
        bool used;
    };
    const Case cases[] = {
        {BB_LOGIF, 0, true},    {BB_LOGIF, 3, true},     {BB_LOGIF, 1, false},  {BB_VARGOTO, 0, true},
        {BB_VARGOTO, 3, false}, {BB_RETURN, 1, true},    {BB_RETURN, 2, true},  {BB_RETURN, 3, true},
        {BB_RETURN, 0, false},  {BB_GOTO, 0, false},     {BB_DOHEAD, 1, false}, {BB_DOTAIL, 1, false},
        {BB_NOT_ENDED, 0, false},
    };
    for (const Case &k : cases) {
        // Clearing the block for each case leaves a single exit word filled, so a hit can come
        // from that slot alone.
        bb = BB{};
        bb.BB_ending_type = k.type;
        bb.BB_exit[k.slot].tn = a;
        EXPECT_EQ(BB_Ending_Uses_TN(a, &bb), k.used ? 1 : 0) << k.type << " slot " << k.slot;
        EXPECT_EQ(BB_Ending_Uses_TN(z, &bb), 0);
    }
    // A LOGIF's second TN and a RETURN's address share one word.
    bb = BB{};
    bb.BB_ending_type = BB_LOGIF;
    BB_condval2(&bb) = b;
    EXPECT_EQ(&BB_condval2(&bb), &BB_return_addr(&bb));
    EXPECT_EQ(BB_Ending_Uses_TN(b, &bb), 1);
    bb.BB_ending_type = BB_RETURN;
    EXPECT_EQ(BB_Ending_Uses_TN(b, &bb), 1);
    EXPECT_EQ(BB_Ending_Uses_TN(c, &bb), 0);
    // Exit words that were not filled are null, so a plain comparison would match a null TN; the
    // answer must still be 0.
    EXPECT_EQ(BB_Ending_Uses_TN(nullptr, &bb), 0);
}

TEST(RegTn, BoundToTheRowAndDefinedByASharedPlaceholder) {
    UnitScope unit;
    ND sp_tree = {};
    sp_tree.ND_op = TK_CHAR_LIT;
    TN *sp = Gen_TN(4, 0);
    sp->TN_def = Make_INS(&sp_tree, OP_LOADADDR, nullptr, 4, 0, 0, 0);
    Sp_TN = sp;
    TN *c1 = New_Reg_TN(31);
    TN *c0 = New_Reg_TN(30);
    // Sp_TN has to be set only while the two register TNs are made, as they take their size and
    // tree from it.
    Sp_TN = nullptr;
    EXPECT_EQ(c1->TN_size, sp->TN_size);
    EXPECT_TRUE(c1->TN_flags & TN_PARM);
    EXPECT_FALSE(c1->TN_flags & TN_FLOAT);
    EXPECT_EQ(c1->TN_reg, 31);
    EXPECT_EQ(c0->TN_reg, 30);
    ASSERT_NE(c1->TN_def, nullptr);
    EXPECT_EQ(c1->TN_def->INS_opcode, OP_PLACEHOLDER);
    EXPECT_EQ(c1->TN_def->INS_AST, &sp_tree);
    EXPECT_EQ(c1->TN_def->INS_nopnds, 0);
    // Both TNs point to one placeholder instruction, so a change made through one definition shows
    // in the other. The register is kept in the TN itself, which is why the two TNs must stay
    // distinct.
    EXPECT_EQ(c0->TN_def, c1->TN_def);  // value-numbered
    EXPECT_NE(c0, c1);
}

}  // namespace
