// Block endings: the branch that each layout of a conditional ending makes (a table of cases),
// gotos that fall through directly or along empty forward GOTO chains, variable gotos, the
// return-address copy, the label TNs, the per-unit condition table and the bad conditions.
// The branches are looked at as they are handed to the expansion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand.h"
#include "core/unit/bb.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using irtest::TraceCapture;
using irtest::UnitScope;

std::vector<CGINS *> *Made = nullptr;
CGINS *keep(CGINS *cg) {
    Made->push_back(cg);
    return cg;
}

INS *placeholder() {
    INS *ins = Gen_INS(0);
    ins->INS_opcode = OP_PLACEHOLDER;
    return ins;
}

struct expand_endings : ::testing::Test {
    UnitScope unit{10};
    std::vector<CGINS *> made;
    uint32_t saved_model = Cur_Model_Mask;
    TN *saved_sp = Sp_TN, *saved_rp = Rp_TN;
    int32_t saved_trace = Expand_Trace;
    // b[0] b[1] | b[2] the current block | b[3] its next | b[4] b[5] further on, in chain order
    // and numbered by their index.
    BB *b[6] = {};
    TN *x = nullptr, *y = nullptr;     // general registers
    TN *fx = nullptr, *fy = nullptr;   // floating registers

    void SetUp() override {
        CGINS_Reset();
        Cur_Model_Mask = 0x200;
        Made = &made;
        Ending_Reexpand = keep;
        Cond_Table_Unit_Setup(0);
        BB_Label_TNs = nullptr;
        BB_Label_TN_Count = 0;
        Label_Base = 0;
        Sp_TN = Rp_TN = nullptr;
        Expand_Trace = 0;
        for (int32_t i = 0; i < 6; i++) {
            b[i] = New_BB();
            b[i]->BB_id = b[i]->BB_num = i;
            Insert_INS_In_BB(b[i], placeholder(), 0);
        }
        x = Gen_TN(4, 0);
        y = Gen_TN(4, 0);
        fx = Gen_TN(8, 1);
        fy = Gen_TN(8, 1);
    }
    void TearDown() override {
        Ending_Reexpand = Reexpand_CGINS;
        Made = nullptr;
        Expand_BB = nullptr;
        Cond_Table_Unit_Setup(0);
        Sp_TN = saved_sp;
        Rp_TN = saved_rp;
        Expand_Trace = saved_trace;
        Cur_Model_Mask = saved_model;
        // The classes the endings gave their TNs must not reach the next test's TNs.
        TN_Class_Free();
        CGINS_Reset();
    }

    void logif(BB *bb, TN *a, int32_t cond, TN *c, BB *t, BB *f) {
        bb->BB_ending_type = BB_LOGIF;
        BB_condval1(bb) = a;
        BB_condval2(bb) = c;
        BB_condition(bb) = cond;
        BB_branch(bb, 0) = t;
        BB_branch(bb, 1) = f;
    }
    void go(BB *bb, BB *target, int16_t type = BB_GOTO) {
        bb->BB_ending_type = type;
        BB_goto(bb) = target;
    }
    // The block's ending alone, expanded as CG_expand does it after the block's instructions.
    std::vector<CGINS *> &run(BB *bb, int32_t trace = 0) {
        made.clear();
        CGP_BB_Setup(bb, 1);
        CG_Expand_Setup(bb, 0);
        Expand_Trace = trace;
        set_tn_class(x, D_REG(1));
        set_tn_class(y, D_REG(1));
        set_tn_class(fx, D_REG(3));
        set_tn_class(fy, D_REG(3));
        Expand_BB_Ending();
        return made;
    }
    std::string label(BB *bb) { return "L.." + std::to_string(bb->BB_num + Label_Base); }

