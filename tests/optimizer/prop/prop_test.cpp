// Constant and copy propagation on small graphs built in process. The main check is by
// execution: random programs of up to eight blocks over four registers are run by an interpreter
// written here before and after the pass, from the same inputs, and every block's end must see
// the same register values along the same path (a folded instruction, a decided branch, a
// deleted or rewritten copy must never change a value). Hand-made cases check that the passes do
// find what they should.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/run/controls.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/opt_controls.h"
#include "optimizer/prop/const_fold.h"
#include "optimizer/prop/prop.h"
#include "optimizer/region/opt_graph.h"
#include "tests/optimizer/flow_graph.h"

namespace prop_test {

// --- The interpreter -----------------------------------------------------------------------------

using Regs = std::map<const TN *, uint32_t>;

uint32_t value_of(const Regs &r, const TN *t) {
    if (TN_Is_Literal(t)) return uint32_t(t->TN_litvalue);
    auto it = r.find(t);
    return it == r.end() ? 0xDEADBEEFu : it->second;
}

bool run_ins(Regs &r, const INS *ins) {
    auto v = [&](int i) { return value_of(r, ins->INS_opnd[i]); };
    switch (ins->INS_opcode) {
    case OP_ILDLIT: case OP_COPY: r[ins->INS_TN] = v(0); return true;
    case OP_REGCOPY:
        if (ins->INS_nopnds > 1) r[ins->INS_opnd[1]] = v(0);
        r[ins->INS_TN] = v(0);
        return true;
    case OP_IADD: r[ins->INS_TN] = v(0) + v(1); return true;
    case OP_ISUB: r[ins->INS_TN] = v(0) - v(1); return true;
    case OP_IMPY: r[ins->INS_TN] = v(0) * v(1); return true;
    case OP_LSHL: r[ins->INS_TN] = v(1) < 32 ? v(0) << v(1) : 0; return true;
    default: return false;
    }
}

bool holds(int32_t cond, uint32_t a, uint32_t b) {
    switch (cond) {
    case 1: return a == b;
    case 2: return a != b;
    case 3: return int32_t(a) > int32_t(b);
    case 4: return int32_t(a) < int32_t(b);
    case 8: return a < b;
    default: return a <= b;
    }
}

// The path and each block end's registers, for at most `steps` blocks.
std::string run(BB *entry, const std::vector<TN *> &regs, const std::vector<uint32_t> &inputs, int steps = 40) {
    Regs r;
    for (size_t i = 0; i < regs.size(); i++) r[regs[i]] = inputs[i];
    std::string out;
    BB *b = entry;
    for (int s = 0; s < steps && b; s++) {
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next)
            if (!run_ins(r, c->INSCH_ins)) return out + " bad opcode";
        out += "B" + std::to_string(b->BB_id) + ":";
        for (TN *t : regs) out += " " + std::to_string(value_of(r, t));
        out += "\n";
        switch (b->BB_ending_type) {
        case BB_GOTO: b = BB_goto(b); break;
        case BB_LOGIF:
            b = BB_branch(b, holds(int32_t(BB_condition(b)), value_of(r, BB_condval1(b)), value_of(r, BB_condval2(b))) ? 0 : 1);
            break;
        default: return out + "return\n";
        }
    }
    return out;
}

// --- Random programs -----------------------------------------------------------------------------

struct Program {
    std::unique_ptr<fg::Graph> g;
    std::vector<TN *> regs;
};

// n blocks over four registers: literal loads, copies (also chains), additions of a literal or a
// register (0 among the literals, for the identities), shifts; endings GOTO or LOGIF anywhere,
// the last block and some others RETURN.
void make_program(Program &p, std::mt19937 &rng, int32_t n) {
    p.g = std::make_unique<fg::Graph>(n);
    fg::Graph &g = *p.g;
    for (int i = 0; i < 4; i++) {
        p.regs.push_back(fg::Tn());
        fg::Undef(p.regs.back());
    }
    auto reg = [&]() { return p.regs[rng() % 4]; };
    auto lit = [&]() { return fg::Lit(int32_t(rng() % 4)); };
    for (int32_t i = 1; i <= n; i++) {
        BB *b = g[i];
        int32_t count = 1 + int32_t(rng() % 4);
        for (int32_t k = 0; k < count; k++) {
            TN *d = reg();
            switch (rng() % 6) {
            case 0: fg::Ins(b, OP_ILDLIT, d, {lit()}, 0); break;
            case 1: case 2: fg::Ins(b, OP_COPY, d, {reg()}, 0); break;
            case 3: fg::Ins(b, OP_IADD, d, {reg(), lit()}, 0); break;
            case 4: fg::Ins(b, OP_IADD, d, {reg(), reg()}, 0); break;
            default: fg::Ins(b, rng() % 2 ? OP_LSHL : OP_ISUB, d, {reg(), lit()}, 0); break;
            }
        }
        if (i == n) continue;
        switch (rng() % 4) {
        case 0: fg::Goto(b, g[1 + int32_t(rng() % n)]); break;
        case 1: case 2: {
            static const int32_t conds[] = {1, 2, 3, 4, 8, 10};
            TN *y = rng() % 2 ? reg() : lit();
            fg::Logif(b, conds[rng() % 6], reg(), y, g[1 + int32_t(rng() % n)], g[1 + int32_t(rng() % n)]);
            break;
        }
        default: if (rng() % 3 == 0) fg::Return(b); break;
        }
    }
}

struct GraphScope {
    // The zero registers are the unit's own: one left by another test's unit would name a TN
    // this graph's unit may have been given the place of.
    TN *zeros[4] = {Zero_TN, Zero_I8_TN, Zero_R4_TN, Zero_R8_TN};
    explicit GraphScope(int32_t n) {
        Zero_TN = Zero_I8_TN = Zero_R4_TN = Zero_R8_TN = nullptr;
        Opt_Alloc_Stage(1, int32_t((int64_t(BB_Count) + 100) * 5 / 4));
        Opt_No_Exit = 1;
        ok = Build_Opt_Flowgraph(n) == -1;
        DFS_Entries = LIST{};
        List_Init(&DFS_Entries);
        Opt_Build_DFS_Orders(1, 0);
    }
    ~GraphScope() {
        Zero_TN = zeros[0];
        Zero_I8_TN = zeros[1];
        Zero_R4_TN = zeros[2];
        Zero_R8_TN = zeros[3];
        List_Free(&DFS_Entries);
        DFS_Entries = LIST{};
        Opt_Free_Stage(1);
    }
    bool ok = false;
};

