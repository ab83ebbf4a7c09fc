// Surgery on live ranges and partial colouring, over small units of real blocks with global
// detection's data flow: a range cut into its connected parts, the graph after every cut
// compared with one built from scratch, the costs of a range with a hole and the cut they lead
// to, the window of a cut around deep blocks, and the blocks that stripping takes out or keeps.
#include <algorithm>
#include <map>

#include "core/md/registers.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_cut_edges.h"
#include "regalloc/global/gra_live_sets.h"
#include "regalloc/global/gra_ref_bits.h"
#include "regalloc/global/gra_split.h"
#include "regalloc/shared/rclass.h"
#include "tests/regalloc/global/spill_fixture.h"

namespace splittest {
using spilltest::SpillScope;
using spilltest::Strings;
using spilltest::on_live_list;

namespace {

std::vector<int32_t> list_values(const LIST &l) {
    std::vector<int32_t> v;
    for (LIST_CELL *c = l.first; c != &List_End; c = c->next) v.push_back(c->value);
    return v;
}

std::vector<int32_t> lr_blocks(const GRA_LR *lr) {
    std::vector<int32_t> v;
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) v.push_back(c->value);
    std::sort(v.begin(), v.end());
    return v;
}

// The live ranges' neighbour rows and weighted counts, by LR number.
std::map<int32_t, std::pair<std::vector<int32_t>, int32_t>> graph_now() {
    std::map<int32_t, std::pair<std::vector<int32_t>, int32_t>> g;
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) {
        std::vector<int32_t> row;
        for (int32_t n = BV_Find_Next(&lr->LR_neighbors, 0); n >= 0; n = BV_Find_Next(&lr->LR_neighbors, n + 1))
            row.push_back(n);
        g[lr->LR_num] = {row, lr->wght_ct};
    }
    return g;
}

// The graph as it stands must be the one a fresh build gives.
void expect_graph_fresh() {
    auto kept = graph_now();
    build_interference_graph();
    EXPECT_EQ(kept, graph_now());
}

struct SplitScope : SpillScope {
    SplitScope() {
        Make_TN_Rclass_Table(Current_TN + 400);
        Make_Class_Conflict_Matrix();
        Gra.color_hint = -1;
        Gra.precise_call_test = 1;
        Gra.all_call_blocks_count = 1;
        for (int k = 0; k < 2; k++) {
            List_Init(&Gra.load_needed[k]);
            List_Init(&Gra.store_needed[k]);
        }
        List_Init(&Gra.retry_list);
    }
    ~SplitScope() {
        for (int k = 0; k < 2; k++) {
            List_Free(&Gra.load_needed[k]);
            List_Free(&Gra.store_needed[k]);
        }
        List_Free(&Gra.retry_list);
    }
    // The block's nest level; set before detect().
    void nest(std::initializer_list<int32_t> levels) {
        int32_t b = 1;
        for (int32_t l : levels) bb[size_t(b++)]->BB_nest = int16_t(l);
    }
    // The range over exactly these blocks, its flags from the blocks.
    GRA_LR *range_of(const TN *tn, std::initializer_list<int32_t> bbs) {
        GRA_LR *lr = range(tn);
        for (int32_t b : lr_blocks(lr))
            if (std::find(bbs.begin(), bbs.end(), b) == bbs.end()) {
                BV_Clear_Bit(&lr->LR_bbs, b);
                List_Delete(&lr->LR_bb_list, b);
                lr->LR_n_bbs--;
            }
        collect_lr_def_use_stats(lr);
        return lr;
    }
    BV set(std::initializer_list<int32_t> bbs) {
        BV v;
        BV_Init(&v, BB_Count, 0);
        for (int32_t b : bbs) BV_Set_Bit(&v, b);
        return v;
    }
};

