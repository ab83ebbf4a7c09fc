// Priority colouring and the register choice, over small units built by hand: the two sort orders
// with every tie, the colour count of pair registers, the choice of the next unconstrained range
// with pairs, call restriction, boundary sharing with its copy, and units where no register is
// left for a range. Expected registers are worked out from the register table's allocation order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/unit/tree_node.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/glb_tables.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/regset.h"
#include "tests/regalloc/util_fixture.h"

namespace gra_color_test {

// Register-table rows used below (the table is in allocation order).
enum : int32_t {
    R3 = 1, R4 = 2, R5 = 3, R6 = 4, R7 = 5,
    R3_R4 = 9, R5_R6 = 10,
    R14 = 52, R31 = 35,
    R13_R14 = 88,
};

REGSET set_of(std::initializer_list<int32_t> rows) {
    REGSET s;
    REGSET_Init(&s);
    for (int32_t r : rows) BV_Set_Bit(&s, r);
    return s;
}

std::vector<int32_t> rows_of(BV *set) {
    std::vector<int32_t> out;
    for (int32_t r = BV_Find_Next(set, 0); r >= 0; r = BV_Find_Next(set, r + 1)) out.push_back(r);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The orders: every permutation of the input sorts to the one expected order.

struct Rec {
    const char *name;
    float priority;
    int32_t tn, num, wght, avail;
    bool pair;
};

std::vector<std::string> sorted_names(std::vector<Rec> recs, int (*order)(const void *, const void *)) {
    std::vector<GRA_LR> lrs(recs.size());
    std::vector<std::string> expected_any;
    for (size_t i = 0; i < recs.size(); i++) {
        lrs[i] = GRA_LR{};
        lrs[i].LR_priority = recs[i].priority;
        lrs[i].LR_tn = recs[i].tn;
        lrs[i].LR_num = recs[i].num;
        lrs[i].wght_ct = recs[i].wght;
        lrs[i].n_avail_clrs = int16_t(recs[i].avail);
        lrs[i].LR_flags = recs[i].pair ? LRF_PAIR : 0;
        lrs[i].LR_nregs = recs[i].pair ? 2 : 1;
    }
    std::vector<size_t> perm(recs.size());
    for (size_t i = 0; i < perm.size(); i++) perm[i] = i;
    std::vector<std::string> first;
    do {
        std::vector<GRA_LR *> table;
        for (size_t i : perm) table.push_back(&lrs[i]);
        sort_color_table(table.data(), int32_t(table.size()), order);
        std::vector<std::string> names;
        for (GRA_LR *lr : table) names.push_back(recs[size_t(lr - lrs.data())].name);
        if (first.empty()) first = names;
        EXPECT_EQ(names, first) << "the order depends on the input order";
    } while (std::next_permutation(perm.begin(), perm.end()));
    return first;
}

TEST(GraColorOrder, PriorityThenHigherTnThenHigherLr) {
    // b and c share a TN (two ranges of one global after a split): the higher LR number first.
    std::vector<Rec> recs = {
        {"a", 2.0f, 5, 0, 0, 0, false},
        {"b", 2.0f, 7, 1, 0, 0, false},
        {"c", 2.0f, 7, 3, 0, 0, false},
        {"d", 3.0f, 2, 2, 0, 0, false},
        {"e", 1.0f / 3.0f, 9, 4, 0, 0, false},
    };
    EXPECT_EQ(sorted_names(recs, priority_order), (std::vector<std::string>{"d", "c", "b", "a", "e"}));
}

TEST(GraColorOrder, GreedyByDifficultyWithPairsCountingTwice) {
    // Difficulty = wght_ct - n_avail_clrs, the colours of a pair doubled: p 5 - 2*4 = -3,
    // s 1 - 4 = -3 (tie: the higher TN first), g 2 - 4 = -2, h 0 - 1 = -1; q and r tie on
    // difficulty and TN, so the higher LR number goes first. Counted plainly, p (1) would lead.
    std::vector<Rec> recs = {
        {"p", 0, 3, 0, 5, 4, true},
        {"s", 0, 9, 1, 1, 4, false},
        {"g", 0, 4, 2, 2, 4, false},
        {"h", 0, 2, 3, 0, 1, false},
        {"q", 0, 6, 4, 0, 6, false},
        {"r", 0, 6, 5, 0, 6, false},
    };
    EXPECT_EQ(sorted_names(recs, greedy_order), (std::vector<std::string>{"h", "g", "s", "p", "r", "q"}));
}

// ---------------------------------------------------------------------------------------------
// Colour counts.

TEST(GraColorCount, DisjointColorsTakeEveryComponentOfAPair) {
    struct Case {
        const char *what;
        std::vector<int32_t> rows;
        int32_t disjoint, plain;
    };
    const Case cases[] = {
        {"no colour", {}, 0, 0},
        {"one pair", {R3_R4}, 1, 1},
        {"two disjoint pairs", {R3_R4, R5_R6}, 2, 2},
        {"both halves before their pair", {R3, R4, R3_R4}, 2, 3},
        {"a half taken first shuts out its pair", {R4, R3_R4, R5_R6}, 2, 3},
        {"a single before an overlapping pair of higher row", {R3_R4, R14, R13_R14}, 2, 3},
        {"singles only", {R3, R5, R31}, 3, 3},
    };
    for (const Case &k : cases) {
        GRA_LR lr{};
        REGSET_Init(&lr.LR_feasible);
        for (int32_t r : k.rows) BV_Set_Bit(&lr.LR_feasible, r);
        EXPECT_EQ(count_disjoint_colors(&lr), k.disjoint) << k.what;
        recount_avail_colors(&lr);
        EXPECT_EQ(lr.n_avail_clrs, k.disjoint) << k.what;
        lr.LR_flags = LRF_PLAIN_COUNT;
        recount_avail_colors(&lr);
        EXPECT_EQ(lr.n_avail_clrs, k.plain) << k.what << " (plain count)";
        BV_Free_Words(&lr.LR_feasible);
    }
}

// ---------------------------------------------------------------------------------------------
// A unit of blocks with global detection's tables filled by hand and the allocator's state.

struct ColorUnit {
    utiltest::UtilUnit util;
    std::vector<BB *> bbs;  // bbs[n] is block n
    std::vector<TN *> gtns;
    FILE *saved_trace = Trace_File;
    FILE *trace = tmpfile();
    int32_t saved_ira = IRA_On, saved_debug = GRA_Debug_Mode;

    ColorUnit(int32_t n_bbs, int32_t n_globals) {
        bbs.push_back(nullptr);
        for (int32_t i = 0; i < n_bbs; i++) {
            BB *bb = New_BB();
            bb->BB_ending_type = BB_GOTO;
            bbs.push_back(bb);
        }
        Make_TN_Rclass_Table(Current_TN + 200);
        Glb.count = n_globals;
        Glb.bbs = bbs.data();
        Glb.bbs_len = int32_t(bbs.size());
        for (BV_ARRAY *a : {&LIVEIN, &LIVEOUT, &EDEF, &EUSE, &USE})
            BV_Array_Init(a, 1, uint32_t(n_bbs), n_globals > 0 ? n_globals : 1, 0);
        BV_Array_Init(&GLOBAL_COLORS, 1, uint32_t(n_bbs), CRDT_ROW_COUNT, 0);
        for (int32_t b = 1; b <= n_bbs; b++) BV_Assign(colors(b), &MD_Run_Sets[0]);
        GRA_State_Reset();
        Make_Class_Conflict_Matrix();
        Gra.n_globals = n_globals;
        Gra.precise_call_test = 1;
        Gra.all_call_blocks_count = 1;
        Gra.color_hint = -1;
        for (LIST *l : {&Gra.unconstrained, &Gra.spill_list, &Gra.retry_list}) List_Init(l);
        Trace_File = trace;
        IRA_On = 0;
        GRA_Debug_Mode = 0;
    }
    ~ColorUnit() {
        gra_free_pool();
        List_Free(&Gra.unconstrained);
        List_Free(&Gra.spill_list);
        GRA_State_Reset();
        for (BV_ARRAY *a : {&LIVEIN, &LIVEOUT, &EDEF, &EUSE, &USE, &GLOBAL_COLORS}) BV_Array_Free(a);
        Glb.bbs = nullptr;
        Glb.bbs_len = 0;
        Glb.count = 0;
        Trace_File = saved_trace;
        fclose(trace);
        IRA_On = saved_ira;
        GRA_Debug_Mode = saved_debug;
    }

    BV *colors(int32_t b) { return BV_Array_At(&GLOBAL_COLORS, uint32_t(b)); }
    void set(BV_ARRAY &a, int32_t b, int32_t g) { BV_Set_Bit(BV_Array_At(&a, uint32_t(b)), g); }

    // A range of global g over the blocks, live in and out of each unless told otherwise.
    GRA_LR *range(TN *tn, int32_t g, std::initializer_list<int32_t> blocks, bool through = true) {
        GRA_LR *lr = alloc_gra_lr();
        lr->LR_tn = tn->TN_number;
        lr->LR_global = g;
        lr->LR_nregs = tn->TN_size == 8 && !(tn->TN_flags & TN_FLOAT) ? 2 : 1;
        lr->LR_flags = LRF_EDEF | LRF_EUSE | (lr->LR_nregs == 2 ? LRF_PAIR : 0);
        lr->LR_pref_reg = 0;
        for (int32_t b : blocks) {
            lr_add_bb(lr, b);
            if (through) {
                set(LIVEIN, b, g);
                set(LIVEOUT, b, g);
            }
        }
        return lr;
    }

    std::string text() {
        fflush(trace);
        std::string out;
        rewind(trace);
        for (int c; (c = fgetc(trace)) != EOF;) out += char(c);
        return out;
    }
};

INSCH *add(BB *bb, int32_t op, TN *result, std::initializer_list<TN *> opnds) {
    std::vector<TN *> v(opnds);
    INS *ins = Make_INS_Array(nullptr, op, result, 4, 1, 0, int32_t(v.size()), v.data());
    if (result) result->TN_def = ins;
    Set_Current_BB(bb);
    Current_INSCH = bb->BB_lastINSCH;
    return Append_INS(ins, 0);
}

size_t pos(const std::string &text, const std::string &what) { return text.find(what); }

// The next unconstrained range is the one with the smallest wght_ct - n_avail_clrs, a pair's
// colours counted twice; whether a range is unconstrained at all is the plain comparison, both
// there and in the test that sends a unit to greedy colouring.
TEST(GraColorLoop, PairsCountTwiceInTheChoiceButNotInTheUnconstrainedTests) {
  {
    ColorUnit u(3, 3);
    TN *p = Gen_TN(8, 0), *s = Gen_TN(4, 0), *c = Gen_TN(4, 0);
    GRA_LR *lp = u.range(p, 0, {1}), *ls = u.range(s, 1, {2}), *lc = u.range(c, 2, {3});
    for (GRA_LR *lr : {lp, ls, lc}) compute_feasible_colors(lr);
    // Disjoint blocks: no edges; the counts are set to what crowded neighbours would give.
    lp->wght_ct = 3, lp->n_avail_clrs = 4;  // 3 - 8 = -5 against s's 0 - 4 = -4
    ls->wght_ct = 0, ls->n_avail_clrs = 4;
    lc->wght_ct = 4, lc->n_avail_clrs = 4;  // constrained
    Gra.sw.t1 = Gra.sw.t32 = 1;
    gra_color_lrs();
    std::string t = u.text();
    EXPECT_EQ(pos(t, "All the LRs are unconstrained"), std::string::npos) << t;
    size_t rp = pos(t, "Removing LR:" + std::to_string(lp->LR_num) + ",");
    size_t rs = pos(t, "Removing LR:" + std::to_string(ls->LR_num) + ",");
    ASSERT_NE(rp, std::string::npos) << t;
    ASSERT_NE(rs, std::string::npos) << t;
    EXPECT_LT(rp, rs) << "the pair goes first\n" << t;
    EXPECT_EQ(pos(t, "Removing LR:" + std::to_string(lc->LR_num) + ","), std::string::npos) << t;
    EXPECT_EQ(lp->LR_color, R3_R4);
    EXPECT_EQ(ls->LR_color, R3);
    EXPECT_EQ(lc->LR_color, R3);
  }
  {
    // 5 < 2 * 4 but not 5 < 4: the pair is constrained, so the unit is not all unconstrained.
    ColorUnit v(2, 2);
    TN *p2 = Gen_TN(8, 0), *s2 = Gen_TN(4, 0);
    GRA_LR *lp2 = v.range(p2, 0, {1}), *ls2 = v.range(s2, 1, {2});
    compute_feasible_colors(lp2);
    compute_feasible_colors(ls2);
    lp2->wght_ct = 5, lp2->n_avail_clrs = 4;
    ls2->wght_ct = 0, ls2->n_avail_clrs = 4;
    Gra.sw.t1 = 1;
    gra_color_lrs();
    std::string t = v.text();
    EXPECT_EQ(pos(t, "All the LRs are unconstrained"), std::string::npos) << t;
    size_t rm = pos(t, "rm unconstrained"), prio = pos(t, "attempt priority coloring");
    ASSERT_NE(rm, std::string::npos) << t;
    ASSERT_NE(prio, std::string::npos) << t;
    EXPECT_LT(rm, prio) << t;
    EXPECT_EQ(lp2->LR_color, R3_R4);
    EXPECT_EQ(ls2->LR_color, R3);
  }
}

// Greedy colouring of a pair and a single in one block with four singles and their two pairs
// left: the single is harder (2 - 4 against 1 - 2*2), takes r3 and leaves the pair r5:r6.
TEST(GraColorLoop, GreedyOrderGivesTheHarderRangeTheFirstRegister) {
    ColorUnit u(1, 2);
    TN *p = Gen_TN(8, 0), *s = Gen_TN(4, 0);
    GRA_LR *lp = u.range(p, 0, {1}), *ls = u.range(s, 1, {1});
    REGSET left = set_of({R3, R4, R5, R6, R3_R4, R5_R6});
    BV_Assign(u.colors(1), &left);
    BV_Free_Words(&left);
    build_interference_graph();
    compute_feasible_colors(lp);
    compute_feasible_colors(ls);
    ASSERT_EQ(lp->wght_ct, 1);
    ASSERT_EQ(ls->wght_ct, 2);
    ASSERT_EQ(lp->n_avail_clrs, 2);
    ASSERT_EQ(ls->n_avail_clrs, 4);
    Gra.sw.t1 = 1;
    gra_color_lrs();
    EXPECT_NE(pos(u.text(), "All the LRs are unconstrained -- doing greedy coloring\n"), std::string::npos);
    EXPECT_EQ(ls->LR_color, R3);
    EXPECT_EQ(lp->LR_color, R5_R6);
    EXPECT_EQ(rows_of(u.colors(1)), (std::vector<int32_t>{R4}));
}

}  // namespace gra_color_test

namespace gra_color_test {

// ---------------------------------------------------------------------------------------------
// Calls: whether a value must survive a counting call of a block, from where the block uses and
// defines it. A restricted set keeps only the registers calls preserve (r14-r31 here).

TEST(GraColorCalls, ARangeIsRestrictedOnlyWhenItsValueCrossesACall) {
    struct Case {
        const char *what;
        const char *chain;  // u use, d definition, c call, D a call whose result is the value
        bool in, out, ending_use, precise;
        int32_t restricted;
    };
    const Case cases[] = {
        {"through, untouched", "c", true, true, false, true, 1},
        {"through, dies before the call and is set again after it", "ucd", true, true, false, true, 0},
        {"through, used after the call", "cud", true, true, false, true, 1},
        {"through, set again before the call", "udc", true, true, false, true, 1},
        {"without the precise test every live call block restricts", "ucd", true, true, false, false, 1},
        {"live in, last used before the call", "uc", true, false, false, true, 0},
        {"live in, used after the call", "cu", true, false, false, true, 1},
        {"live in, read by the block's ending", "c", true, false, true, true, 1},
        {"live in, set again without a use", "cd", true, false, false, true, 0},
        {"live out, set before the call", "dc", false, true, false, true, 1},
        {"live out, set after the call", "cd", false, true, false, true, 0},
        {"live out, the call's own result", "D", false, true, false, true, 1},
        {"neither live in nor out", "uc", false, false, false, true, 0},
    };
    for (const Case &k : cases) {
        ColorUnit u(1, 1);
        BB *bb = u.bbs[1];
        bb->BB_flag |= BBF_HAS_CALL;
        TN *t = Gen_TN(4, 0), *k1 = Gen_TN(4, 0);
        GRA_LR *lr = u.range(t, 0, {1}, false);
        lr->LR_flags |= LRF_HAS_CALL;
        if (k.in) u.set(LIVEIN, 1, 0);
        if (k.out) u.set(LIVEOUT, 1, 0);
        bool first_ref = true;
        for (const char *c = k.chain; *c; c++) {
            switch (*c) {
            case 'u': add(bb, OP_IADD, Gen_TN(4, 0), {t, k1}); if (first_ref) u.set(EUSE, 1, 0); break;
            case 'd': add(bb, OP_COPY, t, {k1}); u.set(EDEF, 1, 0); break;
            case 'c': add(bb, OP_CALL, nullptr, {}); continue;
            case 'D': add(bb, OP_CALL, t, {}); u.set(EDEF, 1, 0); break;
            }
            first_ref = false;
        }
        if (k.ending_use) {
            bb->BB_ending_type = BB_RETURN;
            BB_return_tn(bb) = t;
            u.set(EUSE, 1, 0);
        }
        Gra.precise_call_test = k.precise;
        REGSET set;
        REGSET_Init(&set);
        BV_Assign(&set, Gra_Class_Regs(t));
        BV_And_With(&set, &MD_Run_Sets[0]);
        REGSET before = set_of({});
        BV_Assign(&before, &set);
        EXPECT_EQ(restrict_colors_at_calls(1, &lr->LR_bbs, &set, lr), k.restricted) << k.what;
        if (k.restricted) {
            BV_And_With(&before, &Call_Preserved_Regs);
            EXPECT_EQ(rows_of(&set).front(), R31) << k.what;
            EXPECT_EQ(rows_of(&set).back(), R14) << k.what;
        }
        EXPECT_TRUE(BV_Equal(&set, &before)) << k.what;
        BV_Free_Words(&set);
        BV_Free_Words(&before);
    }
}

// ---------------------------------------------------------------------------------------------
// Boundaries: at a block where the value starts or ends, a register another value uses only
// inside the block is free when the two lifetimes do not overlap there.

TEST(GraColorBoundary, ANeighbourRegisterUsedOnlyInsideTheBlockBecomesTheHint) {
    struct Case {
        const char *what;
        bool def_first;  // in block 2, x is set before t's last use
        int32_t color;
    };
    const Case cases[] = {
        {"t dies before x is set: x's register r7", false, R7},
        {"x is set while t still lives: the first free register", true, R3},
    };
    for (const Case &k : cases) {
        // Block 1 sets t, block 2 reads it for the last time and sets x, block 3 reads x.
        ColorUnit u(3, 2);
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *k1 = Gen_TN(4, 0);
        GRA_LR *lt = u.range(t, 0, {1, 2}, false), *lx = u.range(x, 1, {2, 3}, false);
        u.set(LIVEOUT, 1, 0), u.set(LIVEIN, 2, 0);
        u.set(LIVEOUT, 2, 1), u.set(LIVEIN, 3, 1);
        add(u.bbs[1], OP_COPY, t, {k1});
        if (k.def_first) add(u.bbs[2], OP_COPY, x, {k1});
        INSCH *use = add(u.bbs[2], OP_IADD, Gen_TN(4, 0), {t, k1});
        if (!k.def_first) add(u.bbs[2], OP_COPY, x, {k1});
        add(u.bbs[3], OP_IADD, Gen_TN(4, 0), {x, k1});
        build_interference_graph();
        // x already holds r7.
        lx->LR_color = R7;
        lx->LR_flags |= LRF_COLORED;
        for (int32_t b : {2, 3}) Gra_Remove_Overlaps(u.colors(b), R7);
        Gra.color_hint = -1;
        EXPECT_EQ(color_edge_lr(lt), k.color) << k.what;
        // No copy either way: with r7 the lifetimes do not overlap, with r3 nothing shares.
        EXPECT_EQ(u.bbs[2]->BB_firstINSCH->INSCH_ins->INS_opcode, k.def_first ? OP_COPY : OP_IADD) << k.what;
        EXPECT_EQ(use->INSCH_ins->INS_opnd[0], t) << k.what;
    }
}

TEST(GraColorBoundary, SharingAtABoundaryCopiesTheValueThatWouldOverlapAtTheBlockStart) {
    struct Case {
        const char *what;
        bool entering;      // t enters the block (and ends there), else it starts there
        const char *chain;  // t/x: T set t, X set x, t use of t, x use of x (in block order)
        bool ending_t;      // the block returns t
        const char *copied; // "t", "x" or "" (no copy)
    };
    const Case cases[] = {
        {"t entering, last used before x is set", true, "tX", false, ""},
        {"t entering, used after x is set", true, "Xt", false, "t"},
        {"t entering, returned by the block", true, "X", true, "t"},
        {"t starting, x last used before t is set", false, "xT", false, ""},
        {"t starting, x used after t is set", false, "Tx", false, "x"},
    };
    for (const Case &k : cases) {
        ColorUnit u(1, 1);
        BB *bb = u.bbs[1];
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *k1 = Gen_TN(4, 0);
        GRA_LR *lt = u.range(t, 0, {1}, false);
        // x holds r3 inside the block: bound live out when it is set there, live in when it is
        // only read.
        bool x_set = strchr(k.chain, 'X') != nullptr;
        Build_GRB(x, R3, bb, x_set ? 0 : 1, x_set ? 1 : 0);
        INSCH *last_use = nullptr;
        for (const char *c = k.chain; *c; c++) {
            switch (*c) {
            case 'T': add(bb, OP_COPY, t, {k1}); break;
            case 'X': add(bb, OP_COPY, x, {k1}); break;
            case 't': last_use = add(bb, OP_IADD, Gen_TN(4, 0), {t, k1}); break;
            case 'x': last_use = add(bb, OP_IADD, Gen_TN(4, 0), {x, k1}); break;
            }
        }
        if (k.ending_t) {
            bb->BB_ending_type = BB_RETURN;
            BB_return_tn(bb) = t;
        }
        INSCH *old_first = bb->BB_firstINSCH;
        int32_t next_tn = Current_TN;
        fix_boundary_sharing(lt, 1, R3, k.entering);
        TN *subject = std::string(k.copied) == "t" ? t : x;
        if (!*k.copied) {
            EXPECT_EQ(bb->BB_firstINSCH, old_first) << k.what;
            EXPECT_EQ(Current_TN, next_tn) << k.what;
            continue;
        }
        INS *copy = bb->BB_firstINSCH->INSCH_ins;
        ASSERT_NE(bb->BB_firstINSCH, old_first) << k.what;
        EXPECT_EQ(copy->INS_opcode, OP_COPY) << k.what;
        ASSERT_EQ(copy->INS_nopnds, 1) << k.what;
        EXPECT_EQ(copy->INS_opnd[0], subject) << k.what;
        TN *fresh = copy->INS_TN;
        ASSERT_NE(fresh, nullptr) << k.what;
        EXPECT_EQ(fresh->TN_number, next_tn) << k.what;
        EXPECT_EQ(fresh->TN_def, copy) << k.what;
        if (last_use) EXPECT_EQ(last_use->INSCH_ins->INS_opnd[0], fresh) << k.what;
        if (k.ending_t) EXPECT_EQ(BB_return_tn(bb), fresh) << k.what;
    }
}

// ---------------------------------------------------------------------------------------------
// No register: a range whose choice finds none is spilled whole and never colours with -1.

TEST(GraColorNoRegister, EveryRegisterReservedSpillsEveryRange) {
    ColorUnit u(2, 2);
    TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0);
    GRA_LR *la = u.range(a, 0, {1, 2}), *lb = u.range(b, 1, {2});
    for (int32_t n : {1, 2}) BV_Clear_All(u.colors(n));
    build_interference_graph();
    compute_feasible_colors(la);
    compute_feasible_colors(lb);
    EXPECT_EQ(la->n_avail_clrs, 0);
    Gra.sw.t1 = 1;
    gra_color_lrs();
    EXPECT_NE(pos(u.text(), "attempt priority coloring"), std::string::npos) << u.text();
    EXPECT_EQ(Gra.live_list, nullptr) << "every range spilled and freed";
    EXPECT_TRUE(Gra.spills_happened);
    EXPECT_EQ(Gra.spill_list.first, &List_End);
}

TEST(GraColorNoRegister, AnUnconstrainedRangeWithoutAColourIsSpilledNotColoured) {
    struct Case {
        const char *what;
        bool debug;
        const char *report;  // the checking switch's report of the failed choice
    };
    const Case cases[] = {
        {"boundary and block choice", false, "No color available for edge-LR:"},
        {"debug choice", true, "No color available for LR:"},
    };
    for (const Case &k : cases) {
        ColorUnit u(1, 1);
        TN *a = Gen_TN(4, 0);
        GRA_LR *la = u.range(a, 0, {1});
        compute_feasible_colors(la);
        ASSERT_GT(la->n_avail_clrs, la->wght_ct) << k.what;
        // The block's registers go after the count (as a boundary or call restriction would
        // take them): the range still looks unconstrained.
        BV_Clear_All(u.colors(1));
        if (k.debug) BV_Clear_All(&la->LR_feasible);
        GRA_Debug_Mode = k.debug;
        Gra.sw.t1 = Gra.sw.t4 = 1;
        Set_Trace(TK_WORD4, 4);
        int32_t num = la->LR_num, tn = a->TN_number;
        gra_color_lrs();
        Clear_Trace(TK_WORD4, 4);
        std::string t = u.text();
        EXPECT_NE(pos(t, "All the LRs are unconstrained"), std::string::npos) << k.what << "\n" << t;
        EXPECT_NE(pos(t, k.report), std::string::npos) << k.what << "\n" << t;
        EXPECT_NE(pos(t, "No register for LR:" + std::to_string(num) + " (TN" + std::to_string(tn) + "): spilled whole\n"),
                  std::string::npos) << k.what << "\n" << t;
        EXPECT_EQ(Gra.live_list, nullptr) << k.what;
        EXPECT_FALSE(LR_Of_Num(num)->LR_flags & LRF_COLORED) << k.what;
    }
}

}  // namespace gra_color_test