struct ControlScope {
    ControlScope() { saved = Control_Table[CTRL_xopt].current; }
    ~ControlScope() { Control_Table[CTRL_xopt].current = saved; }
    decltype(Control_Table[0].current) saved;
};

enum Pass { CONST_LOCAL, CONST_GLOBAL, CONST_SECOND, COPY_LOCAL, COPY_GLOBAL, COPY_EARLY };

void apply(Pass pass, int32_t n) {
    Max_TNcnt = Current_TN + 10;
    GraphScope graph(n);
    ASSERT_TRUE(graph.ok);
    switch (pass) {
    case CONST_LOCAL: Global_Const_Prop(1, 1, 1); break;
    case CONST_GLOBAL: Global_Const_Prop(1, 1, 0); break;
    case CONST_SECOND: Global_Const_Prop(0, 0, 0); break;
    case COPY_LOCAL: Global_Copy_Prop(0, 0, 1); break;
    case COPY_GLOBAL: Global_Copy_Prop(0, 0, 0); break;
    case COPY_EARLY: Global_Copy_Prop(1, 0, 0); break;
    }
}

TEST(PropRandom, SameValuesOnEveryPathAfterEachPass) {
    ControlScope controls;
    int32_t changed_programs = 0;
    for (Pass pass : {CONST_LOCAL, CONST_GLOBAL, CONST_SECOND, COPY_LOCAL, COPY_GLOBAL, COPY_EARLY})
        for (int32_t xopt : {0, 2}) {
            Control_Table[CTRL_xopt].current = xopt;
            for (uint32_t seed = 1; seed <= 150; seed++) {
                std::mt19937 rng(seed * 7919u + uint32_t(pass));
                int32_t n = 2 + int32_t(seed % 7);
                Program p;
                make_program(p, rng, n);
                std::vector<std::vector<uint32_t>> inputs;
                for (int k = 0; k < 4; k++) inputs.push_back({uint32_t(rng() % 5), uint32_t(rng() % 5), uint32_t(rng() % 5), uint32_t(rng())});
                std::vector<std::string> before;
                for (auto &in : inputs) before.push_back(run((*p.g)[1], p.regs, in));
                std::string shape = fg::Dump();
                apply(pass, n);
                if (fg::Dump() != shape) changed_programs++;
                for (size_t k = 0; k < inputs.size(); k++)
                    ASSERT_EQ(run((*p.g)[1], p.regs, inputs[k]), before[k])
                        << "pass " << int(pass) << " xopt " << xopt << " seed " << seed;
            }
        }
    // The programs are made so that the passes have work: some branches are decided.
    EXPECT_GT(changed_programs, 10);
}

// --- Hand-made cases -------------------------------------------------------------------------------

const INS *ins_at(BB *b, int32_t k) {
    INSCH *c = b->BB_firstINSCH;
    for (int32_t i = 0; i < k && c; i++) c = c->INSCH_next;
    return c ? c->INSCH_ins : nullptr;
}

bool is_copy_of_literal(const INS *ins, int32_t value) {
    return ins && ins->INS_opcode == OP_COPY && TN_Is_Literal(ins->INS_opnd[0]) && ins->INS_opnd[0]->TN_litvalue == value;
}

TEST(ConstProp, LiteralThreePlusFourIsACopyOfSeven) {
    fg::Graph g(1);
    TN *a = fg::Tn(), *b = fg::Tn();
    fg::Ildlit(g[1], a, 3);
    fg::Add(g[1], b, a, fg::Lit(4));
    fg::Return(g[1], b);
    apply(CONST_LOCAL, 1);
    EXPECT_TRUE(is_copy_of_literal(ins_at(g[1], 1), 7));
    EXPECT_EQ(b->TN_def, ins_at(g[1], 1));
}

TEST(ConstProp, TwoConstantsAtAJoinAreNotConstant) {
    // 1 -> 2 | 3 -> 4; a = 1 in block 2, a = 2 in block 3: the addition in block 4 stays.
    fg::Graph g(4);
    TN *x = fg::Tn(), *a = fg::Tn(), *b = fg::Tn(), *c = fg::Tn();
    fg::Undef(a);
    fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[3]);
    fg::Ins(g[2], OP_ILDLIT, a, {fg::Lit(1)}, 0);
    fg::Ins(g[3], OP_ILDLIT, a, {fg::Lit(2)}, 0);
    fg::Goto(g[2], g[4]);
    fg::Add(g[4], b, a, fg::Lit(5));
    fg::Ildlit(g[4], c, 9);
    fg::Return(g[4], b);
    apply(CONST_GLOBAL, 4);
    EXPECT_EQ(ins_at(g[4], 0)->INS_opcode, OP_IADD);
}

TEST(ConstProp, SameConstantOnBothSidesFlowsIntoTheJoin) {
    fg::Graph g(4);
    TN *x = fg::Tn(), *a = fg::Tn(), *b = fg::Tn();
    fg::Undef(a);
    fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[3]);
    INS *one = fg::Ins(g[2], OP_ILDLIT, a, {fg::Lit(6)}, 0);
    fg::Goto(g[2], g[4]);
    // The very same instruction in both arms: one CRt.
    fg::Append_Cell(g[3], one);
    fg::Add(g[4], b, a, fg::Lit(1));
    fg::Return(g[4], b);
    apply(CONST_GLOBAL, 4);
    EXPECT_TRUE(is_copy_of_literal(ins_at(g[4], 0), 7));
}