// t lives three times: set in blocks 1, 3 and 5 and read in 2, 4 and 6. Its range over blocks
// 1-6 is three connected parts; the part of the lowest block goes to a new range each time, so
// the old range keeps the last part. a lives over blocks 1-3 and b over 4-6: after the cut each
// piece of t keeps an edge only with the one it shares blocks with. The parts are cut in the
// order of their lowest blocks, with the splitting trace on (each cut traced) or off.
TEST(GraSplitRange, ARangeOfThreePartsBecomesThreeRanges) {
    for (int32_t variant = 0; variant < 4; variant++) {
        int32_t partial = variant & 1, traced = variant >> 1;
        SCOPED_TRACE(partial ? "during partial colouring" : "before colouring");
        SCOPED_TRACE(traced ? "traced" : "untraced");
        SplitScope s;
        irtest::TraceCapture trace;
        s.blocks(6);
        TN *t = Gen_TN(4, 0), *a = Gen_TN(4, 0), *b = Gen_TN(4, 0), *x = Gen_TN(4, 0), *y = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], t, 1);
        fg::Ildlit(s.bb[1], a, 2);
        fg::Add(s.bb[2], x, t, a);
        fg::Ildlit(s.bb[3], t, 3);
        fg::Add(s.bb[3], x, a, t);
        fg::Ildlit(s.bb[4], b, 4);
        fg::Add(s.bb[4], y, t, b);
        fg::Ildlit(s.bb[5], t, 5);
        fg::Add(s.bb[6], y, t, b);
        fg::Undef(t);
        s.detect();
        Gra.sw.t4 = 0;
        GRA_LR *lt = s.range(t), *la = s.range(a), *lb = s.range(b);
        ASSERT_EQ(lr_blocks(lt), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
        ASSERT_EQ(lr_blocks(la), (std::vector<int32_t>{1, 2, 3}));
        ASSERT_EQ(lr_blocks(lb), (std::vector<int32_t>{4, 5, 6}));
        build_interference_graph();
        Gra.partial_coloring = partial;
        Gra.sw.t8 = traced;
        EXPECT_EQ(split_lr_components(lt), 1);
        Gra.sw.t8 = 0;
        EXPECT_EQ(trace.text().find("<gra>: splitting specified BBs") != std::string::npos, traced != 0);
        std::vector<std::vector<int32_t>> parts;
        std::vector<GRA_LR *> pieces;
        for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next)
            if (lr->LR_tn == t->TN_number) {
                parts.push_back(lr_blocks(lr));
                pieces.push_back(lr);
                EXPECT_EQ(lr->LR_flags & (LRF_EDEF | LRF_EUSE), LRF_EDEF | LRF_EUSE);
                EXPECT_EQ(lr->LR_global, lt->LR_global);
            }
        std::sort(parts.begin(), parts.end());
        EXPECT_EQ(parts, (std::vector<std::vector<int32_t>>{{1, 2}, {3, 4}, {5, 6}}));
        EXPECT_EQ(lr_blocks(lt), (std::vector<int32_t>{5, 6})) << "the old range keeps the last part";
        // New ranges go to the front of the live list: the last one made, then the first.
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_EQ(lr_blocks(pieces[0]), (std::vector<int32_t>{3, 4}));
        EXPECT_EQ(lr_blocks(pieces[1]), (std::vector<int32_t>{1, 2}));
        std::vector<int32_t> retried;
        for (LIST_CELL *c = Gra.retry_list.first; c != &List_End; c = c->next) retried.push_back(c->value);
        EXPECT_EQ(retried, partial ? (std::vector<int32_t>{pieces[1]->LR_num, pieces[0]->LR_num}) : std::vector<int32_t>{});
        EXPECT_EQ(split_lr_components(lt), 0) << "a connected range stays whole";
        expect_graph_fresh();
    }
}

// Moving blocks to a new range moves the edges with them, both ways, for neighbours that share
// blocks with either side, with pairs weighing two.
TEST(GraSplitRange, EveryEdgeAfterACutIsTheOneAFreshBuildGives) {
    struct Case {
        const char *name;
        std::initializer_list<int32_t> moved;
    };
    const Case cases[] = {
        {"the first block", {1}},
        {"the middle blocks", {2, 3}},
        {"the last blocks", {3, 4}},
        {"all but one", {1, 2, 3}},
    };
    for (const Case &c : cases)
    for (int32_t with_count : {0, 1}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(with_count ? "count given" : "count not given");
        SplitScope s;
        s.blocks(4);
        TN *t = Gen_TN(4, 0), *p = Gen_TN(8, 0), *q = Gen_TN(4, 0), *x = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], t, 1);
        fg::Ildlit(s.bb[1], q, 1);
        fg::Ildlit(s.bb[2], p, 2);
        fg::Add(s.bb[3], x, p, q);
        fg::Add(s.bb[4], x, t, x);
        s.detect();
        Gra.sw.t4 = 0;
        GRA_LR *lt = s.range(t), *lp = s.range(p), *lq = s.range(q);
        lp->LR_nregs = 2;
        lp->LR_flags |= LRF_PAIR;
        build_interference_graph();
        ASSERT_EQ(lt->wght_ct, 3);
        BV moved = s.set(c.moved);
        std::vector<int32_t> before;
        for (LIST_CELL *cell = lt->LR_bb_list.first; cell != &List_End; cell = cell->next) before.push_back(cell->value);
        // Told how many blocks move, the cut stops at the last of them; both lists keep the order
        // the blocks had in the range either way.
        int32_t count = with_count ? int32_t(c.moved.size()) : -1;
        GRA_LR *fresh = split_lr_bbs(lt, &moved, count);
        std::vector<int32_t> went, kept;
        for (int32_t b : before) (BV_Bit(&moved, b) ? went : kept).push_back(b);
        EXPECT_EQ(list_values(fresh->LR_bb_list), went);
        EXPECT_EQ(list_values(lt->LR_bb_list), kept);
        EXPECT_EQ(lt->LR_bb_list.count, kept.size());
        BV_Free_Words(&moved);
        EXPECT_EQ(fresh->LR_tn, lt->LR_tn);
        EXPECT_EQ(fresh->LR_nregs, 1);
        EXPECT_EQ(fresh->LR_n_bbs + lt->LR_n_bbs, 4);
        (void)lq;
        expect_graph_fresh();
    }
}