    // x, y, fx and fy by name, literals as #value, labels by text, others as TN<number>.
    std::string name(const TN *tn) {
        if (!tn) return "null";
        if (tn == x) return "x";
        if (tn == y) return "y";
        if (tn == fx) return "fx";
        if (tn == fy) return "fy";
        if (TN_Is_Literal(tn) && (tn->TN_flags & TN_HAS_VALUE)) return "#" + std::to_string(tn->TN_litvalue);
        if (TN_Is_Literal(tn)) return tn->TN_litstring;
        return "TN" + std::to_string(tn->TN_number);
    }
    // "OPCODE(operand, ...)".
    std::string text(CGINS *cg) {
        INS *ins = cg->CGINS_ins;
        std::string s = Op_Name(ins->INS_opcode);
        s += "(";
        for (int32_t i = 0; i < ins->INS_nopnds; i++) s += (i ? ", " : "") + name(ins->INS_opnd[i]);
        return s + ")";
    }
    std::string texts() {
        std::string s;
        for (CGINS *cg : made) s += (s.empty() ? "" : "; ") + text(cg);
        return s;
    }
    // The list built for the block, results by name as in text(); a DUMMY result is left out.
    std::string expanded() {
        std::string s;
        for (CGINS *cg = Expand_Head; cg; cg = cg->CGINS_next) {
            TN *res = cg->CGINS_ins->INS_TN;
            s += s.empty() ? "" : "; ";
            if (res && !(res->TN_flags & TN_DUMMY)) s += name(res) + " = ";
            s += text(cg);
        }
        return s;
    }
};

// Operand and target shapes of the case table.
enum Opnd { X, Y, NIL, LIT0, LIT5 };
enum Target { B0, B1, SELF, NEXT, F4, F5, NOWHERE };

struct LogifCase {
    const char *name;
    int32_t cond;
    Opnd a, c;
    Target t, f;
    int32_t clear_float_inverses;
    const char *expect;  // with T and F for the labels of b[.]; "" for no branch
    bool backward;       // BB_moreflag bit 8
};

const LogifCase Logif_Cases[] = {
    {"false target next", 1, X, Y, F4, NEXT, 0, "MAC_BREQ(x, y, L4)", false},
    {"true target next: inverse to the false target", 1, X, Y, NEXT, F4, 0, "MAC_BRNE(x, y, L4)", false},
    {"neither next: two targets", 4, X, Y, F4, F5, 0, "MAC_BRDLT(x, y, L4, L5)", false},
    {"both next: nothing", 3, X, Y, NEXT, NEXT, 0, "", false},
    {"ordered float, inverse kept", 13, X, Y, NEXT, F4, 0, "MAC_BRFLEDD(x, y, L4)", false},
    {"ordered float, inverse cleared: two targets", 13, X, Y, NEXT, F4, 1, "MAC_BDFGTDD(x, y, L3, L4)", false},
    {"float equality keeps its inverse", 29, X, Y, NEXT, F4, 1, "MAC_BRFNEDD(x, y, L4)", false},
    {"== against literal 0", 1, X, LIT0, F4, NEXT, 0, "GEN_BREQ0(x, L4)", false},
    {"u> against literal 0 is !=0", 7, X, LIT0, F4, NEXT, 0, "GEN_BRNE0(x, L4)", false},
    {"< with the literal first becomes >", 4, LIT5, Y, F4, NEXT, 0, "MAC_BRGT(y, #5, L4)", false},
    {"> with literal 0 first becomes <0", 3, LIT0, Y, F4, NEXT, 0, "GEN_BRLT0(y, L4)", false},
    {"u>= against 0: unconditional", 9, X, LIT0, F4, NEXT, 0, "GEN_BRUNC(L4)", false},
    {"u>= against 0, true target next: nothing", 9, X, LIT0, NEXT, F4, 0, "", false},
    {"u< against 0: nothing", 8, X, LIT0, F4, NEXT, 0, "", false},
    {"u< against 0, false target away: to it", 8, X, LIT0, NEXT, F4, 0, "GEN_BRUNC(L4)", false},
    {"backward true target", 3, X, Y, B0, NEXT, 0, "MAC_BRGT(x, y, L0)", true},
    {"backward false target, true next: inverse", 3, X, Y, NEXT, B0, 0, "MAC_BRLE(x, y, L0)", true},
    {"a self loop goes backward", 2, X, Y, SELF, NEXT, 0, "MAC_BRNE(x, y, L2)", true},
    {"forward one-target branch", 2, X, Y, F5, NEXT, 0, "MAC_BRNE(x, y, L5)", false},
    {"backward false, forward true: inverse, backward first", 3, X, Y, F4, B0, 0, "MAC_BRDLE(x, y, L0, L4)",
     false},
    {"both backward, true before false: inverse", 5, X, Y, B0, B1, 0, "MAC_BRDLT(x, y, L1, L0)", false},
    {"both backward, false first: kept", 5, X, Y, B1, B0, 0, "MAC_BRDGE(x, y, L1, L0)", false},
    {"backward false without inverse: kept", 13, X, Y, F4, B0, 1, "MAC_BDFGTDD(x, y, L4, L0)", false},
    {"condition field compare, one operand", 40, X, NIL, F4, NEXT, 0, "MAC_BRCCGT(x, L4)", false},
    {"bit test", 35, X, LIT5, NEXT, F4, 0, "MAC_BRB1(x, #5, L4)", false},
    {"--bne0 has no inverse: two targets", 37, X, NIL, NEXT, F4, 0, "MAC_DECBDCTRNE0(x, L3, L4)", false},
    {"uncond", 56, NIL, NIL, F4, F5, 0, "GEN_BRUNC(L4)", false},
    {"never", 58, NIL, NIL, F4, F5, 0, "GEN_BRUNC(L5)", false},
    {"never, false target next", 58, NIL, NIL, F4, NEXT, 0, "", false},
    {"missing false target", 1, X, Y, F4, NOWHERE, 0, "MAC_BREQ(x, y, L4)", false},
};

}  // namespace