TEST(ConstProp, ABlockAfterTheDummyEntryStartsWithoutConstants) {
    // Block 1 is an entry and also the target of block 2's loop back: nothing is known on entry.
    fg::Graph g(3);
    TN *a = fg::Tn(), *b = fg::Tn(), *x = fg::Tn();
    fg::Undef(a);
    fg::Add(g[1], b, a, fg::Lit(1));
    fg::Ins(g[2], OP_ILDLIT, a, {fg::Lit(4)}, 0);
    fg::Logif(g[2], 1, x, fg::Lit(0), g[1], g[3]);
    apply(CONST_GLOBAL, 3);
    EXPECT_EQ(ins_at(g[1], 0)->INS_opcode, OP_IADD);
}

TEST(ConstProp, ComparingARegisterWithItselfDecidesTheBranch) {
    fg::Graph g(4);
    TN *x = fg::Tn();
    fg::Logif(g[1], 1, x, x, g[2], g[3]);
    fg::Goto(g[2], g[4]);
    fg::Ildlit(g[3], fg::Tn(), 1);
    Max_TNcnt = Current_TN + 10;
    GraphScope graph(4);
    EXPECT_EQ(Global_Const_Prop(1, 1, 0), 1);
    EXPECT_EQ(g[1]->BB_ending_type, BB_GOTO);
    EXPECT_EQ(BB_goto(g[1]), g[2]);
    EXPECT_TRUE(g[3]->BB_flag & BBF_UNREACHABLE);
    EXPECT_FALSE(List_Member(&Succ_BBs.lists[1], 3));
    EXPECT_FALSE(List_Member(&Pred_BBs.lists[3], 1));
}

// A floating register compared with itself: decided only when control fltedge lets NaNs be
// disregarded (above 2); a NaN would make "==" false.
TEST(ConstProp, AFloatComparedWithItselfOnlyAboveFltedgeTwo) {
    auto saved = Control_Table[CTRL_fltedge].current;
    for (int32_t fltedge : {2, 3}) {
        Control_Table[CTRL_fltedge].current = fltedge;
        fg::Graph g(3);
        TN *f = fg::Tn(8, 1);
        fg::Ildlit(g[1], fg::Tn(), 1);
        fg::Logif(g[1], 29 /* dd== */, f, f, g[2], g[3]);
        apply(CONST_LOCAL, 3);
        EXPECT_EQ(g[1]->BB_ending_type, fltedge > 2 ? BB_GOTO : BB_LOGIF) << fltedge;
        if (fltedge > 2) EXPECT_EQ(BB_goto(g[1]), g[2]);
    }
    Control_Table[CTRL_fltedge].current = saved;
}

TEST(ConstProp, AKnownRightSideThatFitsBecomesTheLiteral) {
    fg::Graph g(3);
    TN *x = fg::Tn(), *k = fg::Tn(), *big = fg::Tn();
    fg::Ildlit(g[1], k, 12);
    fg::Logif(g[1], 4, x, k, g[2], g[3]);
    apply(CONST_LOCAL, 3);
    ASSERT_TRUE(TN_Is_Literal(BB_condval2(g[1])));
    EXPECT_EQ(BB_condval2(g[1])->TN_litvalue, 12);
    EXPECT_EQ(g[1]->BB_ending_type, BB_LOGIF);
    // A literal that does not fit the compare's immediate field stays in its register.
    fg::Graph h(3);
    x = fg::Tn();
    fg::Ildlit(h[1], big, 100000);
    fg::Logif(h[1], 4, x, big, h[2], h[3]);
    apply(CONST_LOCAL, 3);
    EXPECT_EQ(BB_condval2(h[1]), big);
}

TEST(ConstProp, AddingZeroToAnUnknownRegisterIsACopyOfIt) {
    fg::Graph g(1);
    TN *x = fg::Tn(), *b = fg::Tn(), *z = fg::Tn();
    fg::Ildlit(g[1], z, 0);
    fg::Add(g[1], b, x, z);
    apply(CONST_LOCAL, 1);
    const INS *ins = ins_at(g[1], 1);
    ASSERT_EQ(ins->INS_opcode, OP_COPY);
    EXPECT_EQ(ins->INS_opnd[0], x);
    EXPECT_EQ(ins->INS_TN, b);
}

TEST(ConstProp, DoublewordsFoldIntoALiteralLoadWhenOneInstructionHoldsThem) {
    fg::Graph g(1);
    TN *n = fg::Tn(), *w = fg::Tn(8), *u = fg::Tn(8), *q = fg::Tn(8);
    fg::Ildlit(g[1], n, 100000);
    fg::Ins(g[1], OP_SEXT48, w, {n});
    fg::Ins(g[1], OP_IMPY, u, {w, w});
    fg::Ins(g[1], OP_IDIV, q, {u, w});
    apply(CONST_LOCAL, 1);
    // 100000 sign-extended is one literal load; the product needs more than a word and stays,
    // but its value is known to the division.
    for (int32_t k : {1, 3}) {
        const INS *ins = ins_at(g[1], k);
        ASSERT_EQ(ins->INS_opcode, OP_ILDLIT) << k;
        EXPECT_EQ(ins->INS_TN->TN_size, 8);
        EXPECT_EQ(ins->INS_opnd[0]->TN_litvalue, 100000);
    }
    EXPECT_EQ(ins_at(g[1], 2)->INS_opcode, OP_IMPY);
}

TEST(ConstProp, FloatingValuesKnownThroughBlocksDecideTests) {
    for (int32_t global : {0, 1}) {
        fg::Graph g(4);
        TN *three = fg::Tn(8, 1), *ten = fg::Tn(8, 1), *q = fg::Tn(8, 1), *c = fg::Tn(8, 1);
        fg::Ins(g[1], OP_FLOATDS, three, {fg::Lit(3)});
        fg::Ins(g[1], OP_FLOATDS, ten, {fg::Lit(10)});
        fg::Ins(g[1], OP_FDIVDDD, q, {three, ten});
        // A constant read from memory and copied: known through the copy.
        TN *load = fg::Tn(8, 1);
        load->TN_flags |= TN_LOAD;
        fg::Ins(g[1], OP_LOADDOUBLE, load, {fg::Lit(0)}, 1, Prop_Val_Node(Prop_Val_F64(0.25)));
        fg::Copy(g[1], c, load);
        // 0.3 > 0.25 (dd>) in the next block, or in the same one for the local pass.
        fg::Logif(g[global ? 2 : 1], 31, q, c, g[3], g[4]);
        apply(global ? CONST_GLOBAL : CONST_LOCAL, 4);
        BB *b = g[global ? 2 : 1];
        ASSERT_EQ(b->BB_ending_type, BB_GOTO) << global;
        EXPECT_EQ(BB_goto(b), g[3]);
        // The quotient needs a constant in memory: the division stays.
        EXPECT_EQ(ins_at(g[1], 2)->INS_opcode, OP_FDIVDDD);
    }
}

