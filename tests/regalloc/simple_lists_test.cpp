// The simple binder on machine instructions made by hand inside a live unit: strict binding of a
// word combination whose operand arrives in a parameter register (it is given a fresh copy
// first, so that the pair register can be chosen freely), and the pair-halves comparison.
#include <gtest/gtest.h>

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "core/unit/bb.h"
#include "core/ir/ir_unit.h"
#include "core/md/opcode_codes.h"
#include "core/md/parm_regs.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/simple/simple_alloc.h"
#include "tests/regalloc/simple_fixture.h"

namespace {

struct Seen {
    bool combined = false;
    TN *op0 = nullptr, *op1 = nullptr;
    TN *copy_src = nullptr;
    int32_t op0_reg = 0, res_reg = 0, pair = 0;
};
Seen S;

void bind_with_combination() {
    Emit_Unit_Setup();
    Init_Reg_Usage();
    CG_Expand_PU_Setup();
    BB *bb = First_BB;
    CG_expand(bb);
    // The block's copy of five into x; a combination (r3 TN, x) after it, live out in a pair.
    CGINS *def = nullptr;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next)
        if (c->CGINS_ins->INS_TN && c->CGINS_ins->INS_TN->TN_number >= First_Regular_TN && !(c->CGINS_ins->INS_TN->TN_flags & TN_DUMMY))
            def = c;
    ASSERT_NE(def, nullptr);
    TN *x = def->CGINS_ins->INS_TN;
    TN *r3 = Result_Reg_TN(x, 0, 0);
    ASSERT_TRUE(r3 && (r3->TN_flags & TN_PARM));
    TN *pair = Gen_TN(8, 0);
    CGINS *comb = Gen_CGINS(MOP_gprcombine, nullptr, pair, 8, 0, 2, r3, x);
    Insert_CGINS(bb, comb, def, 0);
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (CRDT_Rows[r].CRDT_ncomp == 2 && BV_Bit(&Allocatable_Regs, r) && (CRDT_Rows[r].CRDT_flags & CRF_PRESERVED)) {
            S.pair = r;
            break;
        }
    ASSERT_GT(S.pair, 0);
    Build_GRB(pair, S.pair, bb, 0, 1);
    Simple_Bind_BB(bb);
    S.combined = true;
    S.op0 = comb->CGINS_ins->INS_opnd[0];
    S.op1 = comb->CGINS_ins->INS_opnd[1];
    S.op0_reg = comb->CGINS_opnd_reg[0];
    S.res_reg = comb->CGINS_res_reg;
    // The peephole pass after binding replaces the combination by word copies that keep its
    // index: what comes before it has a smaller one.
    for (CGINS *c = bb->BB_firstCG; c && c != comb && c->CGINS_num < comb->CGINS_num; c = c->CGINS_next)
        if (c->CGINS_ins->INS_TN == S.op0 && c->CGINS_ins->INS_nopnds > 0) S.copy_src = c->CGINS_ins->INS_opnd[0];
    if (S.op0 != r3) {
        EXPECT_EQ(S.copy_src, r3);
    }
    EXPECT_EQ(S.op1, x);
}

TEST(SimpleLists, StrictCombinationOperandInAParameterRegisterIsCopiedFirst) {
    const char *fx = R"(file "t.c"
sym f class=func sclass=defined type=I4
unit f
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  lit five value=5
  tn x
  block B1 entry=f lines=1..1 return=x
    ins x = OP_COPY five line=1
)";
    // Strict binding is the debug mode's (-Xreg=1 -Xg=1), whose blocks the simple binder binds.
    struct Mode {
        const char *flag;
        bool copied;
    };
    for (Mode m : {Mode{"-Xreg=1", true}, Mode{"-Xreg=0", false}}) {
        S = Seen{};
        std::vector<std::string> words{m.flag};
        if (m.copied) words.push_back("-Xg=1");
        SimpleRun run = Run_Simple(fx, words, nullptr, bind_with_combination);
        ASSERT_TRUE(S.combined) << m.flag << run.err << run.out;
        EXPECT_EQ(S.copy_src != nullptr, m.copied) << m.flag;
        EXPECT_EQ(S.res_reg, S.pair) << m.flag;
        EXPECT_GT(S.op0_reg, 0) << m.flag;
    }
}

struct HalvesCase {
    const char *name;
    int32_t op2;
    int32_t lit2;   // literal of the second half's second operand
    bool other_tn;  // the second half reads another TN first
    int32_t want;
};
int32_t Halves_Result = -1;
HalvesCase Halves_Now;

void compare_halves() {
    TN *a = Gen_TN(8, 0), *b = Gen_TN(8, 0), *r = Gen_TN(8, 0);
    CGINS *first = Gen_CGINS(MOP_oril, nullptr, r, 4, 0, 2, a, Gen_Literal_TN(0, 4, 0));
    CGINS *second = Gen_CGINS(Halves_Now.op2, nullptr, r, 4, 0, 2, Halves_Now.other_tn ? b : a,
                              Gen_Literal_TN(Halves_Now.lit2, 4, 0));
    Halves_Result = Pair_Halves_Identical(first, second);
}

TEST(SimpleLists, PairHalvesIdenticalComparesOpcodeOperandsAndLiteralValues) {
    const char *fx = R"(file "t.c"
sym f class=func sclass=defined type=I4
unit f
  tn sp dedicated=Sp_TN
  block B1 entry=f lines=1..1 return=0
)";
    for (HalvesCase c : {HalvesCase{"same", MOP_oril, 0, false, 1}, HalvesCase{"other literal", MOP_oril, 1, false, 0},
                         HalvesCase{"other TN", MOP_oril, 0, true, 0}, HalvesCase{"other opcode", MOP_addi, 0, false, 0}}) {
        Halves_Now = c;
        Halves_Result = -1;
        Run_Simple(fx, {}, nullptr, compare_halves);
        EXPECT_EQ(Halves_Result, c.want) << c.name;
    }
}

}  // namespace