TEST_F(expand_endings, ConditionalLayouts) {
    TN *lit0 = Gen_Literal_TN(0, 4, 0);
    TN *lit5 = Gen_Literal_TN(5, 4, 0);
    TN *opnd[] = {x, y, nullptr, lit0, lit5};
    BB *target[] = {b[0], b[1], b[2], b[3], b[4], b[5], nullptr};
    for (const LogifCase &c : Logif_Cases) {
        SCOPED_TRACE(c.name);
        for (BB *bb : b) bb->BB_flag = bb->BB_moreflag = 0;
        Cond_Table_Unit_Setup(c.clear_float_inverses);
        logif(b[2], opnd[c.a], c.cond, opnd[c.c], target[c.t], target[c.f]);
        run(b[2]);
        // Labels are "L..n"; the table writes them "Ln".
        std::string got = texts();
        for (size_t p; (p = got.find("L..")) != std::string::npos;) got.erase(p + 1, 2);
        EXPECT_EQ(got, c.expect);
        EXPECT_EQ((b[2]->BB_moreflag & BBMF_BACKWARD_BRANCH) != 0, c.backward);
        // Exactly the blocks that a branch names are marked as branch targets.
        for (BB *bb : b) {
            bool named = got.find("L" + std::to_string(bb->BB_num) + ",") != std::string::npos ||
                         got.find("L" + std::to_string(bb->BB_num) + ")") != std::string::npos;
            EXPECT_EQ((bb->BB_flag & BBF_BRANCH_TARGET) != 0, named) << "BB " << bb->BB_num;
        }
        if (made.size() == 1) {
            // A conditional branch compares into a condition of its own; a plain branch has none.
            TN *res = made[0]->CGINS_ins->INS_TN;
            ASSERT_NE(res, nullptr);
            bool plain = made[0]->CGINS_ins->INS_opcode == GEN_BRUNC;
            EXPECT_EQ((res->TN_flags & TN_DUMMY) != 0, plain);
            if (!plain) {
                EXPECT_EQ(res->TN_size, 4);
            }
        }
    }
}