TEST(ConstProp, AValueFoundForOneCellOfAnInstructionStaysWithThatCell) {
    for (Pass pass : {CONST_LOCAL, CONST_GLOBAL}) {
        fg::Graph g(4);
        TN *n = fg::Tn(), *in = fg::Tn(), *w = fg::Tn(8), *u = fg::Tn(8), *k = fg::Tn(8);
        fg::Undef(w);
        fg::Ildlit(g[1], n, 100000);
        fg::Ins(g[1], OP_SEXT48, w, {n}, 0);
        INS *square = fg::Ins(g[1], OP_IMPY, u, {w, w}, 0);
        // The same instruction again where w is no longer known.
        fg::Ins(g[2], OP_SEXT48, w, {in}, 0);
        fg::Append_Cell(g[2], square);
        fg::Ins(g[2], OP_ILDLIT, k, {fg::Lit(5)});
        fg::Logif(g[2], 3, u, k, g[3], g[4]);
        apply(pass, 4);
        EXPECT_EQ(g[2]->BB_ending_type, BB_LOGIF) << int(pass);
    }
}

TEST(ConstProp, AKnownWordOperandBecomesTheImmediate) {
    fg::Graph g(2);
    TN *x = fg::Tn(), *c = fg::Tn(), *big = fg::Tn(), *s = fg::Tn(), *t = fg::Tn(), *u = fg::Tn();
    fg::Ildlit(g[1], c, 5);
    fg::Ildlit(g[1], big, 70000);
    fg::Ins(g[2], OP_ISUB, s, {x, c});
    fg::Ins(g[2], OP_BAND, t, {c, x});  // commutative: the operands change places
    fg::Ins(g[2], OP_IADD, u, {x, big});  // beyond the immediate field: stays
    apply(CONST_GLOBAL, 2);
    const INS *sub = ins_at(g[2], 0), *band = ins_at(g[2], 1), *add = ins_at(g[2], 2);
    EXPECT_EQ(sub->INS_opcode, OP_ISUB);
    EXPECT_EQ(sub->INS_opnd[0], x);
    EXPECT_TRUE(TN_Is_Literal(sub->INS_opnd[1]) && sub->INS_opnd[1]->TN_litvalue == 5);
    EXPECT_EQ(band->INS_opnd[0], x);
    EXPECT_TRUE(TN_Is_Literal(band->INS_opnd[1]) && band->INS_opnd[1]->TN_litvalue == 5);
    EXPECT_EQ(add->INS_opnd[1], big);
}

TEST(ConstProp, ShiftsBeyondTheWordAndDivisionByZeroStay) {
    fg::Graph g(1);
    TN *a = fg::Tn(), *b = fg::Tn(), *c = fg::Tn();
    fg::Ildlit(g[1], a, 1);
    fg::Ins(g[1], OP_LSHL, b, {a, fg::Lit(40)});
    fg::Ins(g[1], OP_IDIV, c, {a, fg::Lit(0)});
    apply(CONST_LOCAL, 1);
    EXPECT_EQ(ins_at(g[1], 1)->INS_opcode, OP_LSHL);
    EXPECT_EQ(ins_at(g[1], 2)->INS_opcode, OP_IDIV);
}

// A chain of k blocks, each adding 1 to the previous block's result, needs one global pass per
// block: -Xxopt=0 allows 5 passes, 2 allows 10.
TEST(ConstProp, PassesBoundedByXopt) {
    ControlScope controls;
    for (int32_t xopt : {0, 2}) {
        Control_Table[CTRL_xopt].current = xopt;
        fg::Graph g(8);
        std::vector<TN *> t;
        for (int i = 0; i <= 8; i++) t.push_back(fg::Tn());
        fg::Ildlit(g[1], t[1], 0);
        for (int32_t i = 2; i <= 8; i++) fg::Add(g[i], t[size_t(i)], t[size_t(i) - 1], fg::Lit(1));
        apply(CONST_GLOBAL, 8);
        int32_t folded = 0;
        for (int32_t i = 2; i <= 8; i++) folded += is_copy_of_literal(ins_at(g[i], 0), i - 1) ? 1 : 0;
        EXPECT_EQ(folded, xopt == 0 ? 5 : 7) << "xopt " << xopt;
    }
}

// TNs numbered at the bound and beyond: the tables grow with their contents.
TEST(ConstProp, TablesGrowPastTheBound) {
    fg::Graph g(2);
    TN *a = fg::Tn();
    for (int i = 0; i < 600; i++) fg::Tn();
    TN *b = fg::Tn(), *c = fg::Tn();
    fg::Ildlit(g[1], a, 2);
    fg::Add(g[1], b, a, fg::Lit(3));
    fg::Add(g[2], c, b, fg::Lit(3));
    Opt_Alloc_Stage(1, int32_t((int64_t(BB_Count) + 100) * 5 / 4));
    Opt_No_Exit = 1;
    ASSERT_EQ(Build_Opt_Flowgraph(2), -1);
    DFS_Entries = LIST{};
    List_Init(&DFS_Entries);
    Opt_Build_DFS_Orders(1, 0);
    Max_TNcnt = a->TN_number + 1;
    Global_Const_Prop(1, 1, 0);
    EXPECT_GT(Max_TNcnt, c->TN_number + 1);
    EXPECT_TRUE(is_copy_of_literal(ins_at(g[2], 0), 8));
    List_Free(&DFS_Entries);
    DFS_Entries = LIST{};
    Opt_Free_Stage(1);
}