namespace gra_color_test {

// A value live through two call blocks. Without interprocedural records every call keeps the
// same preserved registers, so the first restricting block decides; with them each block keeps
// what its own callee leaves alone, and every call block narrows the set.
TEST(GraColorCalls, EveryCallBlockNarrowsTheRangeOnlyWithInterproceduralRecords) {
    intptr_t saved_reg = Control_Table[CTRL_reg].current;
    struct Case {
        const char *what;
        bool ira;
        std::vector<int32_t> gone, kept;  // rows of the class that leave or stay
    };
    constexpr int32_t R15 = 51, R16 = 50;
    const Case cases[] = {
        {"without records: the registers calls preserve", false, {R3, R4, R5}, {R14, R15, R16, R31}},
        {"with records: what neither callee writes", true, {R3, R4, R14, R15}, {R5, R16, R31}},
    };
    for (const Case &k : cases) {
      {
        ColorUnit u(4, 1);
        IRA_Reset();
        Set_Control_Value(CTRL_reg, k.ira ? 2 : 1);
        GRA_Choose_Modes();
        IRA_On = k.ira;
        std::vector<std::unique_ptr<ST>> syms;
        auto func = [&](const char *name) {
            syms.emplace_back(new ST{});
            ST *s = syms.back().get();
            s->ST_name = const_cast<char *>(name);
            s->ST_moreflags = CLASS_FUNC;
            s->ST_flags = 0x10004;  // static, its address never taken: CLOSED
            return s;
        };
        ST *f = func("f"), *g = func("g");
        if (k.ira) {
            Init_IRA(3);
            REGSET used = set_of({R3, R14});
            IRA_Enter_Proc(f, &used);
            BV_Free_Words(&used);
            used = set_of({R4, R15});
            IRA_Enter_Proc(g, &used);
            BV_Free_Words(&used);
        }
        TN *t = Gen_TN(4, 0), *k1 = Gen_TN(4, 0);
        GRA_LR *lr = u.range(t, 0, {1, 2, 3, 4}, false);
        lr->LR_flags |= LRF_HAS_CALL;
        u.set(LIVEOUT, 1, 0), u.set(EDEF, 1, 0);
        for (int32_t b : {2, 3}) u.set(LIVEIN, b, 0), u.set(LIVEOUT, b, 0);
        u.set(LIVEIN, 4, 0), u.set(EUSE, 4, 0);
        add(u.bbs[1], OP_COPY, t, {k1});
        for (int32_t b : {2, 3}) {
            u.bbs[b]->BB_flag |= BBF_HAS_CALL;
            INS *call = Make_INS(Make_Node1(TO_CALL, Make_Id_Node(b == 2 ? f : g)), OP_VCALL, nullptr, 4, 1, 0, 0);
            Insert_INS(u.bbs[b], call, nullptr, 0);
        }
        add(u.bbs[4], OP_IADD, Gen_TN(4, 0), {t, k1});
        compute_feasible_colors(lr);
        for (int32_t r : k.gone) EXPECT_FALSE(BV_Bit(&lr->LR_feasible, r)) << k.what << ": row " << r;
        for (int32_t r : k.kept) EXPECT_TRUE(BV_Bit(&lr->LR_feasible, r)) << k.what << ": row " << r;
        EXPECT_EQ(lr->n_avail_clrs, BV_Count(&lr->LR_feasible)) << k.what;
      }
        // After the unit: the reset frees global detection's tables, which the unit lends.
        IRA_Reset();
        Set_Control_Value(CTRL_reg, saved_reg);
        GRA_Reset();
    }
}

}  // namespace gra_color_test