TEST_F(expand_endings, EachConditionalBranchGetsItsOwnCondition) {
    logif(b[2], x, 1, y, b[4], b[3]);
    TN *first = run(b[2]).at(0)->CGINS_ins->INS_TN;
    TN *second = run(b[2]).at(0)->CGINS_ins->INS_TN;
    EXPECT_NE(first, second);
    EXPECT_NE(first->TN_number, second->TN_number);
    EXPECT_FALSE(TN_Is_Literal(first));
}

TEST_F(expand_endings, BadConditions) {
    mdtest::ShowInternalText show;
    // Outside the conditions, and conditions that have no branch opcode.
    for (int32_t cond : {59, 0, -3, 17, 44, 52}) {
        logif(b[2], x, cond, y, b[4], b[3]);
        auto r = mdtest::run_stopping([&] { run(b[2]); });
        EXPECT_NE(r.status, -1) << cond;
        EXPECT_NE(r.err.find("Bad condition " + std::to_string(cond)), std::string::npos) << r.err;
    }
    // A literal first with a condition that has no swapped form keeps its operands and its number.
    logif(b[2], Gen_Literal_TN(3, 4, 0), 59, y, b[4], b[3]);
    auto r = mdtest::run_stopping([&] { run(b[2]); });
    EXPECT_NE(r.err.find("Bad condition 59"), std::string::npos) << r.err;
}

TEST_F(expand_endings, SameTargetNormalising) {
    EXPECT_EQ(Same_Target_BB(nullptr, b[1]), 0);
    EXPECT_EQ(Same_Target_BB(b[1], nullptr), 0);
    EXPECT_EQ(Same_Target_BB(nullptr, nullptr), 0);
    EXPECT_EQ(Same_Target_BB(b[1], b[1]), 1);
    EXPECT_EQ(Same_Target_BB(b[1], b[2]), 0);

    // Blocks that get no ending are skipped along the chain.
    b[1]->BB_flag |= BBF_NO_ENDING;
    b[2]->BB_flag |= BBF_NO_ENDING;
    EXPECT_EQ(Same_Target_BB(b[1], b[3]), 1);
    EXPECT_EQ(Same_Target_BB(b[3], b[2]), 1);
    b[1]->BB_flag = b[2]->BB_flag = 0;
    b[5]->BB_flag |= BBF_NO_ENDING;  // the last block: nothing after it
    EXPECT_EQ(Same_Target_BB(b[5], b[5]), 0);
    b[5]->BB_flag = 0;

    // An empty forward GOTO chain b[1] -> b[3] -> b[5] leads to b[5].
    b[1]->BB_firstINSCH = b[1]->BB_lastINSCH = nullptr;
    b[3]->BB_firstINSCH = b[3]->BB_lastINSCH = nullptr;
    go(b[1], b[3]);
    go(b[3], b[5]);
    EXPECT_EQ(Same_Target_BB(b[1], b[5]), 1);
    EXPECT_EQ(Same_Target_BB(b[5], b[3]), 1);
    EXPECT_EQ(Same_Target_BB(b[1], b[3]), 1);
    // Not followed: backward, an entry block, a block with instructions, another ending.
    go(b[3], b[0]);
    EXPECT_EQ(Same_Target_BB(b[3], b[0]), 0);
    go(b[3], b[3]);
    EXPECT_EQ(Same_Target_BB(b[3], b[4]), 0);
    go(b[3], b[5]);
    b[3]->BB_flag |= BBF_ENTRY;
    EXPECT_EQ(Same_Target_BB(b[1], b[5]), 0);
    EXPECT_EQ(Same_Target_BB(b[1], b[3]), 1);
    b[3]->BB_flag = 0;
    Insert_INS_In_BB(b[3], placeholder(), 0);
    EXPECT_EQ(Same_Target_BB(b[1], b[5]), 0);
    b[3]->BB_firstINSCH = b[3]->BB_lastINSCH = nullptr;
    go(b[3], b[5], BB_DOHEAD);
    EXPECT_EQ(Same_Target_BB(b[1], b[5]), 0);
    go(b[3], nullptr);
    EXPECT_EQ(Same_Target_BB(b[1], b[3]), 1);
}