TEST(CopyProp, UsesOfTheTargetBecomeUsesOfTheSourceUntilItChanges) {
    fg::Graph g(1);
    TN *a = fg::Tn(), *b = fg::Tn(), *c = fg::Tn(), *d = fg::Tn();
    fg::Undef(a);
    fg::Copy(g[1], b, a);
    fg::Add(g[1], c, b, fg::Lit(1));
    fg::Ins(g[1], OP_ILDLIT, a, {fg::Lit(5)}, 0);
    fg::Add(g[1], d, b, fg::Lit(2));
    apply(COPY_LOCAL, 1);
    EXPECT_EQ(ins_at(g[1], 1)->INS_opnd[0], a);
    EXPECT_EQ(ins_at(g[1], 3)->INS_opnd[0], b);
}

TEST(CopyProp, ChainsCollapseAndCopiesBackAreDeleted) {
    fg::Graph g(1);
    TN *a = fg::Tn(), *b = fg::Tn(), *c = fg::Tn();
    fg::Copy(g[1], b, a);
    fg::Copy(g[1], c, b);
    fg::Copy(g[1], a, b);
    apply(COPY_LOCAL, 1);
    ASSERT_EQ(fg::Ins_Count(g[1]), 2);
    EXPECT_EQ(ins_at(g[1], 1)->INS_opnd[0], a);
    EXPECT_EQ(ins_at(g[1], 1)->INS_TN, c);
}

TEST(CopyProp, ATargetReachedByTwoCopiesIsNotReplaced) {
    fg::Graph g(4);
    TN *x = fg::Tn(), *a = fg::Tn(), *a2 = fg::Tn(), *b = fg::Tn(), *c = fg::Tn();
    fg::Undef(b);
    fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[3]);
    fg::Ins(g[2], OP_COPY, b, {a}, 0);
    fg::Goto(g[2], g[4]);
    fg::Ins(g[3], OP_COPY, b, {a2}, 0);
    fg::Add(g[4], c, b, fg::Lit(1));
    apply(COPY_GLOBAL, 4);
    EXPECT_EQ(ins_at(g[4], 0)->INS_opnd[0], b);
    // One copy on both arms does reach.
    fg::Graph h(4);
    x = fg::Tn(), a = fg::Tn(), b = fg::Tn(), c = fg::Tn();
    fg::Undef(b);
    fg::Logif(h[1], 1, x, fg::Lit(0), h[2], h[3]);
    INS *one = fg::Ins(h[2], OP_COPY, b, {a}, 0);
    fg::Goto(h[2], h[4]);
    fg::Append_Cell(h[3], one);
    fg::Add(h[4], c, b, fg::Lit(1));
    apply(COPY_GLOBAL, 4);
    EXPECT_EQ(ins_at(h[4], 0)->INS_opnd[0], a);
}

TEST(CopyProp, SourcesThatAreNeverPropagated) {
    for (uint32_t flag : {TN_PARM, TN_ARG, TN_CALL}) {
        fg::Graph g(1);
        TN *a = fg::Tn(), *b = fg::Tn(), *c = fg::Tn();
        a->TN_flags |= flag;
        fg::Copy(g[1], b, a);
        fg::Add(g[1], c, b, fg::Lit(1));
        apply(COPY_LOCAL, 1);
        EXPECT_EQ(ins_at(g[1], 1)->INS_opnd[0], b) << flag;
    }
}

// 70,000 redefinitions of the source after the copy: a 16-bit counter would come round to the
// recorded value and make the copy look valid again.
TEST(CopyProp, KillCountersDoNotWrap) {
    fg::Graph g(1);
    TN *a = fg::Tn(), *b = fg::Tn(), *c = fg::Tn();
    fg::Undef(a);
    fg::Copy(g[1], b, a);
    INS *redefine = fg::Ins(g[1], OP_ILDLIT, a, {fg::Lit(1)}, 0);
    for (int i = 1; i < 65536; i++) fg::Append_Cell(g[1], redefine);
    fg::Add(g[1], c, b, fg::Lit(1));
    apply(COPY_LOCAL, 1);
    EXPECT_EQ(g[1]->BB_lastINSCH->INSCH_ins->INS_opnd[0], b);
}


// A store of v into the variable whose load is x: the store TN with its XTN naming x.
INS *store(BB *b, TN *v, TN *addr, TN *x, uint32_t flags = 0) {
    TN *s = fg::Tn();
    s->TN_flags |= TN_STORE | flags;
    Gen_XTN(s, x);
    return fg::Ins(b, OP_STORE, s, {v, addr});
}