namespace gra_color_test {

// Priorities are weighted references per block, as 32-bit floats: two sums that differ only
// below a float's precision tie, and the higher TN goes first. A block without an exposed
// definition or use of the global weighs nothing.
TEST(GraColorOrder, PrioritiesAreSinglePrecisionAverages) {
    ColorUnit u(3, 2);
    TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0);
    GRA_LR *la = u.range(a, 0, {1}), *lb = u.range(b, 1, {2, 3});
    int32_t row1[2] = {16777217, 0}, row2[2] = {0, 33554432}, row3[2] = {0, 999};
    int32_t *rows[4] = {nullptr, row1, row2, row3};
    int32_t **saved_rows = Priority_Rows, saved_dense = Priority_Dense;
    Priority_Rows = rows;
    Priority_Dense = 1;
    u.set(EUSE, 1, 0), u.set(EDEF, 2, 1);  // block 3 only carries b through
    EXPECT_EQ(build_color_table(), 2);
    Priority_Rows = saved_rows;
    Priority_Dense = saved_dense;
    EXPECT_EQ(la->LR_priority, 16777216.0f);
    EXPECT_EQ(lb->LR_priority, 16777216.0f);  // 33554432 over two blocks
    GRA_LR *table[2] = {la, lb};
    sort_color_table(table, 2, priority_order);
    EXPECT_EQ(table[0], lb) << "equal as floats: the higher TN first";
}

}  // namespace gra_color_test