// A range cut piece after piece asks, after its first cut, only the neighbours that a cut can
// change. Between the cuts its neighbours change the ways the allocator changes them: b loses
// every block it shared with t (away from the later cuts, its span unchanged), e loses one block
// and still meets t, and c is freed while rows still name it, its record going to the next new
// range. After every cut the graph must be the one that asking every neighbour gives, which is
// what happens when what the cuts learnt is forgotten before each of them.
TEST(GraSplitRange, ACutAsksOnlyTheNeighboursItCanChange) {
    std::vector<std::map<int32_t, std::pair<std::vector<int32_t>, int32_t>>> graphs[2];
    int32_t b_num = -1, t_num = -1;
    for (int32_t forget : {0, 1}) {
        SCOPED_TRACE(forget ? "every neighbour asked" : "the neighbours a cut can change asked");
        SplitScope s;
        s.blocks(8);
        TN *t = Gen_TN(4, 0), *a = Gen_TN(4, 0), *b = Gen_TN(4, 0), *c = Gen_TN(4, 0), *e = Gen_TN(4, 0);
        TN *x = Gen_TN(4, 0);
        int32_t k = 1;
        for (TN *tn : {t, a, b, c, e}) fg::Ildlit(s.bb[1], tn, k++);
        fg::Add(s.bb[8], x, t, a);
        for (TN *tn : {b, c, e}) fg::Add(s.bb[8], x, x, tn);
        s.detect();
        Gra.sw.t4 = 0;
        GRA_LR *lt = s.range_of(t, {1, 2, 3, 4, 5, 6, 7, 8});
        s.range_of(a, {1, 2, 3, 4, 5, 6, 7, 8});
        GRA_LR *lb = s.range_of(b, {2, 3}), *lc = s.range_of(c, {3, 4}), *le = s.range_of(e, {2, 3, 4, 5});
        build_interference_graph();
        ASSERT_TRUE(BV_Bit(&lt->LR_neighbors, lb->LR_num));
        b_num = lb->LR_num;
        t_num = lt->LR_num;
        auto cut = [&](std::initializer_list<int32_t> blocks) {
            if (forget) cut_edges_reset();
            BV moved = s.set(blocks);
            split_lr_bbs(lt, &moved, int32_t(blocks.size()));
            BV_Free_Words(&moved);
            graphs[forget].push_back(graph_now());
        };
        cut({8});
        // Blocks that neither define nor read the value leave without spill code.
        remove_bb_from_lr(lb, 2);
        remove_bb_from_lr(lb, 3);
        remove_bb_from_lr(le, 2);
        free_lr(lc);
        cut({7});
        cut({6});
        cut({5});
    }
    EXPECT_EQ(graphs[0], graphs[1]);
    ASSERT_FALSE(graphs[0].empty());
    const std::vector<int32_t> &row = graphs[0].back()[t_num].first;
    EXPECT_EQ(std::count(row.begin(), row.end(), b_num), 0) << "b shares no block with t";
}

// t is set in block 1, read in 2, passes through 3 outside the range, and is read in 4 and 5:
// the range {1, 2, 4, 5} has a hole at 3. Every block weighs 1. Benefit: the definition in 1 and
// the uses in 2, 4 and 5, 4. Whole range: a load at 4 (its predecessor 3 is outside) and the
// cheaper of the definition's weight (1) and the exits (2 leaves the range toward 3: 1): 2.
// Cut at the hole: the lower window {1, 2} costs its exit at 2, 1; the upper {4, 5} its load at
// 4, 1. 2 is not above 2: the lower part becomes a range of its own. With a branch from 2 to 5 as
// well, 5 gets its value from 2 in the whole range but needs a load in the upper window: 1 + 2
// is above 2 and the range stays as it is.
TEST(GraSplitRange, ARangeWithAHoleIsCutWhenThePartsCostNoMore) {
    for (bool branch : {false, true}) {
        SCOPED_TRACE(branch ? "block 2 also branches to 5" : "a chain");
        SplitScope s;
        s.blocks(5);
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], t, 1);
        fg::Add(s.bb[2], x, t, t);
        if (branch) fg::Logif(s.bb[2], 1, x, t, s.bb[5], s.bb[3]);
        fg::Add(s.bb[4], x, t, x);
        fg::Add(s.bb[5], x, t, x);
        s.detect();
        Gra.sw.t4 = 0;
        Gra.partial_coloring = 1;
        ND *home = s.u.home(BETYPE_I4, 40, nullptr, "t");
        s.set_home(t, home);
        GRA_LR *lr = s.range_of(t, {1, 2, 4, 5});
        lr->LR_flags |= LRF_PARTIAL;
        compute_feasible_colors(lr);
        BV all = s.set({1, 2, 4, 5});
        EXPECT_EQ(lr_split_cost(lr, &all, 1), 2);
        EXPECT_EQ(Gra.benefit, 4);
        EXPECT_EQ(lr_split_cost(lr, &all, 0), 1) << "without stores the cost is the loads";
        BV low = s.set({1, 2}), high = s.set({4, 5});
        EXPECT_EQ(lr_split_cost(lr, &low, 1), 1);
        EXPECT_EQ(lr_split_cost(lr, &high, 1), branch ? 2 : 1);
        GRA_LR *piece = best_partial_cut(lr, 1, 2);
        if (branch) {
            EXPECT_EQ(piece, nullptr);
            EXPECT_EQ(lr_blocks(lr), (std::vector<int32_t>{1, 2, 4, 5}));
        } else {
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(lr_blocks(piece), (std::vector<int32_t>{1, 2}));
            EXPECT_EQ(lr_blocks(lr), (std::vector<int32_t>{4, 5}));
            EXPECT_TRUE(piece->LR_flags & LRF_PARTIAL);
        }
        for (BV *v : {&all, &low, &high}) BV_Free_Words(v);
    }
}