TEST(CopyProp, AStoreOfTheSameValueAgainIsDeletedUnlessMemoryMayHaveChanged) {
    struct Row {
        const char *name;
        int between;  // 0 nothing, 1 a call, 2 the variable reloaded, 3 the address changed
        bool is_volatile, literal, deleted;
    };
    const Row rows[] = {
        {"nothing between", 0, false, false, true},
        {"a call without alias facts", 1, false, false, false},
        {"the variable reloaded", 2, false, false, false},
        {"the address redefined", 3, false, false, false},
        {"volatile", 0, true, false, false},
        {"a literal", 0, false, true, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        fg::Graph g(1);
        TN *v = fg::Tn(), *p = fg::Tn(), *x = fg::Tn();
        x->TN_flags |= TN_LOAD;
        fg::Undef(p);
        fg::Undef(x);
        TN *value = r.literal ? fg::Lit(5) : v;
        INS *st = store(g[1], value, p, x, r.is_volatile ? TN_VOLATILE : 0);
        if (r.between == 1) fg::Call(g[1]);
        if (r.between == 2) fg::Ins(g[1], OP_LOAD, x, {p}, 0);
        if (r.between == 3) fg::Ins(g[1], OP_IADD, p, {p, fg::Lit(4)}, 0);
        fg::Append_Cell(g[1], st);
        int32_t before = fg::Ins_Count(g[1]);
        apply(COPY_LOCAL, 1);
        EXPECT_EQ(fg::Ins_Count(g[1]), before - (r.deleted ? 1 : 0));
    }
}

// Constant propagation leaves its definition numbers in the copies' spare words: a copy
// propagation after it must give what it gives on a fresh unit.
TEST(CopyProp, AfterConstantPropagationAsOnAFreshUnit) {
    auto build = [](fg::Graph &g) {
        TN *a = fg::Tn(), *b = fg::Tn(), *c = fg::Tn(), *d = fg::Tn();
        fg::Copy(g[1], b, a);
        fg::Copy(g[1], c, b);
        fg::Add(g[1], d, c, fg::Lit(1));
        return std::vector<TN *>{a, b, c, d};
    };
    auto shape = [](fg::Graph &g, const std::vector<TN *> &t) {
        std::string out;
        for (INSCH *c = g[1]->BB_firstINSCH; c; c = c->INSCH_next) {
            out += std::to_string(c->INSCH_ins->INS_opcode);
            for (int32_t i = 0; i < c->INSCH_ins->INS_nopnds; i++)
                for (size_t k = 0; k < t.size(); k++)
                    if (c->INSCH_ins->INS_opnd[i] == t[k]) out += " t" + std::to_string(k);
            out += ";";
        }
        return out;
    };
    std::string fresh, after;
    {
        fg::Graph g(1);
        auto t = build(g);
        apply(COPY_LOCAL, 1);
        fresh = shape(g, t);
    }
    {
        fg::Graph g(1);
        auto t = build(g);
        apply(CONST_LOCAL, 1);
        apply(COPY_LOCAL, 1);
        after = shape(g, t);
    }
    EXPECT_EQ(after, fresh);
    EXPECT_NE(fresh.find(" t0;"), std::string::npos);
}

// y = x++: the load of x read before the store still holds the old value afterwards, so the
// store does not make it a copy of the stored value.
TEST(CopyProp, ALoadReadAfterAStoreKeepsTheLoadedValue) {
    fg::Graph g(1);
    TN *p = fg::Tn(), *x = fg::Tn(), *v = fg::Tn(), *y = fg::Tn();
    x->TN_flags |= TN_LOAD;
    fg::Ins(g[1], OP_LOAD, x, {p});
    fg::Add(g[1], v, x, fg::Lit(1));
    store(g[1], v, p, x);
    fg::Add(g[1], y, x, fg::Lit(0));
    apply(COPY_LOCAL, 1);
    EXPECT_EQ(g[1]->BB_lastINSCH->INSCH_ins->INS_opnd[0], x);
}

}  // namespace prop_test

namespace prop_test {

// --- Completeness against path enumeration ----------------------------------------------------
//
// Over random graphs whose tests never depend on constants (their left side is an input register
// that nothing writes), the reference enumerates the states that paths from the entry bring to
// each block: for every register the instruction that last wrote it on the path. A register is
// constant at an instruction when every path gives it the same writer and that writer makes a
// constant: a numbered literal load (the first writer of its register in block order that is
// not a plain copy), a copy of a literal, or an instruction whose operands are all constant there
// (found again until nothing changes). The pass, run with passes to spare, must fold every
// instruction the reference folds, to the same value.

struct RefIns {
    INS *ins;
    int32_t block;
};

struct Reference {
    std::vector<RefIns> list;                 // every instruction in block order
    std::map<const INS *, int32_t> index;     // its place in list
    std::map<const TN *, int32_t> reg_index;  // the four registers
    std::vector<int32_t> constant;            // by place: 1 when it makes a constant
    std::vector<uint32_t> value;
    // By block: the states paths bring to its entry; a state is the last writer (place, or -1) of
    // each register.
    std::vector<std::set<std::vector<int32_t>>> entry_states;
};

void reference_paths(Reference &r, fg::Graph &g, int32_t n) {
    r.entry_states.assign(size_t(n) + 1, {});
    std::vector<std::pair<int32_t, std::vector<int32_t>>> work{{1, std::vector<int32_t>(4, -1)}};
    while (!work.empty()) {
        auto [b, state] = work.back();
        work.pop_back();
        if (!r.entry_states[size_t(b)].insert(state).second) continue;
        BB *bb = g[b];
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) state[size_t(r.reg_index.at(c->INSCH_ins->INS_TN))] = r.index.at(c->INSCH_ins);
        std::vector<BB *> next;
        if (bb->BB_ending_type == BB_GOTO) next.push_back(BB_goto(bb));
        if (bb->BB_ending_type == BB_LOGIF) next = {BB_branch(bb, 0), BB_branch(bb, 1)};
        for (BB *s : next)
            if (s) work.push_back({s->BB_id, state});
    }
}

// Whether the operand is constant before instruction k of block b on every path, and its value.
bool ref_known(const Reference &r, int32_t b, int32_t k, const TN *t, uint32_t *v) {
    if (TN_Is_Literal(t)) {
        *v = uint32_t(t->TN_litvalue);
        return true;
    }
    auto reg = r.reg_index.find(t);
    if (reg == r.reg_index.end()) return false;
    int32_t writer = -2;
    // Writers earlier in the block come before every path's state.
    int32_t first = int32_t(r.index.size());
    for (size_t p = 0; p < r.list.size(); p++)
        if (r.list[p].block == b) {
            first = int32_t(p);
            break;
        }
    for (int32_t p = first + k - 1; p >= first; p--)
        if (r.list[size_t(p)].ins->INS_TN == t) {
            writer = p;
            break;
        }
    if (writer == -2) {
        if (r.entry_states[size_t(b)].empty()) return false;
        for (const auto &state : r.entry_states[size_t(b)]) {
            int32_t w = state[size_t(reg->second)];
            if (writer != -2 && w != writer) return false;
            writer = w;
        }
    }
    if (writer < 0 || !r.constant[size_t(writer)]) return false;
    *v = r.value[size_t(writer)];
    return true;
}