TEST_F(expand_endings, Gotos) {
    go(b[2], b[3]);
    EXPECT_TRUE(run(b[2]).empty());
    go(b[2], b[4]);
    ASSERT_EQ(run(b[2]).size(), 1u);
    EXPECT_EQ(text(made[0]), "GEN_BRUNC(" + label(b[4]) + ")");
    EXPECT_TRUE(made[0]->CGINS_ins->INS_TN->TN_flags & TN_DUMMY);
    EXPECT_TRUE(b[4]->BB_flag & BBF_BRANCH_TARGET);
    EXPECT_FALSE(b[3]->BB_flag & BBF_BRANCH_TARGET);
    for (int16_t type : {BB_DOHEAD, BB_DOTAIL}) {
        go(b[2], b[0], type);
        EXPECT_EQ(run(b[2]).size(), 1u);
        EXPECT_EQ(texts(), "GEN_BRUNC(" + label(b[0]) + ")");
    }
    // Nowhere; a block that gets no ending; a block not ended; a return without a return address.
    go(b[2], nullptr);
    EXPECT_TRUE(run(b[2]).empty());
    go(b[2], b[5]);
    b[2]->BB_flag |= BBF_NO_ENDING;
    EXPECT_TRUE(run(b[2]).empty());
    b[2]->BB_flag = 0;
    b[2]->BB_ending_type = BB_NOT_ENDED;
    EXPECT_TRUE(run(b[2]).empty());
    b[2]->BB_ending_type = BB_RETURN;
    EXPECT_TRUE(run(b[2]).empty());

    // Through an empty forward GOTO chain to the next block: nothing.
    b[4]->BB_firstINSCH = b[4]->BB_lastINSCH = nullptr;
    go(b[4], b[3]);  // backward: not followed
    go(b[2], b[4]);
    EXPECT_EQ(run(b[2]).size(), 1u);
    b[5]->BB_firstINSCH = b[5]->BB_lastINSCH = nullptr;
    b[3]->BB_firstINSCH = b[3]->BB_lastINSCH = nullptr;
    go(b[3], b[4]);
    go(b[4], b[5]);
    go(b[2], b[5]);
    EXPECT_TRUE(run(b[2]).empty());
    // The same when the true target of a conditional ending is reached that way.
    logif(b[2], x, 1, y, b[5], b[0]);
    run(b[2]);
    EXPECT_EQ(texts(), "MAC_BRNE(x, y, " + label(b[0]) + ")");
}

TEST_F(expand_endings, VariableGotos) {
    TN *sp = Gen_TN(4, 0);
    Sp_TN = sp;
    BB *list[3] = {b[4], nullptr, b[0]};
    b[2]->BB_ending_type = BB_VARGOTO;
    BB_vargoto_cnt(b[2]) = 3;
    BB_vargoto_branches(b[2]) = list;

    // Through the stack pointer: a goto to the first target.
    BB_vargoto(b[2]) = sp;
    run(b[2]);
    EXPECT_EQ(texts(), "GEN_BRUNC(" + label(b[4]) + ")");
    EXPECT_FALSE(b[0]->BB_flag & BBF_BRANCH_TARGET);
    list[0] = b[3];
    EXPECT_TRUE(run(b[2]).empty());
    BB_vargoto_cnt(b[2]) = 0;
    EXPECT_TRUE(run(b[2]).empty());

    // Through a selector: one branch through it, every listed target marked.
    BB_vargoto_cnt(b[2]) = 3;
    BB_vargoto(b[2]) = x;
    b[4]->BB_flag = 0;
    run(b[2]);
    EXPECT_EQ(texts(), "GEN_BRUNC(x)");
    EXPECT_TRUE(b[3]->BB_flag & BBF_BRANCH_TARGET);
    EXPECT_TRUE(b[0]->BB_flag & BBF_BRANCH_TARGET);
    EXPECT_FALSE(b[4]->BB_flag & BBF_BRANCH_TARGET);

    // With no stack pointer in the unit, a selector is never taken for it.
    Sp_TN = nullptr;
    run(b[2]);
    EXPECT_EQ(texts(), "GEN_BRUNC(x)");
    mdtest::ShowInternalText show;
    BB_vargoto(b[2]) = nullptr;
    auto r = mdtest::run_stopping([&] { run(b[2]); });
    EXPECT_NE(r.status, -1);
    EXPECT_NE(r.err.find("VARGOTO without a selector"), std::string::npos) << r.err;
}