// The window of a cut starts at the first and last blocks that set or read the value (4 and 6
// here) and, when one of them lies deeper than the given level, widens block by block toward
// blocks of strictly lower nest level than that end block: never below the given level nor more
// than two levels under the shallower end, at most 6 blocks a side; a block as deep as the end
// block stops that side.
TEST(GraSplitRange, TheCutWindowWidensTowardShallowerBlocks) {
    struct Case {
        const char *name;
        std::vector<int32_t> nests;  // blocks 1..n
        int32_t def_bb, use_bb, level, lo, hi;
    };
    const Case cases[] = {
        {"down to two levels under the ends", {0, 1, 2, 3, 3, 3, 2, 1, 0}, 4, 6, 0, 2, 8},
        {"a block as deep as the end stops", {0, 1, 3, 3, 3, 3, 1, 0, 0}, 4, 6, 0, 4, 7},
        {"never below the given level", {0, 1, 2, 3, 3, 3, 2, 1, 0}, 4, 6, 2, 3, 7},
        {"ends at the given level stay", {0, 1, 2, 3, 3, 3, 2, 1, 0}, 4, 6, 3, 4, 6},
        {"at most six blocks a side", {0, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3}, 10, 11, 0, 4, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SplitScope s;
        int32_t n = int32_t(c.nests.size());
        s.blocks(n);
        for (int32_t b = 1; b <= n; b++) s.bb[size_t(b)]->BB_nest = int16_t(c.nests[size_t(b - 1)]);
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0);
        fg::Ildlit(s.bb[size_t(c.def_bb)], t, 1);
        fg::Add(s.bb[size_t(c.use_bb)], x, t, t);
        s.detect();
        GRA_LR *lr = s.range(t);
        BV out;
        BV_Init(&out, BB_Count, 0);
        int32_t lo = 1, hi = n;
        ASSERT_EQ(partial_cut_candidate(lr, &lo, &hi, c.level, &out), 1);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        std::vector<int32_t> in;
        for (int32_t b = BV_Find_Next(&out, 0); b >= 0; b = BV_Find_Next(&out, b + 1)) in.push_back(b);
        std::vector<int32_t> want;
        for (int32_t b = c.def_bb; b <= c.use_bb; b++) want.push_back(b);
        EXPECT_EQ(in, want) << "the range's blocks inside the window";
        BV_Free_Words(&out);
    }
}

// t is set in 1, passes through 2 and 3 and is read in 4; the range holds 1-3, block 4 lies
// outside it. With the lists filled for the range, 3 is where the value defined in the range
// leaves it: a store is due there, so 3 stays, and with it 2, which passes the value on to 3,
// and 1. With empty lists nothing in the range reads the value: 3 only passes it out and goes
// first, then 2, which now passes it out too, then 1, where it is only defined.
TEST(GraSplitRange, StrippingKeepsThePassThroughBlocksUpToAStore) {
    for (bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "lists filled" : "lists empty");
        SplitScope s;
        s.blocks(4);
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], t, 1);
        fg::Add(s.bb[4], x, t, t);
        s.detect();
        Gra.partial_coloring = 1;
        s.set_home(t, s.u.home(BETYPE_I4, 40, nullptr, "t"));
        GRA_LR *lr = s.range_of(t, {1, 2, 3});
        if (filled) {
            BV all = s.set({1, 2, 3});
            fill_needed_lists(&all, lr, 0);
            BV_Free_Words(&all);
            EXPECT_EQ(Gra.load_needed[0].first, &List_End);
            ASSERT_NE(Gra.store_needed[0].first, &List_End);
            EXPECT_EQ(Gra.store_needed[0].first->value, 3);
        }
        s.trace();
        std::string tn = std::to_string(t->TN_number), lrn = std::to_string(lr->LR_num);
        EXPECT_EQ(remove_non_global_BBs(lr, 0), filled ? 0 : 1);
        EXPECT_EQ(lr_blocks(lr), filled ? (std::vector<int32_t>{1, 2, 3}) : (std::vector<int32_t>{}));
        std::string head = "remove_non_global_BBs from LR" + lrn + " (TN" + tn + "):\nload-needed-list\n\n" +
                           "store-needed-list\n" + (filled ? " 3" : "") + "\n";
        std::string trace = s.trace();
        EXPECT_EQ(trace.substr(0, head.size()), head);
        for (int32_t b = 3; b >= 1; b--)
            EXPECT_EQ(trace.find("\tBB:" + std::to_string(b) + " deleted from LR" + lrn + " (TN" + tn + ", iter " +
                                 std::to_string(4 - b) + ")\n") != std::string::npos,
                      !filled);
    }
}

