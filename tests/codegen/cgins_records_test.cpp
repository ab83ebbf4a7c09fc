// Machine instruction records and dependence cells: the duplicate rule of edges, bridging
// removal against a hand-made graph, list insertion, the constructors, renaming copies of
// TNs, the graph dumps, the pools' failures and their reset with the unit, and the reuse of a
// dropped graph's cells and of given-back records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_counts.h"
#include "core/unit/bb.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using irtest::TraceCapture;
using irtest::UnitScope;

struct cgins_records : ::testing::Test {
    UnitScope unit{10};
    uint32_t saved_model = Cur_Model_Mask;
    void SetUp() override {
        CGINS_Reset();
        Cur_Model_Mask = 0x200;
    }
    void TearDown() override {
        Cur_Model_Mask = saved_model;
        CGINS_Reset();
    }
    // An instruction with the given opcode and number, not linked anywhere.
    CGINS *insn(int32_t opcode, uint32_t num) {
        CGINS *c = Gen_CGINS(opcode, nullptr, nullptr, 4, 0, 0);
        c->CGINS_num = num;
        return c;
    }
};

using Edge = std::tuple<const CGINS *, const CGINS *, int, int>;  // from, to, kind, delay

// Every edge seen from both lists of the given instructions; the two views must agree.
std::set<Edge> edges_of(std::initializer_list<CGINS *> cgs) {
    std::set<Edge> by_succ, by_pred;
    for (CGINS *c : cgs) {
        for (DEPLST *d = c->CGINS_succs; d; d = d->DEPLST_next_succ) {
            EXPECT_EQ(d->DEPLST_from, c);
            by_succ.insert({d->DEPLST_from, d->DEPLST_to, d->DEPLST_kind, d->DEPLST_delay});
        }
        for (DEPLST *d = c->CGINS_preds; d; d = d->DEPLST_next_pred) {
            EXPECT_EQ(d->DEPLST_to, c);
            by_pred.insert({d->DEPLST_from, d->DEPLST_to, d->DEPLST_kind, d->DEPLST_delay});
        }
    }
    EXPECT_EQ(by_succ, by_pred);
    return by_succ;
}

}  // namespace

TEST_F(cgins_records, DuplicateEdgeKeepsTheFirstDelayAndKindsDiffer) {
    CGINS *a = insn(MOP_a, 0), *b = insn(MOP_a, 1);
    DEPLST *first = Add_DEPLST(DEP_REG_IN, 3, a, b);
    EXPECT_EQ(Add_DEPLST(DEP_REG_IN, 7, a, b), first);
    EXPECT_EQ(first->DEPLST_delay, 3);
    EXPECT_EQ(first->DEPLST_mark, 0);
    DEPLST *other = Add_DEPLST(DEP_MEM_IN, 1, a, b);
    EXPECT_NE(other, first);
    EXPECT_EQ(edges_of({a, b}), (std::set<Edge>{{a, b, DEP_REG_IN, 3}, {a, b, DEP_MEM_IN, 1}}));
    EXPECT_TRUE(Has_Succs(a));
    EXPECT_FALSE(Has_Preds(a));
    EXPECT_FALSE(Has_Other_Succ(a, b));
    CGINS *c = insn(MOP_a, 2);
    Add_DEPLST(DEP_MISC, 0, a, c);
    EXPECT_TRUE(Has_Other_Succ(a, b));
}

TEST_F(cgins_records, DuplicateSearchSideFollowsTheSource) {
    // The search runs over the target's predecessors for a block start or a call and over the
    // source's successors otherwise; hiding the cell from one list shows which one was read.
    struct Case {
        int32_t source_op;
        bool found;
    };
    for (Case k : {Case{OP_NOOP_START, true}, Case{MOP_bl, true}, Case{MOP_a, false}}) {
        CGINS *from = insn(k.source_op, 0), *to = insn(MOP_a, 1);
        DEPLST *cell = Add_DEPLST(DEP_PO_CALL, 2, from, to);
        from->CGINS_succs = nullptr;
        EXPECT_EQ(Add_DEPLST(DEP_PO_CALL, 5, from, to) == cell, k.found) << Op_Name(k.source_op);
    }
}