TEST_F(expand_endings, ReturnAddressCopy) {
    TraceCapture trace;
    TN *rp = Gen_TN(4, 0);
    b[2]->BB_ending_type = BB_RETURN;
    // No returned value: this unit has no parameter registers to copy one into.
    BB_return_tn(b[2]) = nullptr;
    // No return-address TN in the unit, no return address, or the same TN: no copy.
    BB_return_addr(b[2]) = y;
    run(b[2], 1);
    Rp_TN = rp;
    BB_return_addr(b[2]) = nullptr;
    run(b[2], 1);
    BB_return_addr(b[2]) = rp;
    run(b[2], 1);
    EXPECT_EQ(trace.text(), "");
    EXPECT_EQ(Expand_Head, nullptr);
    BB_return_addr(b[2]) = y;
    run(b[2], 1);
    std::string out = trace.text();
    EXPECT_NE(out.find(" generated return branch:"), std::string::npos) << out;
    EXPECT_NE(out.find("TN" + std::to_string(rp->TN_number) + " :- OP_COPY(TN" + std::to_string(y->TN_number) + ")"),
              std::string::npos)
        << out;
    EXPECT_EQ(expanded(), "TN" + std::to_string(rp->TN_number) + " = MOP_oril(y, #0)");
    EXPECT_EQ(Expand_Head->CGINS_ins->INS_TN, rp);
    // The copy is expanded directly, as an instruction of the block.
    EXPECT_TRUE(made.empty());
    ASSERT_NE(Expand_Head->CGINS_insch, nullptr);
    EXPECT_EQ(Expand_Head->CGINS_insch->INSCH_ins->INS_opcode, OP_COPY);
    // Bound to the link register, as a front end binds it, the return address is moved there.
    rp->TN_flags |= TN_PARM;
    rp->TN_reg = int16_t(find_reg_named("l8"));
    run(b[2], 1);
    EXPECT_EQ(expanded(), "TN" + std::to_string(rp->TN_number) + " = MOP_mtlr(y)");
}

TEST_F(expand_endings, ConditionalTrace) {
    TraceCapture trace;
    logif(b[2], x, 1, y, b[4], b[3]);
    run(b[2], 1);
    std::string out = trace.text();
    std::string head = "<cgex> Expanding conditional branch: tn" + std::to_string(x->TN_number) + " cond:1 tn" +
                       std::to_string(y->TN_number) + " -> " + label(b[4]) + ", NULL\n";
    EXPECT_EQ(out.find(head), 0u) << out;
    EXPECT_NE(out.find(" generate if branch: "), std::string::npos) << out;
    go(b[2], b[5]);
    run(b[2], 1);
    EXPECT_NE(trace.text().find(" generate goto branch: "), std::string::npos);
}

TEST_F(expand_endings, LabelTns) {
    Label_Base = 100;
    TN *l4 = Block_Label_TN(b[4]);
    EXPECT_STREQ(l4->TN_litstring, ("L.." + std::to_string(b[4]->BB_num + 100)).c_str());
    EXPECT_EQ(Block_Label_TN(b[4]), l4);
    // Cached per block number when the unit's table has room; made all the same otherwise.
    TN *table[4] = {};
    BB_Label_TNs = table;
    BB_Label_TN_Count = 4;
    TN *l2 = Block_Label_TN(b[2]);
    EXPECT_EQ(table[b[2]->BB_num], l2);
    EXPECT_EQ(Block_Label_TN(b[2]), l2);
    TN *l5 = Block_Label_TN(b[5]);
    EXPECT_STREQ(l5->TN_litstring, ("L.." + std::to_string(b[5]->BB_num + 100)).c_str());
    BB neg{};
    neg.BB_num = -1;
    EXPECT_STREQ(Block_Label_TN(&neg)->TN_litstring, "L..99");
    BB_Label_TNs = nullptr;
    BB_Label_TN_Count = 0;
}