namespace {

// The two lists of fill_needed_lists as their definitions give them, block by block in three
// walks: a load where the value comes in live from outside the set; a store at each defining
// block it leaves the set from and, when some defining block keeps it in the set, at each other
// block it leaves live.
void lists_by_definition(BV *bbs, GRA_LR *lr, std::vector<int32_t> *load, std::vector<int32_t> *store) {
    int32_t g = lr->LR_global, any_def = 0, stays = 0;
    load->clear();
    store->clear();
    for (int32_t b = BV_Find_Next(bbs, 0); b >= 0; b = BV_Find_Next(bbs, b + 1)) {
        if (gra_in(&LIVEIN, b, g) && !live_out_preds_in_set(lr, b, bbs)) load->push_back(b);
        any_def |= gra_in(&EDEF, b, g);
    }
    if (!any_def || (lr->LR_flags & (LRF_CONST | LRF_RECOMPUTE))) return;
    for (int32_t b = BV_Find_Next(bbs, 0); b >= 0; b = BV_Find_Next(bbs, b + 1)) {
        if (!gra_in(&EDEF, b, g)) continue;
        if (live_exit_from_set(lr, b, bbs)) store->push_back(b);
        else stays = 1;
    }
    if (!stays) return;
    for (int32_t b = BV_Find_Next(bbs, 0); b >= 0; b = BV_Find_Next(bbs, b + 1))
        if (!gra_in(&EDEF, b, g) && gra_in(&LIVEOUT, b, g) && live_exit_from_set(lr, b, bbs)) store->push_back(b);
}

}  // namespace

// Two diamonds in a row over t, set before the first, in one arm of each and after the second,
// read in the other arms and at the end. For every set of its blocks, before and during partial
// colouring, and for a value that is stored and one that is a constant, the lists filled in one
// walk (with the answers about predecessors kept per block, and the live and exposed bits kept
// dense) are the ones the definitions give.
TEST(GraSplitRange, OneWalkFillsTheListsTheirDefinitionsGive) {
    SplitScope s;
    s.blocks(8);
    TN *t = Gen_TN(4, 0), *c = Gen_TN(4, 0), *x = Gen_TN(4, 0);
    fg::Ildlit(s.bb[1], t, 1);
    fg::Ildlit(s.bb[1], c, 2);
    fg::Logif(s.bb[1], 4, c, fg::Lit(5), s.bb[2], s.bb[3]);
    fg::Ildlit(s.bb[2], t, 3);
    fg::Goto(s.bb[2], s.bb[4]);
    fg::Add(s.bb[3], x, t, c);
    fg::Logif(s.bb[4], 4, c, fg::Lit(6), s.bb[5], s.bb[6]);
    fg::Add(s.bb[5], x, t, t);
    fg::Goto(s.bb[5], s.bb[7]);
    fg::Ildlit(s.bb[6], t, 4);
    fg::Ildlit(s.bb[7], t, 7);
    fg::Return(s.bb[8], t);
    s.detect();
    Gra.sw.t4 = 0;
    GRA_LR *lr = s.range(t);
    ASSERT_GE(lr->LR_n_bbs, 7);
    int32_t checked = 0, loads = 0, stores = 0;
    for (int32_t window = 0; window < 2; window++) {
        if (window) gra_ref_bits_begin();
        for (int32_t partial = 0; partial < 2; partial++)
            for (uint16_t flags : {uint16_t(0), uint16_t(LRF_CONST)}) {
                Gra.partial_coloring = partial;
                lr->LR_flags = uint16_t((lr->LR_flags & ~LRF_CONST) | flags);
                for (uint32_t mask = 1; mask < (1u << 8); mask++) {
                    BV set;
                    BV_Init(&set, BB_Count, 0);
                    for (int32_t b = 1; b <= 8; b++)
                        if (mask & (1u << (b - 1))) BV_Set_Bit(&set, b);
                    std::vector<int32_t> load, store;
                    lists_by_definition(&set, lr, &load, &store);
                    fill_needed_lists(&set, lr, 1);
                    ASSERT_EQ(list_values(Gra.load_needed[1]), load) << "blocks " << mask << " partial " << partial;
                    ASSERT_EQ(list_values(Gra.store_needed[1]), store) << "blocks " << mask << " partial " << partial;
                    BV_Free_Words(&set);
                    checked++;
                    loads += !load.empty();
                    stores += !store.empty();
                }
            }
        if (window) gra_ref_bits_end();
    }
    EXPECT_EQ(checked, 2 * 2 * 2 * 255);
    EXPECT_GT(loads, 100);
    EXPECT_GT(stores, 100);
}