TEST_F(cgins_records, EdgeRequestTrace) {
    CGINS *a = insn(MOP_a, 4), *b = insn(MOP_a, 9);
    TraceCapture t;
    Dep_Add_Trace = 1;
    Add_DEPLST(DEP_REG_ANT, 0, a, b);
    Add_DEPLST(DEP_REG_ANT, 0, a, b);
    EXPECT_EQ(t.text(), "Request to add dependency: 4 -> 9d: added.\n"
                        "Request to add dependency: 4 -> 9d: not added.\n");
}

TEST_F(cgins_records, BridgingRemovalAgainstAHandMadeGraph) {
    CGINS *a = insn(MOP_a, 0), *b = insn(MOP_a, 1), *x = insn(MOP_a, 2), *c = insn(MOP_a, 3),
          *d = insn(MOP_a, 4);
    BB bb{};
    for (CGINS *i : {a, b, x, c, d}) Insert_CGINS(&bb, i, nullptr, 0);
    Add_DEPLST(DEP_REG_IN, 1, a, x);
    Add_DEPLST(DEP_MEM_IN, 2, b, x);
    Add_DEPLST(DEP_REG_ANT, 3, x, c);
    Add_DEPLST(DEP_MISC, 4, x, d);
    Remove_CGINS(&bb, x, 1);
    // The predecessor edges copied to each successor, then each successor's edge from each
    // predecessor's source.
    std::set<Edge> want{
        {a, c, DEP_REG_IN, 1}, {b, c, DEP_MEM_IN, 2}, {a, d, DEP_REG_IN, 1}, {b, d, DEP_MEM_IN, 2},
        {a, c, DEP_REG_ANT, 3}, {b, c, DEP_REG_ANT, 3}, {a, d, DEP_MISC, 4}, {b, d, DEP_MISC, 4},
    };
    EXPECT_EQ(edges_of({a, b, c, d}), want);
    EXPECT_EQ(x->CGINS_next, nullptr);
    EXPECT_EQ(x->CGINS_prev, nullptr);
    EXPECT_EQ(b->CGINS_next, c);
    EXPECT_EQ(c->CGINS_prev, b);
}

TEST_F(cgins_records, BridgingWithOneSideOnlyOnlyUnlinks) {
    for (bool preds_only : {true, false}) {
        CGINS *a = insn(MOP_a, 0), *x = insn(MOP_a, 1), *c = insn(MOP_a, 2);
        BB bb{};
        for (CGINS *i : {a, x, c}) Insert_CGINS(&bb, i, nullptr, 0);
        if (preds_only)
            Add_DEPLST(DEP_REG_IN, 1, a, x);
        else
            Add_DEPLST(DEP_REG_IN, 1, x, c);
        Add_DEPLST(DEP_MISC, 0, a, c);
        Remove_CGINS(&bb, x, 1);
        EXPECT_EQ(edges_of({a, c}), (std::set<Edge>{{a, c, DEP_MISC, 0}})) << preds_only;
    }
    // Without the bridge flag the edges stay.
    CGINS *a = insn(MOP_a, 0), *x = insn(MOP_a, 1);
    BB bb{};
    Insert_CGINS(&bb, a, nullptr, 0);
    Insert_CGINS(&bb, x, nullptr, 0);
    Add_DEPLST(DEP_REG_IN, 0, a, x);
    Remove_CGINS(&bb, x, 0);
    EXPECT_EQ(bb.BB_firstCG, a);
    EXPECT_EQ(bb.BB_lastCG, a);
    EXPECT_TRUE(Has_Succs(a));
}