TEST_F(expand_endings, ConditionTables) {
    EXPECT_EQ(MD_Root.branch_ops, Branch_Op_Table);
    EXPECT_EQ(MD_Root.branch_cond_count, 59);
    for (int32_t c = 0; c < COND_TABLE_ROWS; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Cond_Table[c].cond, c);
        // Swapping twice and inverting twice give the condition back.
        if (int32_t s = Cond_Swapped(c)) {
            EXPECT_EQ(Cond_Swapped(s), c);
        }
        if (int32_t i = Cond_Inverse(c)) {
            EXPECT_EQ(Cond_Inverse(i), c);
            // Branching when c does not hold is branching when its inverse holds.
            EXPECT_EQ(Branch_Op(c, BR_NOT_HOLDS), Branch_Op(i, BR_HOLDS));
        }
    }
    for (int32_t c : {52, 56, 58, 59, -1}) {
        EXPECT_EQ(Cond_Swapped(c), 0);
        EXPECT_EQ(Cond_Inverse(c), 0);
        EXPECT_EQ(Cond_With_Zero(c), 0);
    }
    EXPECT_EQ(Branch_Op(56, BR_HOLDS), GEN_BRUNC);
    EXPECT_EQ(Branch_Op(57, BR_HOLDS), MOP_blr);
    EXPECT_EQ(Branch_Op(59, BR_HOLDS), 0);

    // Cleared per unit: the ordered relations of the four floating groups only.
    Cond_Table_Unit_Setup(1);
    for (int32_t c = 11; c <= 34; c++) {
        bool ordered = (c - 11) % 6 >= 2;
        EXPECT_EQ(Cond_Inverse(c) == 0, ordered) << c;
    }
    EXPECT_EQ(Cond_Inverse(3), 6);
    EXPECT_EQ(Cond_Inverse(40), 43);
    EXPECT_EQ(Cond_Swapped(13), 14);
    Cond_Table_Unit_Setup(0);
    EXPECT_EQ(Cond_Inverse(13), 16);
    EXPECT_EQ(Cond_Inverse(19), 22);
}