// While ranges are cut, a global's bits are kept by block once read: every write to the sets
// must reach the kept copy, or a later read would give the bits from before it. The writes are
// the allocator's own (gra_drop, gra_put) and the spill code's, which clears the exposed
// definition of a block whose last definition it deletes. Reading another global and back, and
// the end of the window, forget what was kept.
TEST(GraSplitRange, KeptBitsFollowEveryWriteToTheSets) {
    SplitScope s;
    s.blocks(3);
    TN *t = Gen_TN(4, 0), *u = Gen_TN(4, 0), *x = Gen_TN(4, 0);
    fg::Ildlit(s.bb[1], t, 1);
    fg::Ildlit(s.bb[1], u, 2);
    INSCH *def = fg::Append_Cell(s.bb[2], fg::Make_Ins(OP_ILDLIT, t, {fg::Lit(3)}));
    fg::Add(s.bb[3], x, t, u);
    s.detect();
    int32_t g = TN_Gtn(t), h = TN_Gtn(u);
    ASSERT_GE(g, 0);
    ASSERT_GE(h, 0);
    auto expect_sets = [&](const char *when) {
        for (int32_t gl : {g, h})
            for (int32_t b = 1; b <= 3; b++) {
                SCOPED_TRACE(std::string(when) + " block " + std::to_string(b) + " global " + std::to_string(gl));
                EXPECT_EQ(gra_livein(b, gl), gra_in(&LIVEIN, b, gl));
                EXPECT_EQ(gra_liveout(b, gl), gra_in(&LIVEOUT, b, gl));
                EXPECT_EQ(gra_edef(b, gl), gra_in(&EDEF, b, gl));
                EXPECT_EQ(gra_euse(b, gl), gra_in(&EUSE, b, gl));
            }
    };
    gra_ref_bits_begin();
    expect_sets("first reads");
    ASSERT_EQ(gra_edef(2, g), 1);
    ASSERT_EQ(gra_livein(3, g), 1);
    (void)gra_livein(3, g);
    gra_drop(&LIVEIN, 3, g);
    EXPECT_EQ(gra_livein(3, g), 0);
    gra_put(&LIVEIN, 3, g);
    EXPECT_EQ(gra_livein(3, g), 1);
    (void)gra_edef(2, g);
    fix_sets_for_deleted_insch(s.bb[2], def);
    Delete_INSCH(s.bb[2], def);
    EXPECT_EQ(gra_edef(2, g), 0) << "the spill code deleted block 2's only definition";
    EXPECT_EQ(gra_in(&EDEF, 2, g), 0);
    expect_sets("after the writes");
    gra_put(&EDEF, 2, h);
    expect_sets("after a write to the other global");
    gra_ref_bits_end();
    gra_put(&EDEF, 2, g);
    EXPECT_EQ(gra_edef(2, g), 1) << "outside the window every read goes to the sets";
    gra_ref_bits_begin();
    expect_sets("a new window");
    gra_ref_bits_end();
}

// A range cut piece by piece from its front, the way splitting cuts a range across the unit:
// after each cut what is left is stripped and split into its parts. Stripping the rest as a
// rest (which keeps from one cut to the next that the range was in one part and that nothing
// was left to strip, and then looks only around the blocks that left) must leave the same
// ranges, the same spill code and the same trace as stripping it from scratch each time. The
// unit: t set at the start, then diamonds in a row, each arm reading or setting t, so that
// cutting leaves blocks to strip; pieces of one to three blocks from the front of the range, and
// pieces of a diamond's head and join (0), which leave its left arm as a part of its own.
TEST(GraSplitRange, CuttingARestGivesWhatStrippingFromScratchGives) {
    struct Outcome {
        std::vector<std::vector<int32_t>> ranges;
        std::vector<Strings> code;
        std::string trace;
        size_t parts = 0;  // split off by the stripping (put on the retry list)
    };
    for (int32_t step : {1, 2, 3, 0}) {
        SCOPED_TRACE("pieces of " + std::to_string(step) + " blocks");
        Outcome outcome[2];
        for (int32_t as_rest = 0; as_rest < 2; as_rest++) {
            SplitScope s;
            const int32_t diamonds = 6, n = 1 + 4 * diamonds + 1;
            s.blocks(n);
            TN *t = Gen_TN(4, 0), *c = Gen_TN(4, 0), *x = Gen_TN(4, 0);
            fg::Ildlit(s.bb[1], t, 1);
            fg::Ildlit(s.bb[1], c, 2);
            for (int32_t d = 0; d < diamonds; d++) {
                // The left arm is two blocks, the second reading t: cut off at both ends, the arm
                // still holds the value from one block to the other and stays a part.
                int32_t head = 1 + 4 * d, left = head + 1, right = head + 3, join = head + 4;
                fg::Logif(s.bb[size_t(head)], 4, c, fg::Lit(d), s.bb[size_t(left)], s.bb[size_t(right)]);
                if (d % 2) fg::Ildlit(s.bb[size_t(left)], t, 10 + d);
                else fg::Add(s.bb[size_t(left)], x, t, c);
                fg::Add(s.bb[size_t(left) + 1], x, t, c);
                fg::Goto(s.bb[size_t(left) + 1], s.bb[size_t(join)]);
                if (d % 3 == 0) fg::Add(s.bb[size_t(right)], x, t, t);
                if (d % 3 == 1) fg::Ildlit(s.bb[size_t(right)], t, 20 + d);
            }
            fg::Return(s.bb[size_t(n)], t);
            s.detect();
            s.set_home(t, s.u.home(BETYPE_I4, 40, nullptr, "t"));
            Gra.sw.t4 = 1;
            Gra.sw.t8 = 0;
            Gra.partial_coloring = 1;
            gra_ref_bits_begin();
            GRA_LR *lr = s.range(t);
            build_interference_graph();
            s.trace();
            std::string text;
            while (lr->LR_n_bbs > (step ? step : 5)) {
                std::vector<int32_t> front, listed = list_values(lr->LR_bb_list);
                if (step)
                    front.assign(listed.begin(), listed.begin() + step);
                else
                    front = {listed[0], listed[4]};
                BV piece, rest;
                BV_Init(&piece, BB_Count, 0);
                BV_Init(&rest, BB_Count, 0);
                for (int32_t b : front) BV_Set_Bit(&piece, b);
                BV_Assign(&rest, &lr->LR_bbs);
                BV_Diff_With(&rest, &piece);
                fill_needed_lists(&rest, lr, 1);
                split_lr_bbs(lr, &piece, int32_t(front.size()));
                BV_Free_Words(&piece);
                BV_Free_Words(&rest);
                if (as_rest) strip_and_split_rest(lr, 1, front);
                else strip_and_split_lr(lr, 1);
                text += s.trace();
                // A range emptied by stripping is done with, as the rule after a cut frees it.
                if (lr->LR_n_bbs == 0) break;
            }
            gra_ref_bits_end();
            for (GRA_LR *r = Gra.live_list; r; r = r->LR_next)
                if (r->LR_tn == t->TN_number) outcome[as_rest].ranges.push_back(list_values(r->LR_bb_list));
            for (int32_t b = 1; b <= n; b++) outcome[as_rest].code.push_back(s.cells(b));
            outcome[as_rest].trace = text;
            outcome[as_rest].parts = list_values(Gra.retry_list).size();
            expect_graph_fresh();
        }
        EXPECT_EQ(outcome[1].ranges, outcome[0].ranges);
        EXPECT_EQ(outcome[1].code, outcome[0].code);
        EXPECT_EQ(outcome[1].trace, outcome[0].trace);
        EXPECT_NE(outcome[0].trace.find("deleted from LR"), std::string::npos) << "some block was stripped";
        EXPECT_EQ(outcome[1].parts, outcome[0].parts);
        if (!step) EXPECT_GT(outcome[0].parts, 1u) << "parts were split off";
    }
}