void reference_constants(Reference &r, int32_t n) {
    size_t count = r.list.size();
    r.constant.assign(count, 0);
    r.value.assign(count, 0);
    // The numbered literal loads and the copies of literals.
    std::set<const TN *> numbered;
    for (size_t p = 0; p < count; p++) {
        INS *ins = r.list[p].ins;
        TN *src = ins->INS_opnd[0];
        if (ins->INS_opcode == OP_COPY) {
            if (TN_Is_Literal(src)) r.constant[p] = 1, r.value[p] = uint32_t(src->TN_litvalue);
            continue;
        }
        bool first = numbered.insert(ins->INS_TN).second;
        if (ins->INS_opcode == OP_ILDLIT && first) r.constant[p] = 1, r.value[p] = uint32_t(src->TN_litvalue);
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t p = 0; p < count; p++) {
            if (r.constant[p] || r.entry_states[size_t(r.list[p].block)].empty()) continue;
            INS *ins = r.list[p].ins;
            int32_t b = r.list[p].block, k = 0;
            for (size_t q = p; q > 0 && r.list[q - 1].block == b; q--) k++;
            uint32_t a = 0, c = 0;
            if (!ref_known(r, b, k, ins->INS_opnd[0], &a)) continue;
            if (ins->INS_nopnds > 1 && !ref_known(r, b, k, ins->INS_opnd[1], &c)) continue;
            uint32_t v;
            switch (ins->INS_opcode) {
            case OP_COPY: v = a; break;
            case OP_IADD: v = a + c; break;
            case OP_ISUB: v = a - c; break;
            case OP_LSHL:
                if (c > 31) continue;
                v = a << c;
                break;
            default: continue;
            }
            r.constant[p] = 1;
            r.value[p] = v;
            changed = true;
        }
    }
    (void)n;
}

std::string operand_text(const TN *t) {
    if (!t) return "-";
    if (TN_Is_Literal(t)) return "#" + std::to_string(t->TN_litvalue);
    return "t" + std::to_string(t->TN_number);
}

// The program with the reference's verdict on each instruction, for a failure's message.
std::string program_text(const std::vector<INSCH *> &cells, const Reference &r) {
    std::string out;
    for (size_t p = 0; p < cells.size(); p++) {
        const INS *was = r.list[p].ins, *now = cells[p]->INSCH_ins;
        out += std::to_string(p) + " B" + std::to_string(r.list[p].block) + ": " + operand_text(was->INS_TN) + " = " +
               std::to_string(was->INS_opcode);
        for (int32_t i = 0; i < was->INS_nopnds; i++) out += " " + operand_text(was->INS_opnd[i]);
        out += "  now " + std::to_string(now->INS_opcode);
        for (int32_t i = 0; i < now->INS_nopnds; i++) out += " " + operand_text(now->INS_opnd[i]);
        if (r.constant[p]) out += "  ref " + std::to_string(r.value[p]);
        out += "\n";
    }
    return out;
}

TEST(PropPaths, ConstantPropagationFindsWhatEveryPathAgreesOn) {
    ControlScope controls;
    Control_Table[CTRL_xopt].current = 10;
    int32_t folds = 0;
    for (uint32_t seed = 1; seed <= 200; seed++) {
        std::mt19937 rng(seed * 104729u);
        int32_t n = 2 + int32_t(seed % 7);
        fg::Graph g(n);
        std::vector<TN *> regs;
        for (int i = 0; i < 4; i++) {
            regs.push_back(fg::Tn());
            fg::Undef(regs.back());
        }
        TN *input = fg::Tn();
        fg::Undef(input);
        auto reg = [&]() { return regs[rng() % 4]; };
        auto lit = [&]() { return fg::Lit(int32_t(rng() % 4)); };
        Reference r;
        for (int i = 0; i < 4; i++) r.reg_index[regs[size_t(i)]] = i;
        for (int32_t i = 1; i <= n; i++) {
            BB *b = g[i];
            int32_t count = 1 + int32_t(rng() % 4);
            for (int32_t k = 0; k < count; k++) {
                TN *d = reg();
                INS *ins;
                switch (rng() % 7) {
                case 0: case 1: ins = fg::Ins(b, OP_ILDLIT, d, {lit()}, 0); break;
                case 2: ins = fg::Ins(b, OP_COPY, d, {rng() % 2 ? lit() : reg()}, 0); break;
                case 3: ins = fg::Ins(b, OP_IADD, d, {reg(), lit()}, 0); break;
                case 4: ins = fg::Ins(b, OP_IADD, d, {reg(), reg()}, 0); break;
                case 5: ins = fg::Ins(b, OP_COPY, d, {reg()}, 0); break;
                default: ins = fg::Ins(b, rng() % 2 ? OP_LSHL : OP_ISUB, d, {reg(), lit()}, 0); break;
                }
                r.index[ins] = int32_t(r.list.size());
                r.list.push_back({ins, i});
            }
            if (i == n) continue;
            switch (rng() % 3) {
            case 0: fg::Goto(b, g[1 + int32_t(rng() % n)]); break;
            case 1: fg::Logif(b, 1 + int32_t(rng() % 10), input, rng() % 2 ? reg() : lit(), g[1 + int32_t(rng() % n)],
                              g[1 + int32_t(rng() % n)]);
                break;
            default: break;
            }
        }
        reference_paths(r, g, n);
        reference_constants(r, n);
        // The cells keep their places; a folded instruction is replaced in its cell.
        std::vector<INSCH *> cells;
        for (int32_t i = 1; i <= n; i++)
            for (INSCH *c = g[i]->BB_firstINSCH; c; c = c->INSCH_next) cells.push_back(c);
        apply(CONST_GLOBAL, n);
        ASSERT_EQ(cells.size(), r.list.size());
        for (size_t p = 0; p < cells.size(); p++) {
            if (!r.constant[p] || r.list[p].ins->INS_opcode == OP_ILDLIT ||
                (r.list[p].ins->INS_opcode == OP_COPY && TN_Is_Literal(r.list[p].ins->INS_opnd[0])))
                continue;
            const INS *now = cells[p]->INSCH_ins;
            ASSERT_TRUE(now->INS_opcode == OP_COPY && TN_Is_Literal(now->INS_opnd[0]))
                << program_text(cells, r) << "seed " << seed << " instruction " << p << " of block " << r.list[p].block << "\n" << fg::Dump();
            EXPECT_EQ(uint32_t(now->INS_opnd[0]->TN_litvalue), r.value[p]) << "seed " << seed << " instruction " << p;
            folds++;
        }
    }
    // The graphs are made so that many constants cross blocks.
    EXPECT_GT(folds, 100);
}

}  // namespace prop_test