// Bridges put off and made later in the order of the removals leave the graph eager ones leave,
// down to the order of each list: the second removal bridges edges the first one made.
TEST_F(cgins_records, DeferredBridgesSettleToTheEagerGraph) {
    // Each instruction's successor list then predecessor list, by number, kind and delay.
    using Lists = std::vector<std::vector<std::tuple<int, int, int>>>;
    auto run = [&](bool defer, bool drop) {
        CGINS *i[6];
        BB bb{};
        for (uint32_t k = 0; k < 6; k++) Insert_CGINS(&bb, i[k] = insn(k == 0 ? OP_NOOP_START : MOP_a, k), nullptr, 0);
        Add_DEPLST(DEP_REG_IN, 1, i[0], i[2]);
        Add_DEPLST(DEP_MEM_IN, 2, i[1], i[2]);
        Add_DEPLST(DEP_REG_ANT, 3, i[2], i[3]);
        Add_DEPLST(DEP_MISC, 4, i[2], i[4]);
        Add_DEPLST(DEP_REG_OUT, 5, i[3], i[5]);
        Add_DEPLST(DEP_MISC, 0, i[1], i[4]);
        if (defer) Defer_Edge_Bridges();
        Remove_CGINS(&bb, i[2], 1);
        Remove_CGINS(&bb, i[3], 1);
        if (defer) {
            // Nothing bridged yet: the neighbours still name what went.
            EXPECT_EQ(i[0]->CGINS_succs->DEPLST_to, i[2]);
            EXPECT_EQ(i[5]->CGINS_preds->DEPLST_from, i[3]);
            if (drop) {
                Drop_Dep_Graph(&bb);
                EXPECT_EQ(i[0]->CGINS_succs, nullptr);
            }
            Settle_Edge_Bridges();
        }
        Lists out;
        for (CGINS *c : {i[0], i[1], i[4], i[5]}) {
            out.emplace_back();
            for (DEPLST *d = c->CGINS_succs; d; d = d->DEPLST_next_succ)
                out.back().emplace_back(int(d->DEPLST_to->CGINS_num), int(d->DEPLST_kind), int(d->DEPLST_delay));
            out.emplace_back();
            for (DEPLST *d = c->CGINS_preds; d; d = d->DEPLST_next_pred)
                out.back().emplace_back(int(d->DEPLST_from->CGINS_num), int(d->DEPLST_kind), int(d->DEPLST_delay));
        }
        return out;
    };
    Lists eager = run(false, false);
    EXPECT_FALSE(eager[0].empty()) << "the block start gets the bridged edges";
    EXPECT_EQ(run(true, false), eager);
    // A dropped graph forgets the queue; a removal after it bridges at once again.
    Lists dropped = run(true, true);
    EXPECT_TRUE(dropped[0].empty());
    EXPECT_EQ(run(false, false), eager);
}

TEST_F(cgins_records, InsertAtBothEndsAndAroundAnchors) {
    BB bb{};
    CGINS *m = insn(MOP_a, 0);
    Insert_CGINS(&bb, m, nullptr, 1);
    EXPECT_EQ(bb.BB_firstCG, m);
    EXPECT_EQ(bb.BB_lastCG, m);
    CGINS *head = insn(MOP_a, 1), *tail = insn(MOP_a, 2), *before_m = insn(MOP_a, 3), *after_m = insn(MOP_a, 4);
    Insert_CGINS(&bb, head, nullptr, 1);
    Insert_CGINS(&bb, tail, nullptr, 0);
    Insert_CGINS(&bb, before_m, m, 1);
    Insert_CGINS(&bb, after_m, m, 0);
    std::string order, back;
    for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) order += char('0' + c->CGINS_num);
    for (CGINS *c = bb.BB_lastCG; c; c = c->CGINS_prev) back += char('0' + c->CGINS_num);
    EXPECT_EQ(order, "13042");
    EXPECT_EQ(back, "24031");
    Remove_CGINS(&bb, head, 0);
    Remove_CGINS(&bb, tail, 0);
    EXPECT_EQ(bb.BB_firstCG, before_m);
    EXPECT_EQ(bb.BB_lastCG, after_m);
    EXPECT_EQ(before_m->CGINS_prev, nullptr);
    EXPECT_EQ(after_m->CGINS_next, nullptr);
}