// The same shape through can_strip_non_global_bbs: block 3 only receives the value to pass it
// out of the set. With stores it is where the value leaves, and it stays with the blocks before
// it. Without stores it goes, and block by block the rest, which no longer pass the value on in
// a register.
TEST(GraSplitRange, CanStripOnlyTheBlocksTheValueMerelyEnters) {
    for (int32_t stores : {0, 1}) {
        SCOPED_TRACE(stores ? "with stores" : "without stores");
        SplitScope s;
        s.blocks(4);
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], t, 1);
        fg::Add(s.bb[4], x, t, t);
        s.detect();
        Gra.partial_coloring = 1;
        GRA_LR *lr = s.range_of(t, {1, 2, 3});
        BV set = s.set({1, 2, 3});
        s.trace();
        EXPECT_EQ(can_strip_non_global_bbs(lr, stores, &set), stores ? 0 : 1);
        std::vector<int32_t> left;
        for (int32_t b = BV_Find_Next(&set, 0); b >= 0; b = BV_Find_Next(&set, b + 1)) left.push_back(b);
        EXPECT_EQ(left, stores ? (std::vector<int32_t>{1, 2, 3}) : (std::vector<int32_t>{}));
        std::string trace = s.trace();
        if (stores)
            EXPECT_EQ(trace, "(Cannot remove any BBs from the LR.)\n");
        else
            EXPECT_EQ(trace.find("\tBB:3 can be deleted from LR" + std::to_string(lr->LR_num) + " (TN" +
                                 std::to_string(t->TN_number) + ", iter 1)\n"),
                      0u);
        BV_Free_Words(&set);
    }
}

// Blocks 1-5: 1 sets t and branches to 2 or 4, 2 sets t again, and 5 reads it; t's home is at
// 40(sp). Returns the piece {2, 3, 4} of t's range during partial colouring.
GRA_LR *entry_store_unit(SplitScope &s, TN *&t) {
    TN *x = Gen_TN(4, 0), *c = Gen_TN(4, 0);
    t = Gen_TN(4, 0);
    fg::Ildlit(s.bb[1], c, 0);
    fg::Ildlit(s.bb[1], t, 5);
    fg::Logif(s.bb[1], 1, c, c, s.bb[2], s.bb[4]);
    fg::Ildlit(s.bb[2], t, 7);
    fg::Add(s.bb[5], x, t, t);
    fg::Undef(t);
    s.detect();
    Gra.sw.t4 = 0;
    Gra.partial_coloring = 1;
    s.set_home(t, s.u.home(BETYPE_I4, 40, nullptr, "t"));
    return s.range_of(t, {2, 3, 4});
}

// Boundary code of a coloured piece {2, 3, 4}: 2 defines t and keeps it inside the piece; 3
// passes it on to 4, which block 1 outside the piece also reaches with t live, so the value
// leaves the piece at 3 (toward a block that reloads) and at 4 (toward 5). 3 stores t at its
// start, where the register holds it. 4 reloads it and stores nothing: a store at its start would
// write the register before the reload set it, and every way into 4 has left t in memory.
TEST(GraSplitRange, BoundaryCodeStoresNothingWhereTheValueIsReloaded) {
    SplitScope s;
    s.blocks(5);
    TN *t;
    GRA_LR *lr = entry_store_unit(s, t);
    ASSERT_EQ(lr_blocks(lr), (std::vector<int32_t>{2, 3, 4}));
    insert_partial_boundary_code(lr);
    std::string load = "OP_LOAD " + s.n(t) + " = sp, 40", store = "OP_STORE";
    EXPECT_EQ(s.cells(4), Strings{load});
    ASSERT_EQ(s.cells(3).size(), 1u);
    EXPECT_EQ(s.cells(3)[0].compare(0, store.size(), store), 0) << s.cells(3)[0];
    EXPECT_EQ(Gra.stores, 1);
    EXPECT_EQ(Gra.loads, 1);
}