namespace prop_test {

// Available copies against path enumeration. Copies go from two source registers, which only
// arithmetic writes, into two target registers, so that no copy's source is itself a copy's
// target. The reference follows every path from the entry with, for each target, the copy that
// last set it while neither it nor its source has been written since; a use of a target is
// replaced by the source when every path brings the same copy there (a target reached by two
// copies, even of one source, keeps its name).
TEST(PropPaths, CopyPropagationFindsTheCopiesEveryPathAgreesOn) {
    ControlScope controls;
    Control_Table[CTRL_xopt].current = 10;
    int32_t replaced = 0;
    for (uint32_t seed = 1; seed <= 200; seed++) {
        std::mt19937 rng(seed * 7907u + 11u);
        int32_t n = 2 + int32_t(seed % 7);
        fg::Graph g(n);
        std::vector<TN *> sources, targets;
        for (int i = 0; i < 2; i++) {
            sources.push_back(fg::Tn());
            targets.push_back(fg::Tn());
            fg::Undef(sources.back());
            fg::Undef(targets.back());
        }
        auto any = [&]() { return rng() % 2 ? sources[rng() % 2] : targets[rng() % 2]; };
        struct Op {
            INS *ins;
            INSCH *cell;
            int32_t block;
        };
        std::vector<Op> ops;
        for (int32_t i = 1; i <= n; i++) {
            BB *b = g[i];
            int32_t count = 1 + int32_t(rng() % 4);
            for (int32_t k = 0; k < count; k++) {
                INS *ins;
                switch (rng() % 6) {
                case 0: case 1: ins = fg::Ins(b, OP_COPY, targets[rng() % 2], {sources[rng() % 2]}, 0); break;
                case 2: ins = fg::Ins(b, OP_COPY, targets[rng() % 2], {fg::Lit(int32_t(rng() % 3))}, 0); break;
                case 3: ins = fg::Ins(b, OP_IADD, sources[rng() % 2], {any(), fg::Lit(1)}, 0); break;
                default: ins = fg::Ins(b, rng() % 2 ? OP_ISUB : OP_IADD, any(), {any(), any()}, 0); break;
                }
                ops.push_back({ins, b->BB_lastINSCH, i});
            }
            if (i == n) continue;
            switch (rng() % 3) {
            case 0: fg::Goto(b, g[1 + int32_t(rng() % n)]); break;
            case 1: fg::Logif(b, 1 + int32_t(rng() % 10), any(), any(), g[1 + int32_t(rng() % n)], g[1 + int32_t(rng() % n)]); break;
            default: break;
            }
        }
        // A state: the copy (place in ops, or -1) available for each target.
        auto target_of = [&](const TN *t) { return t == targets[0] ? 0 : t == targets[1] ? 1 : -1; };
        auto step = [&](std::vector<int32_t> &state, size_t p) {
            INS *ins = ops[p].ins;
            for (int32_t j = 0; j < 2; j++)
                if (state[size_t(j)] >= 0 && ops[size_t(state[size_t(j)])].ins->INS_opnd[0] == ins->INS_TN) state[size_t(j)] = -1;
            int32_t t = target_of(ins->INS_TN);
            if (t < 0) return;
            state[size_t(t)] = ins->INS_opcode == OP_COPY && !TN_Is_Literal(ins->INS_opnd[0]) ? int32_t(p) : -1;
        };
        std::vector<std::set<std::vector<int32_t>>> entry(size_t(n) + 1);
        std::vector<std::pair<int32_t, std::vector<int32_t>>> work{{1, {-1, -1}}};
        while (!work.empty()) {
            auto [b, state] = work.back();
            work.pop_back();
            if (!entry[size_t(b)].insert(state).second) continue;
            for (size_t p = 0; p < ops.size(); p++)
                if (ops[p].block == b) step(state, p);
            BB *bb = g[b];
            std::vector<BB *> next;
            if (bb->BB_ending_type == BB_GOTO) next.push_back(BB_goto(bb));
            if (bb->BB_ending_type == BB_LOGIF) next = {BB_branch(bb, 0), BB_branch(bb, 1)};
            for (BB *s : next)
                if (s) work.push_back({s->BB_id, state});
        }
        // For each arithmetic instruction, the source each target operand must read.
        std::vector<std::vector<TN *>> expected(ops.size());
        for (size_t p = 0; p < ops.size(); p++) {
            INS *ins = ops[p].ins;
            if (ins->INS_opcode == OP_COPY || entry[size_t(ops[p].block)].empty()) continue;
            std::set<int32_t> seen[2];
            for (std::vector<int32_t> state : entry[size_t(ops[p].block)]) {
                for (size_t q = 0; q < p; q++)
                    if (ops[q].block == ops[p].block) step(state, q);
                for (int32_t j = 0; j < 2; j++) seen[j].insert(state[size_t(j)]);
            }
            for (int32_t i = 0; i < ins->INS_nopnds; i++) {
                int32_t t = target_of(ins->INS_opnd[i]);
                TN *want = ins->INS_opnd[i];
                if (t >= 0 && seen[t].size() == 1 && *seen[t].begin() >= 0) want = ops[size_t(*seen[t].begin())].ins->INS_opnd[0];
                expected[p].push_back(want);
            }
        }
        std::string text;
        for (size_t p = 0; p < ops.size(); p++) {
            const INS *was = ops[p].ins;
            text += std::to_string(p) + " B" + std::to_string(ops[p].block) + ": " + operand_text(was->INS_TN) + " = " +
                    std::to_string(was->INS_opcode);
            for (int32_t i = 0; i < was->INS_nopnds; i++) text += " " + operand_text(was->INS_opnd[i]);
            text += "\n";
        }
        apply(COPY_GLOBAL, n);
        for (size_t p = 0; p < ops.size(); p++) {
            if (expected[p].empty()) continue;
            const INS *now = ops[p].cell->INSCH_ins;
            for (size_t i = 0; i < expected[p].size(); i++) {
                EXPECT_EQ(operand_text(now->INS_opnd[i]), operand_text(expected[p][i]))
                    << "seed " << seed << " instruction " << p << " operand " << i << "\n" << text << fg::Dump();
                if (expected[p][i] != ops[p].ins->INS_opnd[i]) replaced++;
            }
        }
    }
    EXPECT_GT(replaced, 100);
}

}  // namespace prop_test
