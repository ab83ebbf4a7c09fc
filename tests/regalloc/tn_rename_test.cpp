// Renaming a TN over a stretch of a block and over the whole block with its ending, with and
// without copies of shared instructions; and the guard of parameter registers, which renames
// every use in the block behind a copy at its start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/unit/tn.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/tn_rename.h"
#include "tests/regalloc/util_fixture.h"

namespace {

using Strings = std::vector<std::string>;

struct tn_rename : ::testing::Test {
    utiltest::UtilUnit u;
    BB *bb = nullptr;
    TN *x = nullptr, *y = nullptr, *z = nullptr;
    INSCH *c0 = nullptr, *c1 = nullptr, *c2 = nullptr, *c3 = nullptr;
    void SetUp() override {
        Rename_Copies_INS = 0;
        bb = New_BB();
        x = Gen_TN(4, 0);
        y = Gen_TN(4, 0);
        z = Gen_TN(4, 0);
        // x = y + y; y = x + x; x = x + y; z = x + 1
        c0 = put(x, y, y);
        c1 = put(y, x, x);
        c2 = put(x, x, y);
        c3 = put(z, x, Gen_Literal_TN(1, 4, 0));
        bb->BB_ending_type = BB_LOGIF;
        BB_condval1(bb) = x;
        BB_condval2(bb) = z;
    }
    void TearDown() override { Rename_Copies_INS = 0; }
    INSCH *put(TN *r, TN *a, TN *b) { return Insert_INS(bb, Make_INS(nullptr, OP_IADD, r, 4, 1, 0, 2, a, b), nullptr, 0); }
    std::string n(const TN *tn) { return utiltest::tn_name(tn); }
    Strings text() { return utiltest::describe_cells(bb); }
};

TEST_F(tn_rename, AStretchRenamesTheFirstResultAndTheLastOperandsButNeitherEnd) {
    TN *w = Gen_TN(4, 0);
    EXPECT_EQ(Rename_TN_In_BB(bb, x, w, c0, c2), w);
    std::string X = n(x), Y = n(y), Z = n(z), W = n(w);
    EXPECT_EQ(text(), (Strings{"OP_IADD " + W + " = " + Y + ", " + Y, "OP_IADD " + Y + " = " + W + ", " + W,
                               "OP_IADD " + X + " = " + W + ", " + Y, "OP_IADD " + Z + " = " + X + ", 1"}));
    EXPECT_EQ(BB_condval1(bb), x);  // the ending is untouched with a stretch
}

TEST_F(tn_rename, TheFirstCellsOperandsAndTheLastCellsResultStay) {
    TN *w = Gen_TN(4, 0);
    Rename_TN_In_BB(bb, x, w, c2, c3);
    EXPECT_EQ(text()[2], "OP_IADD " + n(w) + " = " + n(x) + ", " + n(y));
    EXPECT_EQ(text()[3], "OP_IADD " + n(z) + " = " + n(w) + ", 1");
    EXPECT_EQ(text()[1], "OP_IADD " + n(y) + " = " + n(x) + ", " + n(x));
}

TEST_F(tn_rename, WithoutAStretchTheEndingIsRenamedToo) {
    TN *w = Gen_TN(4, 0);
    Rename_TN_In_BB(bb, x, w, nullptr, nullptr);
    for (const std::string &line : text()) EXPECT_EQ(line.find(n(x) + " "), std::string::npos) << line;
    EXPECT_EQ(BB_condval1(bb), w);
    EXPECT_EQ(BB_condval2(bb), z);
    // A return that reads the TN only as its return address.
    bb->BB_ending_type = BB_RETURN;
    BB_return_tn(bb) = y;
    BB_return_tn2(bb) = nullptr;
    BB_return_addr(bb) = z;
    TN *v = Rename_TN_In_BB(bb, z, nullptr, nullptr, nullptr);
    EXPECT_EQ(BB_return_addr(bb), v);
}

TEST_F(tn_rename, ANewTnIsMadeOnFirstNeedAndDefinedByTheResultItReplaces) {
    TN *made = Rename_TN_In_BB(bb, x, nullptr, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->TN_size, x->TN_size);
    EXPECT_EQ(made->TN_def, c0->INSCH_ins);
    EXPECT_EQ(BB_condval1(bb), made);
    // Nothing names the TN: nothing is made.
    TN *absent = Gen_TN(4, 0);
    EXPECT_EQ(Rename_TN_In_BB(bb, absent, nullptr, nullptr, nullptr), nullptr);
    // Made at an operand: no definition; floating-ness follows the old TN.
    TN *f = Gen_TN(8, 1);
    put(z, f, f);
    TN *g = Rename_TN_In_BB(bb, f, nullptr, nullptr, nullptr);
    EXPECT_EQ(g->TN_def, nullptr);
    EXPECT_TRUE(g->TN_flags & TN_FLOAT);
    EXPECT_EQ(g->TN_size, 8);
}

TEST_F(tn_rename, EndingsOfEveryKindNameTheNewTn) {
    TN *w = Gen_TN(4, 0);
    bb->BB_ending_type = BB_RETURN;
    BB_return_tn(bb) = y;
    BB_return_tn2(bb) = x;
    BB_return_addr(bb) = x;
    Rename_TN_In_Ending(x, w, bb);
    EXPECT_EQ(BB_return_tn(bb), y);
    EXPECT_EQ(BB_return_tn2(bb), w);
    EXPECT_EQ(BB_return_addr(bb), w);
    bb->BB_ending_type = BB_VARGOTO;
    BB_vargoto(bb) = y;
    Rename_TN_In_Ending(y, w, bb);
    EXPECT_EQ(BB_vargoto(bb), w);
    bb->BB_ending_type = BB_GOTO;
    BB *target = New_BB();
    BB_goto(bb) = target;
    Rename_TN_In_Ending(y, w, bb);
    EXPECT_EQ(BB_goto(bb), target);
}

TEST_F(tn_rename, CopyOnWriteLeavesSharedInstructionsAlone) {
    INS *shared = c1->INSCH_ins;
    INS *untouched = c3->INSCH_ins;
    Rename_Copies_INS = 1;
    TN *w = Rename_TN_In_BB(bb, y, nullptr, c0, nullptr);
    EXPECT_NE(c1->INSCH_ins, shared);
    EXPECT_EQ(shared->INS_TN, y);
    EXPECT_EQ(c1->INSCH_ins->INS_TN, w);
    EXPECT_EQ(c1->INSCH_ins->INS_opnd[0], x);
    EXPECT_EQ(c3->INSCH_ins, untouched);
    EXPECT_EQ(w->TN_def, c1->INSCH_ins);
}

TEST_F(tn_rename, ParameterRegistersAreCopiedAtTheBlocksStart) {
    // The parameter TNs of the unit: r3 and following, as the reader makes them.
    Parm_Reg_Rows_Reset();
    int32_t first = Current_TN;
    for (int32_t i = 0; i < Parm_TN_Run_Length(); i++) Gen_TN(4, 0);
    Parm_Reg_Table(first);
    TN *r3 = First_Parm_Reg_TN();
    ASSERT_NE(r3, nullptr);
    r3->TN_flags |= TN_PARM;
    ASSERT_TRUE(Is_Parm_Reg_TN(r3));
    INSCH *use = put(z, r3, y);
    Protect_Dedicated_Regs(bb);
    EXPECT_EQ(Rename_Copies_INS, 1);
    const INS *copy = bb->BB_firstINSCH->INSCH_ins;
    ASSERT_EQ(copy->INS_opcode, OP_COPY);
    EXPECT_EQ(copy->INS_opnd[0], r3);
    TN *fresh = copy->INS_TN;
    EXPECT_EQ(fresh->TN_def, copy);
    EXPECT_EQ(use->INSCH_ins->INS_opnd[0], fresh);
    EXPECT_EQ(use->INSCH_ins->INS_opnd[1], y);
    int32_t copies = 0;
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) copies += c->INSCH_ins->INS_opcode == OP_COPY;
    EXPECT_EQ(copies, 1);
    Parm_Reg_Rows_Reset();
}

}  // namespace