// The same shape as a range of edges whose blocks have no register left. Block 2 lies one level
// deep, so its definition (weight 10) outweighs the store at 3 (weight 1) and the range goes on
// to its colour; block 4 goes first (the value enters it from 1 and leaves it to 5, neither in
// a register). The edge rule finds no colour after the boundary code went in, and the range is
// spilled whole. The store that the boundary code put at the start of 3 would write a register
// the value never reaches there; it goes, and the definition in 2 is stored where it happens.
TEST(GraSplitRange, APieceWithoutAColourKeepsNoStoreOfItsEntryRegister) {
    SplitScope s;
    s.blocks(5);
    s.nest({0, 1, 0, 0, 0});
    TN *t;
    GRA_LR *lr = entry_store_unit(s, t);
    lr->LR_flags |= LRF_PARTIAL | LRF_EDGES;
    for (int32_t b = 1; b <= 5; b++) BV_Clear_All(BV_Array_At(&GLOBAL_COLORS, uint32_t(b)));
    color_lr(lr);
    EXPECT_FALSE(on_live_list(lr));
    EXPECT_EQ(s.cells(3), Strings{});
    ASSERT_EQ(s.cells(2).size(), 2u);
    EXPECT_EQ(s.cells(2)[1].compare(0, 8, "OP_STORE"), 0) << s.cells(2)[1];
    EXPECT_EQ(Gra.stores, 1);
}

// Statistics over the range's blocks: counts, the weighted benefit (10 to the nest level per
// definition and per use), the first, last-defining, last-using and last blocks, the levels.
TEST(GraSplitRange, StatisticsCountAndWeighDefinitionsAndUses) {
    SplitScope s;
    s.blocks(4);
    s.nest({0, 1, 2, 1});
    TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0);
    fg::Ildlit(s.bb[1], t, 1);
    fg::Add(s.bb[2], x, t, t);
    fg::Ildlit(s.bb[2], t, 2);
    fg::Add(s.bb[4], x, t, x);
    fg::Undef(t);
    s.detect();
    GRA_LR *lr = s.range(t);
    lr->LR_flags = 0;
    LR_STATS st = collect_lr_def_use_stats(lr);
    EXPECT_EQ(st.n_defs, 2);
    EXPECT_EQ(st.n_uses, 2);
    EXPECT_EQ(st.benefit, 1 + 10 + 10 + 10);
    EXPECT_EQ(st.first_bb, 1);
    EXPECT_EQ(st.last_def_bb, 2);
    EXPECT_EQ(st.last_use_bb, 4);
    EXPECT_EQ(st.last_bb, 4);
    EXPECT_EQ(st.nest_min, 0);
    EXPECT_EQ(st.nest_max, 2);
    EXPECT_EQ(lr->LR_flags & (LRF_EDEF | LRF_EUSE), LRF_EDEF | LRF_EUSE);
    GRA_LR *empty = alloc_gra_lr();
    Gra.max_nest = 3;
    LR_STATS none = collect_lr_def_use_stats(empty);
    EXPECT_EQ(none.n_defs + none.n_uses + none.benefit, 0);
    EXPECT_EQ(none.nest_min, 3) << "a range without blocks gets the unit's highest level";
}

// Partial colouring of ranges a cut left small: without a definition or use the range is freed
// with no spill code; with a single block it is spilled whole; with no register left in its
// blocks it is spilled whole, never bound to a missing register; otherwise it is coloured and
// the value reaches it by a reload where it enters from outside.
TEST(GraSplitRange, PartialColouringFreesSpillsOrColours) {
    enum Want { FREED, SPILLED, COLORED };
    struct Case {
        const char *name;
        std::initializer_list<int32_t> bbs;
        bool no_registers;
        Want want;
        int32_t loads;
    };
    const Case cases[] = {
        {"no definition or use", {2}, false, FREED, 0},
        {"a single block", {3}, false, SPILLED, 1},
        {"no register left", {3, 4}, true, SPILLED, 2},
        {"coloured with a reload", {3, 4}, false, COLORED, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SplitScope s;
        s.blocks(4);
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], t, 1);
        fg::Add(s.bb[3], x, t, t);
        fg::Add(s.bb[4], x, t, x);
        s.detect();
        Gra.sw.t4 = 0;
        Gra.partial_coloring = 1;
        s.set_home(t, s.u.home(BETYPE_I4, 40, nullptr, "t"));
        GRA_LR *lr = s.range_of(t, c.bbs);
        lr->LR_flags |= LRF_PARTIAL;
        if (c.no_registers)
            for (int32_t b : c.bbs) BV_Clear_All(BV_Array_At(&GLOBAL_COLORS, uint32_t(b)));
        int32_t loads = Gra.loads;
        color_lr(lr);
        EXPECT_EQ(on_live_list(lr), c.want == COLORED);
        if (c.want == COLORED) {
            EXPECT_TRUE(lr->LR_flags & LRF_COLORED);
            EXPECT_GT(lr->LR_color, 0);
            EXPECT_EQ(Gra.loads - loads, 1) << "one reload where the value enters the range";
            EXPECT_EQ(s.cells(3).front(), "OP_LOAD " + s.n(t) + " = sp, 40");
        } else {
            EXPECT_EQ(lr->LR_color, -1);
            EXPECT_EQ(Gra.loads - loads, c.loads);
        }
    }
}

}  // namespace
}  // namespace splittest