TEST_F(cgins_records, ConstructorsAndOperandWords) {
    EXPECT_EQ(CGINS_Bytes(0), CGINS_Bytes(1));
    EXPECT_GT(CGINS_Bytes(4), CGINS_Bytes(1));
    EXPECT_EQ(Gen_CGINS(MOP_a, nullptr, nullptr, 4, 0, 5, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(Gen_CGINS(MOP_a, nullptr, nullptr, 4, 0, -1), nullptr);
    CGINS *z = Gen_CGINS(MOP_label, nullptr, nullptr, 4, 0, 0);
    ASSERT_NE(z, nullptr);
    z->CGINS_opnd_lr[0] = z;  // the one operand word exists even for n = 0
    EXPECT_EQ(z->CGINS_nres, 1);

    TN *base = Gen_TN(4, 0), *fl = Gen_TN(8, 1);
    CGINS *ld = Gen_CGINS(MOP_l, nullptr, nullptr, 4, 1, 2, base, Gen_Literal_TN(16, 4, 0));
    TN *r = ld->CGINS_ins->INS_TN;
    EXPECT_EQ(r->TN_flags & (TN_LOAD | TN_DUMMY | TN_STORE), uint32_t(TN_LOAD | TN_DUMMY));
    EXPECT_EQ(r->TN_def, ld->CGINS_ins);
    EXPECT_EQ(r->TN_size, 4);
    CGINS *cp = Gen_CGINS(OP_COPY, nullptr, nullptr, 8, 0, 1, fl);
    EXPECT_TRUE(cp->CGINS_ins->INS_TN->TN_flags & TN_FLOAT);
    EXPECT_FALSE(cp->CGINS_ins->INS_TN->TN_flags & TN_DUMMY);
    // A given result keeps its defining instruction.
    CGINS *again = Gen_CGINS(MOP_a, nullptr, r, 4, 0, 2, base, base);
    EXPECT_EQ(again->CGINS_ins->INS_TN, r);
    EXPECT_EQ(r->TN_def, ld->CGINS_ins);

    // Copies own their instruction; replacing touches every equal operand of the copy only.
    INS *ir = Make_INS(nullptr, MOP_a, r, 4, 1, 0, 2, base, base);
    INSCH *cell = gen_insch(ir, 12, 0);
    TN *fresh = Gen_TN(4, 0);
    CGINS *rep = Gen_CGINS_Replacing(cell, base, fresh);
    EXPECT_EQ(rep->CGINS_insch, cell);
    EXPECT_NE(rep->CGINS_ins, ir);
    EXPECT_EQ(rep->CGINS_ins->INS_opnd[0], fresh);
    EXPECT_EQ(rep->CGINS_ins->INS_opnd[1], fresh);
    EXPECT_EQ(ir->INS_opnd[0], base);
    CGINS *rep2 = Gen_CGINS_Replacing(rep, fresh, base);
    EXPECT_EQ(rep2->CGINS_ins->INS_opnd[1], base);
    EXPECT_EQ(rep2->CGINS_insch, cell);
    rep->CGINS_flags = CGF_PAIR_FIRST;
    rep->CGINS_opnd_reg[1] = 3;
    CGINS *dup = Dup_CGINS(rep);
    EXPECT_NE(dup->CGINS_ins, rep->CGINS_ins);
    EXPECT_EQ(dup->CGINS_flags, uint32_t(CGF_PAIR_FIRST));
    EXPECT_EQ(dup->CGINS_opnd_reg[1], 3);
    EXPECT_EQ(dup->CGINS_insch, cell);
    Replace_Opnd_TN(dup, fresh, base);
    EXPECT_EQ(dup->CGINS_ins->INS_opnd[0], base);
    EXPECT_EQ(rep->CGINS_ins->INS_opnd[0], fresh);
}

TEST_F(cgins_records, RenameCopiesOfTns) {
    TN *parm = Gen_TN(4, 0);
    parm->TN_flags |= TN_PARM | TN_INVARIANT;
    parm->TN_reg = 5;
    TN *c = Dup_TN_For_Rename(parm);
    EXPECT_NE(c->TN_number, parm->TN_number);
    EXPECT_EQ(c->TN_flags, uint32_t((parm->TN_flags & ~uint32_t(TN_PARM))));
    EXPECT_EQ(c->TN_reg, 0);

    TN *load = Gen_TN(8, 1);
    load->TN_flags |= TN_LOAD;
    TN *lc = Dup_TN_For_Rename(load);
    ASSERT_TRUE(load->TN_flags & TN_HAS_XTN);
    EXPECT_EQ(load->TN_xtn->XTN_match, load);
    EXPECT_TRUE(lc->TN_flags & TN_HAS_XTN);
    EXPECT_TRUE(lc->TN_flags & TN_FLOAT);
    EXPECT_EQ(lc->TN_size, 8);
    EXPECT_EQ(lc->TN_xtn, load->TN_xtn);
    // A match already there is kept.
    TN *other = Gen_TN(4, 0);
    TN *load2 = Gen_TN(4, 0);
    load2->TN_flags |= TN_LOAD;
    Gen_XTN(load2, other);
    Dup_TN_For_Rename(load2);
    EXPECT_EQ(load2->TN_xtn->XTN_match, other);
}

TEST_F(cgins_records, DependenceGraphDumps) {
    BB bb{};
    bb.BB_num = 7;
    TN *t3 = Gen_TN(4, 0), *t4 = Gen_TN(4, 0);
    CGINS *s = Gen_CGINS(OP_NOOP_START, nullptr, nullptr, 4, 1, 0);
    CGINS *a = Gen_CGINS(MOP_a, nullptr, nullptr, 4, 0, 2, t3, t4);
    s->CGINS_num = 0;
    a->CGINS_num = 1;
    a->CGINS_lstart = 6;
    Insert_CGINS(&bb, s, nullptr, 0);
    Insert_CGINS(&bb, a, nullptr, 0);
    Add_DEPLST(DEP_REG_IN, 2, s, a);
    Add_DEPLST(40, 0, s, a);
    const std::string eq(64, '='), dash(64, '-');
    const std::string start_text = "OP_NOOP_START\t--> $TN12";  // its row's format: the name alone
    const std::string body =
        "<cgdd> 0: Predecessors: >>>\t" + start_text + "\t<<<\n"
        "<cgdd> 0: Successors:   ...\t" + start_text + "\t...\n"
        "<cgdd>\tkind40\td:0\t 1: addc\tTN13,TN10,TN11\n"
        "<cgdd>\tREG-IN\td:2\t 1: addc\tTN13,TN10,TN11\n";
    const std::string body2 =
        "<cgdd> 1: Predecessors: >>>\taddc\tTN13,TN10,TN11\t<<<\n"
        "<cgdd>\tkind40\td:0\t 0: " + start_text + "\n"
        "<cgdd>\tREG-IN\td:2\t 0: " + start_text + "\n"
        "<cgdd> 1: Successors:   ...\taddc\tTN13,TN10,TN11\t...\n";
    {
        TraceCapture t;
        Print_Dep_Graph(&bb);
        EXPECT_EQ(t.text(), "\n" + eq + "\nBB:7 -- Dependency Graph\n" + eq + "\n" + body + body2 + eq + "\n");
    }
    {
        TraceCapture t;
        Print_Dep_Graph_Lstart(&bb);
        EXPECT_EQ(t.text(), "\n" + dash + "\nBB:7 -- Dependency Graph\n" + dash + "\n" + body +
                                "<cgsch> 0: lstart=0\n" + body2 + "<cgsch> 1: lstart=6\n" + dash + "\n");
    }
}

TEST_F(cgins_records, PoolFailuresAreFatal) {
    mdtest::ShowInternalText show;
    CG_Pool_Block_Alloc = [](size_t) -> void * { return nullptr; };
    auto r1 = mdtest::run_stopping([] { CGINS_Alloc(1); });
    EXPECT_NE(r1.status, -1);
    EXPECT_NE(r1.err.find("Out of space in CGINS_Alloc"), std::string::npos) << r1.err;
    CG_Pool_Block_Alloc = malloc;
    CGINS *a = insn(MOP_a, 0), *b = insn(MOP_a, 1);
    CG_Pool_Block_Alloc = [](size_t) -> void * { return nullptr; };
    auto r2 = mdtest::run_stopping([a, b] { Add_DEPLST(DEP_MISC, 0, a, b); });
    EXPECT_NE(r2.status, -1);
    EXPECT_NE(r2.err.find("Out of space in Add_DEPLST"), std::string::npos) << r2.err;
    CG_Pool_Block_Alloc = malloc;
}

namespace {
int Blocks_Taken = 0;
void *counting_alloc(size_t n) {
    Blocks_Taken++;
    return malloc(n);
}
}  // namespace

TEST_F(cgins_records, UnitReleaseStartsFreshBlocks) {
    CG_Pool_Block_Alloc = counting_alloc;
    Blocks_Taken = 0;
    CGINS *a = CGINS_Alloc(1), *b = CGINS_Alloc(1);
    Add_DEPLST(DEP_MISC, 0, a, b);
    Add_DEPLST(DEP_REG_IN, 0, a, b);
    EXPECT_EQ(Blocks_Taken, 2);  // one block per pool
    // A record larger than a block gets a block of its own size.
    CGINS *big = CGINS_Alloc(4000);
    big->CGINS_opnd_lr[3999] = big;
    EXPECT_EQ(Blocks_Taken, 3);
    pu_release();
    CGINS *c = CGINS_Alloc(2);
    c->CGINS_opnd_lr[1] = c;
    Add_DEPLST(DEP_MISC, 0, c, CGINS_Alloc(0));
    EXPECT_EQ(Blocks_Taken, 5);
    CG_Pool_Block_Alloc = malloc;
}

// A dropped graph's cells and a given-back record are room for the next ones: the graph of the
// next block takes no new block while it is no larger, and the reused room starts zeroed.
TEST_F(cgins_records, DroppedGraphsAndGivenBackRecordsReuseTheirRoom) {
    CG_Pool_Block_Alloc = counting_alloc;
    Blocks_Taken = 0;
    BB bb{};
    CGINS *a = insn(MOP_a, 0), *b = insn(MOP_a, 1);
    Insert_CGINS(&bb, a, nullptr, 0);
    Insert_CGINS(&bb, b, nullptr, 0);
    const int32_t cells_per_block = int32_t(MEM_CHUNK_SIZE / sizeof(DEPLST));
    for (int32_t i = 0; i < 2 * cells_per_block + 1; i++) Push_DEPLST(DEP_MISC, i, a, b);
    EXPECT_EQ(Blocks_Taken, 4);  // one record block, three cell blocks
    Drop_Dep_Graph(&bb);
    EXPECT_EQ(a->CGINS_succs, nullptr);
    EXPECT_EQ(b->CGINS_preds, nullptr);
    for (int32_t i = 0; i < 3 * cells_per_block; i++) Push_DEPLST(DEP_REG_IN, 7, b, a);
    EXPECT_EQ(Blocks_Taken, 4);
    int32_t seen = 0;
    for (DEPLST *d = a->CGINS_preds; d; d = d->DEPLST_next_pred, seen++)
        ASSERT_TRUE(d->DEPLST_from == b && d->DEPLST_kind == DEP_REG_IN && d->DEPLST_delay == 7 && !d->DEPLST_mark);
    EXPECT_EQ(seen, 3 * cells_per_block);
    EXPECT_EQ(b->CGINS_preds, nullptr);  // no cell of the dropped graph is left on a list
    Push_DEPLST(DEP_MISC, 0, a, b);
    EXPECT_EQ(Blocks_Taken, 5);

    CGINS *r = Gen_CGINS(MOP_a, nullptr, nullptr, 4, 0, 2, a->CGINS_ins->INS_TN, b->CGINS_ins->INS_TN);
    INS *ins = r->CGINS_ins;
    r->CGINS_flags = 0xFF;
    r->CGINS_opnd_lr[1] = r;
    Recycle_CGINS(r);
    CGINS *three = CGINS_Alloc(3);
    EXPECT_NE(three, r);  // rows by operand count
    CGINS *again = CGINS_Alloc(2);
    EXPECT_EQ(again, r);
    EXPECT_EQ(again->CGINS_flags, 0u);
    EXPECT_EQ(again->CGINS_opnd_lr[1], nullptr);
    INS *made = Gen_INS(2);
    EXPECT_EQ(made, ins);
    EXPECT_EQ(made->INS_nopnds, 2);
    EXPECT_EQ(made->INS_opnd[0], nullptr);
    EXPECT_EQ(made->INS_TN, nullptr);
    // The unit's end forgets what was given back: its room goes with the unit's blocks.
    Recycle_CGINS(Gen_CGINS(MOP_a, nullptr, nullptr, 4, 0, 2, made->INS_TN, made->INS_TN));
    pu_release();
    int32_t before = Blocks_Taken;
    CGINS_Alloc(2);
    EXPECT_EQ(Blocks_Taken, before + 1);
    CG_Pool_Block_Alloc = malloc;
}

// The records of one block's generation: the listed ones move to the unit's pool in their order
// with their fields and instructions, the block list and its ends are relinked, a record made
// before the block stays where it is, and the next block cuts its records from the same room,
// so that the dropped records of a unit cost no block of their own.
TEST_F(cgins_records, KeptBlockRecordsMoveAndTheScratchRoomIsReused) {
    CG_Pool_Block_Alloc = counting_alloc;
    Blocks_Taken = 0;
    BB bb{};
    CGINS *early = insn(MOP_a, 9);  // made before the block: not moved
    EXPECT_EQ(Blocks_Taken, 1);
    Begin_Block_Records();
    CGINS *a = insn(MOP_a, 0);
    EXPECT_EQ(Blocks_Taken, 2);  // the scratch block
    const int32_t per_block = int32_t(MEM_CHUNK_SIZE / CGINS_Bytes(0));
    for (int32_t i = 0; i < per_block; i++) insn(MOP_a, 100);  // dropped records fill the block
    CGINS *b = Gen_CGINS(MOP_a, nullptr, nullptr, 4, 0, 2, a->CGINS_ins->INS_TN, early->CGINS_ins->INS_TN);
    EXPECT_EQ(Blocks_Taken, 3);
    b->CGINS_num = 1;
    b->CGINS_flags = CGF_SPILL | CGF_BOUNDARY;
    b->CGINS_res_reg = 5;
    b->CGINS_opnd_reg[1] = 7;
    b->CGINS_seq = 3;
    b->CGINS_opnd_lr[1] = b;
    INS *b_ins = b->CGINS_ins;
    Insert_CGINS(&bb, a, nullptr, 0);
    Insert_CGINS(&bb, early, nullptr, 0);
    Insert_CGINS(&bb, b, nullptr, 0);
    Recycle_CGINS(Gen_CGINS(MOP_a, nullptr, nullptr, 4, 0, 2, b_ins->INS_TN, b_ins->INS_TN));
    Keep_Block_Records(&bb);

    std::vector<CGINS *> list;
    for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) {
        EXPECT_EQ(c->CGINS_prev, list.empty() ? nullptr : list.back());
        list.push_back(c);
    }
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(bb.BB_lastCG, list[2]);
    EXPECT_NE(list[0], a);
    EXPECT_EQ(list[0]->CGINS_num, 0u);
    EXPECT_EQ(list[1], early);
    EXPECT_NE(list[2], b);
    EXPECT_EQ(list[2]->CGINS_ins, b_ins);
    EXPECT_EQ(list[2]->CGINS_num, 1u);
    EXPECT_EQ(list[2]->CGINS_flags, CGF_SPILL | CGF_BOUNDARY);
    EXPECT_EQ(list[2]->CGINS_res_reg, 5);
    EXPECT_EQ(list[2]->CGINS_opnd_reg[1], 7);
    EXPECT_EQ(list[2]->CGINS_seq, 3u);
    // The scheduler's words do not move: the kept copies lie one fixed part apart.
    EXPECT_EQ(reinterpret_cast<char *>(list[2]) - reinterpret_cast<char *>(list[0]), ptrdiff_t(CGINS_Kept_Bytes));

    // The next block reuses both scratch blocks, and a record given back in the kept block's
    // time is not handed out again; a record made for the unit inside a block stays out of them.
    int32_t before = Blocks_Taken;
    Begin_Block_Records();
    CGINS *templ;
    Recycle_CGINS(insn(MOP_a, 0));  // scratch room given back is no room for the unit's records
    {
        Unit_Records_Scope unit_records;
        templ = insn(MOP_a, 42);
    }
    CGINS *first = CGINS_Alloc(0);
    EXPECT_EQ(first, a);
    EXPECT_NE(templ, a);
    for (int32_t i = 0; i < per_block + 1; i++) {
        CGINS *c = CGINS_Alloc(2);
        EXPECT_FALSE(c == list[0] || c == list[1] || c == list[2]);
    }
    EXPECT_EQ(Blocks_Taken, before);
    BB next{};
    Keep_Block_Records(&next);
    EXPECT_EQ(next.BB_firstCG, nullptr);
    EXPECT_EQ(next.BB_lastCG, nullptr);
    EXPECT_EQ(templ->CGINS_num, 42u);
    // Outside a block's generation records come from the unit's pool again.
    CGINS *after = CGINS_Alloc(0);
    EXPECT_NE(after, a);
    CG_Pool_Block_Alloc = malloc;
}