// A floating >= or <= branch where the ordered conditions keep no inverse: the compare, a cror
// of greater (less) and equal into the equal bit of a field of its own, and a branch on that
// bit, which an unordered compare leaves clear; with the inverses kept, "not less" ("not
// greater") as before. C and D name the two condition fields in the order they are made.
TEST_F(expand_endings, NanExactOrderedFloatBranches) {
    Ending_Reexpand = Reexpand_CGINS;
    struct {
        const char *name;
        int32_t cond;
        BB *t, *f;
        int32_t clear_float_inverses;
        const char *expect;
    } cases[] = {
        {"dd>=, one target", 33, b[4], b[3], 1,
         "C = MOP_fcmpu(fx, fy); D = MOP_cror_e_ge(C, #2, #1, #2); MOP_bc(D, #12, #2, L..4)"},
        {"ss<=, two targets", 16, b[3], b[4], 1,
         "C = MOP_fcmpu(fx, fy); D = MOP_cror_e_le(C, #2, #0, #2); MOP_bc(D, #12, #2, L..3); MOP_b(L..4)"},
        {"dd>=, inverse kept", 33, b[4], b[3], 0, "C = MOP_fcmpu(fx, fy); MOP_bc(C, #4, #0, L..4)"},
        {"dd<=, inverse kept, true target next", 34, b[3], b[4], 0, "C = MOP_fcmpu(fx, fy); MOP_bc(C, #12, #1, L..4)"},
        {"dd<, unchanged", 32, b[4], b[3], 1, "C = MOP_fcmpu(fx, fy); MOP_bc(C, #12, #0, L..4)"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        Cond_Table_Unit_Setup(c.clear_float_inverses);
        logif(b[2], fx, c.cond, fy, c.t, c.f);
        run(b[2]);
        std::string got = expanded();
        const char *fields[] = {"C", "D"};
        int32_t k = 0;
        for (CGINS *cg = Expand_Head; cg && k < 2; cg = cg->CGINS_next) {
            TN *res = cg->CGINS_ins->INS_TN;
            if (!res || (res->TN_flags & TN_DUMMY)) continue;
            std::string n = name(res);
            for (size_t p; (p = got.find(n + " ")) != std::string::npos || (p = got.find(n + ",")) != std::string::npos ||
                           (p = got.find(n + ")")) != std::string::npos;)
                got.replace(p, n.size(), fields[k]);
            k++;
        }
        EXPECT_EQ(got, c.expect);
    }
    Cond_Table_Unit_Setup(0);
}

// The branches as the expansion leaves them: compare and conditional branch through the ending's
// own condition, the two-target form with its unconditional branch.
TEST_F(expand_endings, MachineBranches) {
    Ending_Reexpand = Reexpand_CGINS;
    TN *lit0 = Gen_Literal_TN(0, 4, 0);
    TN *lit5 = Gen_Literal_TN(5, 4, 0);
    struct {
        const char *name;
        int32_t cond;
        TN *a, *c;
        BB *t, *f;
        int32_t clear_float_inverses;
        const char *expect;  // C is the condition TN the branch made
    } cases[] = {
        {"false target next", 1, x, y, b[4], b[3], 0, "C = MOP_cmp(x, y); MOP_bc(C, #12, #2, L..4)"},
        {"true target next", 1, x, y, b[3], b[4], 0, "C = MOP_cmp(x, y); MOP_bc(C, #4, #2, L..4)"},
        {"two targets", 4, x, y, b[4], b[5], 0, "C = MOP_cmp(x, y); MOP_bc(C, #12, #0, L..4); MOP_b(L..5)"},
        {"== against 0", 1, x, lit0, b[4], b[3], 0, "C = MOP_cmpi(x, #0); MOP_bc(C, #12, #2, L..4)"},
        {"< with the literal first", 4, lit5, y, b[4], b[3], 0, "C = MOP_cmpi(y, #5); MOP_bc(C, #12, #1, L..4)"},
        {"u>= against 0", 9, x, lit0, b[4], b[3], 0, "MOP_b(L..4)"},
        {"u< against 0", 8, x, lit0, b[4], b[3], 0, ""},
        {"backward unsigned", 7, x, y, b[0], b[3], 0, "C = MOP_cmpl(x, y); MOP_bc(C, #12, #1, L..0)"},
        {"ordered float, fltedge 1", 13, fx, fy, b[3], b[4], 1,
         "C = MOP_fcmpu(fx, fy); MOP_bc(C, #12, #1, L..3); MOP_b(L..4)"},
        {"ordered float, inverse kept", 31, fx, fy, b[3], b[4], 0, "C = MOP_fcmpu(fx, fy); MOP_bc(C, #4, #1, L..4)"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        Cond_Table_Unit_Setup(c.clear_float_inverses);
        logif(b[2], c.a, c.cond, c.c, c.t, c.f);
        run(b[2]);
        std::string got = expanded();
        if (Expand_Head && Expand_Head->CGINS_ins->INS_opcode != MOP_b) {
            std::string cond = name(Expand_Head->CGINS_ins->INS_TN);
            for (size_t p; (p = got.find(cond + " ")) != std::string::npos || (p = got.find(cond + ",")) != std::string::npos;)
                got.replace(p, cond.size(), "C");
        }
        EXPECT_EQ(got, c.expect);
    }
}
