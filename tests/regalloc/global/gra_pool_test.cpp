// The live-range pool and the interference graph: block sizes and record numbers as ranges are
// taken and given back, the class matrix against the register table, interference over block
// intervals and sets, the graph's weighted counts, and counts past 16 bits.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/diag/trace.h"
#include "core/unit/bb.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_colored_at.h"
#include "regalloc/global/gra_lr.h"
#include "tests/regalloc/util_fixture.h"

namespace gra_pool_test {

// The captured trace of a test and the unit-wide state around it.
struct PoolScope {
    FILE *saved_trace = Trace_File;
    FILE *trace = tmpfile();
    int32_t saved_bb_count = BB_Count;
    explicit PoolScope(int32_t bb_count) {
        GRA_State_Reset();
        BB_Count = bb_count;
        Trace_File = trace;
    }
    ~PoolScope() {
        gra_free_pool();
        GRA_State_Reset();
        BB_Count = saved_bb_count;
        Trace_File = saved_trace;
        fclose(trace);
    }
    std::string text() {
        fflush(trace);
        std::string out;
        rewind(trace);
        for (int c; (c = fgetc(trace)) != EOF;) out += char(c);
        return out;
    }
};

std::vector<int32_t> live_numbers() {
    std::vector<int32_t> out;
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) out.push_back(lr->LR_num);
    return out;
}

TEST(GraPool, BlockSizesFollowTheGlobalCount) {
    struct Case {
        int32_t globals;
        std::vector<int32_t> sizes;  // the first blocks carved as ranges are taken
    };
    const Case cases[] = {
        {300, {300, 128, 64, 64}},
        {400, {400, 400, 64}},
        {351, {351, 351, 64}},
        {350, {350, 128, 64}},
        {257, {257, 128, 64}},
        {256, {256, 64, 64}},
        {129, {129, 64, 32, 32}},
        {128, {128, 32, 32, 32}},
        {5, {5, 32, 32}},
        {1, {1, 32, 32}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.globals);
        PoolScope scope(4);
        Gra.n_globals = c.globals;
        Gra.sw.t128 = 1;
        std::string expected;
        int32_t total = 0;
        for (int32_t size : c.sizes) {
            expected += "<gra> allocating block of " + std::to_string(size) + " LRs (" +
                        std::to_string(size * 116 + 4) + " bytes)\n";
            total += size;
        }
        // Taking one range more than the blocks hold carves exactly those blocks.
        for (int32_t i = 0; i < total - c.sizes.back() + 1; i++) alloc_gra_lr();
        EXPECT_EQ(scope.text(), expected);
        EXPECT_EQ(Gra.lr_count, total);
        // Every neighbour row was resized to the count, the first block's too.
        EXPECT_EQ(LR_Of_Num(0)->LR_neighbors.nbits, total);
        EXPECT_EQ(LR_Of_Num(total - 1)->LR_neighbors.nbits, total);
        EXPECT_EQ(LR_Of_Num(0)->LR_bbs.nbits, 4);
    }
}

TEST(GraPool, NumbersAreKeptForLifeAndFreedRecordsComeBackFirst) {
    PoolScope scope(6);
    Gra.n_globals = 3;
    GRA_LR *a = alloc_gra_lr(), *b = alloc_gra_lr(), *c = alloc_gra_lr();
    EXPECT_EQ((std::vector<int32_t>{a->LR_num, b->LR_num, c->LR_num}), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(live_numbers(), (std::vector<int32_t>{2, 1, 0}));  // newest first
    lr_add_bb(b, 3);
    b->LR_flags = LRF_COLORED | LRF_CONST;
    b->LR_color = 5;
    free_lr(b);
    EXPECT_EQ(live_numbers(), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(b->LR_n_bbs, 0);
    EXPECT_TRUE(BV_Is_Empty(&b->LR_bbs));
    EXPECT_EQ(b->LR_bb_list.first, &List_End);
    EXPECT_EQ(b->LR_color, -1);
    EXPECT_EQ(b->LR_pref_reg, -1);
    EXPECT_EQ(b->LR_flags, 0);
    EXPECT_EQ(b->LR_first_bb, 65535);
    GRA_LR *d = alloc_gra_lr();
    EXPECT_EQ(d, b);
    EXPECT_EQ(d->LR_num, 1);
    // The pool is full: the next range comes from a new block with the next number.
    GRA_LR *e = alloc_gra_lr();
    EXPECT_EQ(e->LR_num, 3);
    EXPECT_EQ(LR_Of_Num(1), b);
    EXPECT_EQ(LR_Of_Num(3), e);
    EXPECT_EQ(LR_Of_Num(Gra.lr_count), nullptr);
    EXPECT_EQ(live_numbers(), (std::vector<int32_t>{3, 1, 2, 0}));
    free_lr(a);  // the oldest, at the end of the live list
    free_lr(e);  // the newest, at its head
    EXPECT_EQ(live_numbers(), (std::vector<int32_t>{1, 2}));
}

TEST(GraPool, SplitOffRangeKeepsTheIdentityOnly) {
    PoolScope scope(6);
    Gra.n_globals = 2;
    GRA_LR *lr = alloc_gra_lr();
    lr->LR_tn = 17;
    lr->LR_global = 4;
    lr->LR_nregs = 2;
    lr->LR_flags = 0xFFFF;
    lr->LR_color = 9;
    lr->LR_pref_reg = 9;
    lr_add_bb(lr, 2);
    GRA_LR *piece = new_lr_like(lr);
    EXPECT_EQ(piece->LR_tn, 17);
    EXPECT_EQ(piece->LR_global, 4);
    EXPECT_EQ(piece->LR_nregs, 2);
    EXPECT_EQ(piece->LR_flags, LRF_CONST | LRF_RECOMPUTE | LRF_MEM_IMAGE | LRF_PLAIN_COUNT | LRF_PARTIAL | LRF_EDGES |
                                   LRF_PAIR);
    EXPECT_EQ(piece->LR_color, -1);
    EXPECT_EQ(piece->LR_n_bbs, 0);
}

TEST(GraPool, BlocksJoinOnceAndTheBoundsFollow) {
    PoolScope scope(10);
    Gra.n_globals = 1;
    GRA_LR *lr = alloc_gra_lr();
    for (int32_t b : {5, 3, 8, 3, 5, 9}) lr_add_bb(lr, b);
    EXPECT_EQ(lr->LR_n_bbs, 4);
    EXPECT_EQ(lr->LR_first_bb, 3);
    EXPECT_EQ(lr->LR_last_bb, 9);
    std::vector<int32_t> order;
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) order.push_back(c->value);
    EXPECT_EQ(order, (std::vector<int32_t>{5, 3, 8, 9}));
}

// The splitter's call-safe mode and the last narrowing at a call belong to one unit: a unit
// reset must not hand them to the next.
TEST(GraPool, ResetClearsTheCallWordsOfTheColouring) {
    Gra_Call_Safe = Gra_Restricted_At_Call = 1;
    GRA_State_Reset();
    EXPECT_EQ(Gra_Call_Safe, 0);
    EXPECT_EQ(Gra_Restricted_At_Call, 0);
}

bool exits_non_zero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

TEST(GraPoolDeath, CountPastTheSignedRangeIsOutOfLRs) {
    EXPECT_EXIT(
        {
            PoolScope scope(4);
            Set_Trace(TK_WORD4, 4);  // an internal error names its text under the checking switch
            Gra.n_globals = 10;
            Gra.lr_count = INT32_MAX - 20;
            alloc_gra_lr();
        },
        exits_non_zero, "Out of LRs");
}

TEST(GraPoolDeath, RefusedBlockIsOutOfMemory) {
    EXPECT_EXIT(
        {
            PoolScope scope(4);
            Gra.n_globals = 10;
            GRA_Heap_Alloc = [](size_t) -> void * { return nullptr; };
            alloc_gra_lr();
        },
        exits_non_zero, "GRA_Malloc: out of memory");
}

struct GraGraph : ::testing::Test {
    utiltest::UtilUnit unit;
    PoolScope scope{40};
    GraGraph() { Make_Class_Conflict_Matrix(); }
    // A range of a fresh TN over the given blocks.
    GRA_LR *range(std::vector<int32_t> bbs, int32_t size = 4, int32_t floating = 0) {
        TN *tn = Gen_TN(size, floating);
        GRA_LR *lr = alloc_gra_lr();
        lr->LR_tn = tn->TN_number;
        lr->LR_nregs = size == 8 && !floating ? 2 : 1;
        for (int32_t b : bbs) lr_add_bb(lr, b);
        return lr;
    }
};

TEST_F(GraGraph, ClassMatrixFromTheRegisterTable) {
    // 1 GPRs (r0 too), 2 pairs, 3 floats, 4 GPRs and pairs, 5 pairs and floats, 6 r0, 7 cr_all,
    // 8 condition fields, 9 l8, 10 c9, 11 fields, l8 and c9. A pair shares storage with its two
    // GPRs; cr_all has no components in common with the fields.
    const char *expected[12] = {
        nullptr,
        "11011100000",  // 1
        "11011000000",  // 2
        "00101000000",  // 3
        "11011100000",  // 4
        "11111000000",  // 5
        "10010100000",  // 6
        "00000010000",  // 7
        "00000001001",  // 8
        "00000000101",  // 9
        "00000000011",  // 10
        "00000001111",  // 11
    };
    for (int32_t a = 1; a <= 11; a++) {
        std::string row;
        for (int32_t b = 1; b <= 11; b++) row += Class_Conflict[a][b] ? '1' : '0';
        EXPECT_EQ(row, expected[a]) << "class " << a;
    }
    EXPECT_EQ(Class_Conflict_Made, 1);
}

TEST_F(GraGraph, InterferenceNeedsASharedBlockAndCompetingClasses) {
    struct Case {
        const char *what;
        std::vector<int32_t> a, b;
        int32_t b_size, b_float;
        int32_t expected;
    };
    const Case cases[] = {
        {"disjoint intervals", {1, 2, 3}, {4, 5}, 4, 0, 0},
        {"touching at one block", {1, 2, 3}, {3, 4}, 4, 0, 1},
        {"interleaved sets, no common block", {2, 4, 6, 8}, {3, 5, 7, 9}, 4, 0, 0},
        {"interleaved sets, one common block", {2, 4, 6, 8}, {3, 5, 6, 9}, 4, 0, 1},
        {"nested interval, holes only", {1, 10}, {3, 4, 5}, 4, 0, 0},
        {"same blocks, GPR and pair", {7}, {7}, 8, 0, 1},
        {"same blocks, GPR and float", {7}, {7}, 8, 1, 0},
        {"a range without blocks", {}, {1, 2}, 4, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GRA_LR *a = range(c.a), *b = range(c.b, c.b_size, c.b_float);
        EXPECT_EQ(lrs_interfere(a, b), c.expected);
        EXPECT_EQ(lrs_interfere(b, a), c.expected);
    }
}

TEST_F(GraGraph, GraphCountsWeighPairsTwiceAndRemovalRestoresThem) {
    GRA_LR *a = range({1, 2}), *p = range({2, 3}, 8), *f = range({2}, 8, 1), *c = range({3, 4});
    build_interference_graph();
    EXPECT_EQ(a->wght_ct, 2);  // the pair
    EXPECT_EQ(p->wght_ct, 2);  // a and c
    EXPECT_EQ(c->wght_ct, 2);  // the pair
    EXPECT_EQ(f->wght_ct, 0);
    EXPECT_TRUE(BV_Bit(&a->LR_neighbors, p->LR_num));
    EXPECT_FALSE(BV_Bit(&a->LR_neighbors, c->LR_num));

    Gra.sw.t32 = 1;
    remove_lr_from_graph(p);
    EXPECT_EQ(scope.text(), "Removing LR:" + std::to_string(p->LR_num) + ", tn" + std::to_string(p->LR_tn) +
                                " from graph\n");
    EXPECT_EQ(a->wght_ct, 0);
    EXPECT_EQ(c->wght_ct, 0);
    EXPECT_EQ(p->wght_ct, 0);
    EXPECT_TRUE(BV_Is_Empty(&p->LR_neighbors));
    EXPECT_FALSE(BV_Bit(&a->LR_neighbors, p->LR_num));

    // Back into the graph: the colours of coloured neighbours leave its feasible set.
    a->LR_flags |= LRF_COLORED;
    a->LR_color = 1;  // r3
    for (int32_t r : {1, 2, 3, 9}) BV_Set_Bit(&p->LR_feasible, r);
    p->LR_flags |= LRF_PLAIN_COUNT;
    rebuild_lr_neighbors(p);
    EXPECT_EQ(p->wght_ct, 2);
    EXPECT_EQ(a->wght_ct, 2);
    EXPECT_EQ(c->wght_ct, 2);
    EXPECT_FALSE(BV_Bit(&p->LR_feasible, 1));
    EXPECT_FALSE(BV_Bit(&p->LR_feasible, 9));  // the pair r3:r4 holds r3
    EXPECT_TRUE(BV_Bit(&p->LR_feasible, 2));
    EXPECT_EQ(p->n_avail_clrs, 2);
    // A second rebuild finds the bits in place and adds nothing to the neighbours.
    rebuild_lr_neighbors(p);
    EXPECT_EQ(a->wght_ct, 2);
    EXPECT_EQ(c->wght_ct, 2);
}

TEST_F(GraGraph, PruneDropsOnlyEdgesWithoutACommonBlock) {
    GRA_LR *r = range({1, 2, 3}), *x = range({1}), *y = range({3, 4});
    build_interference_graph();
    EXPECT_EQ(r->wght_ct, 2);
    // r loses block 1: x no longer meets it, y still does.
    BV_Clear_Bit(&r->LR_bbs, 1);
    prune_lr_interference(r);
    EXPECT_EQ(r->wght_ct, 1);
    EXPECT_EQ(x->wght_ct, 0);
    EXPECT_EQ(y->wght_ct, 1);
    EXPECT_FALSE(BV_Bit(&x->LR_neighbors, r->LR_num));
    EXPECT_TRUE(BV_Bit(&y->LR_neighbors, r->LR_num));
}

// The rows, counts and colours of every live range, in live-list order.
struct GraphState {
    std::vector<std::vector<int32_t>> rows;
    std::vector<int32_t> counts, avail;
    std::vector<std::string> feasible;
    bool operator==(const GraphState &o) const {
        return rows == o.rows && counts == o.counts && avail == o.avail && feasible == o.feasible;
    }
};

GraphState graph_state() {
    GraphState g;
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) {
        std::vector<int32_t> row;
        for (int32_t n = BV_Find_Next(&lr->LR_neighbors, 0); n >= 0; n = BV_Find_Next(&lr->LR_neighbors, n + 1))
            row.push_back(n);
        g.rows.push_back(row);
        g.counts.push_back(lr->wght_ct);
        g.avail.push_back(lr->n_avail_clrs);
        std::string f;
        for (int32_t r = 0; r < 12; r++) f += BV_Bit(&lr->LR_feasible, r) ? '1' : '0';
        g.feasible.push_back(f);
    }
    return g;
}

// The sweep over first blocks must find every pair that shares a block, however the spans nest:
// a long range that opens first and closes last, ranges that start on the same block, one that
// ends where the next starts, holes inside a span, an empty range, a pair and a float.
TEST_F(GraGraph, SweptGraphIsThePairwiseGraph) {
    struct Spec {
        std::vector<int32_t> bbs;
        int32_t size, floating;
    };
    const Spec specs[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 4, 0}, {{3, 4}, 4, 0},     {{3, 9}, 8, 0},
        {{4, 5, 6}, 4, 0},  {{6, 7}, 4, 0},  {{2, 30}, 4, 0},  {{10, 11}, 8, 1}, {{}, 4, 0},
        {{12, 13, 14}, 4, 0}, {{14}, 8, 0}, {{20, 21}, 4, 0}, {{15, 16, 17, 18, 19}, 4, 0}, {{5, 21}, 8, 1},
    };
    for (const Spec &sp : specs) range(sp.bbs, sp.size, sp.floating);
    build_interference_graph();
    std::vector<GRA_LR *> live;
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) live.push_back(lr);
    for (size_t i = 0; i < live.size(); i++) {
        int32_t count = 0;
        for (size_t j = 0; j < live.size(); j++) {
            if (i == j) continue;
            int32_t edge = i < j ? lrs_interfere(live[i], live[j]) : lrs_interfere(live[j], live[i]);
            EXPECT_EQ(BV_Bit(&live[i]->LR_neighbors, live[j]->LR_num), edge) << i << " and " << j;
            if (edge) count += live[j]->LR_nregs;
        }
        EXPECT_EQ(live[i]->wght_ct, count) << i;
    }
}

// A batch rebuilt from the ranges of its blocks ends as rebuilding each range in turn over the
// whole live list does: rows (stale bits of the old graph included), counts and the colours that
// coloured neighbours take away, also for a range listed twice. The wide range's blocks hold more
// entries than there are ranges, so the batch asks every range for it and the blocks' ranges for
// the others.
TEST_F(GraGraph, BatchRebuildIsOneRebuildAfterAnother) {
    GraphState results[2];
    for (int32_t batch = 0; batch < 2; batch++) {
        gra_free_pool();
        Gra.n_globals = 0;
        GRA_LR *wide = range({1, 2, 3, 4, 5, 6, 7, 8});
        GRA_LR *a = range({2, 3}), *b = range({3, 4}, 8), *c = range({7, 9});
        GRA_LR *d = range({9, 10}), *e = range({1, 8});
        build_interference_graph();
        // A stale edge the rebuild of c must drop on its side only.
        lr_add_edge(c, d);
        BV_Clear_Bit(&d->LR_bbs, 9);
        List_Delete(&d->LR_bb_list, 9);
        a->LR_flags |= LRF_COLORED;
        a->LR_color = 1;
        b->LR_flags |= LRF_COLORED;
        b->LR_color = 9;
        for (GRA_LR *lr : {wide, c, e})
            for (int32_t r : {1, 2, 3, 4, 9}) BV_Set_Bit(&lr->LR_feasible, r);
        std::vector<GRA_LR *> listed = {wide, c, e, c};
        if (batch) {
            rebuild_lr_neighbors_of(listed);
        } else {
            for (GRA_LR *lr : listed) rebuild_lr_neighbors(lr);
        }
        results[batch] = graph_state();
    }
    EXPECT_TRUE(results[0] == results[1]);
    EXPECT_FALSE(results[0].rows.empty());
}

// The coloured ranges that hold a block come from the notes made when they took their colours:
// in live-list order, without a range that gave the block up or a record freed since, and once
// for a record noted twice.
TEST_F(GraGraph, ColouredHoldersOfABlockFollowTheRangesAsTheyStand) {
    colored_at_reset();
    auto colour = [](GRA_LR *lr, int32_t color) {
        lr->LR_flags |= LRF_COLORED;
        lr->LR_color = int16_t(color);
        colored_at_note(lr);
    };
    auto holders = [](int32_t bb) {
        std::vector<GRA_LR *> out;
        colored_ranges_at(bb, &out);
        std::vector<int32_t> nums;
        for (GRA_LR *lr : out) nums.push_back(lr->LR_num);
        return nums;
    };
    GRA_LR *x = range({3, 4}), *y = range({3}), *z = range({3, 5}), *u = range({3});
    colour(x, 1);
    colour(z, 2);
    colour(y, 3);
    EXPECT_EQ(holders(3), (std::vector<int32_t>{z->LR_num, y->LR_num, x->LR_num}));  // u has no colour
    EXPECT_EQ(holders(5), (std::vector<int32_t>{z->LR_num}));
    EXPECT_TRUE(holders(6).empty());
    EXPECT_TRUE(holders(39).empty());
    // x gives block 3 up; y is freed and its record made again over block 3.
    BV_Clear_Bit(&x->LR_bbs, 3);
    List_Delete(&x->LR_bb_list, 3);
    int32_t y_num = y->LR_num;
    free_lr(y);
    GRA_LR *again = range({3});
    ASSERT_EQ(again->LR_num, y_num);
    EXPECT_EQ(holders(3), (std::vector<int32_t>{z->LR_num}));
    EXPECT_EQ(holders(4), (std::vector<int32_t>{x->LR_num}));
    // Coloured again, the newest range of the list comes first, once.
    colour(again, 4);
    colour(u, 5);
    EXPECT_EQ(holders(3), (std::vector<int32_t>{again->LR_num, u->LR_num, z->LR_num}));
    colored_at_forget();
    EXPECT_TRUE(holders(3).empty());
}

// Counts a 16-bit field would wrap: a range over 40,000 blocks, and one whose 20,000 pair
// neighbours weigh 40,000 registers, which must stay constrained however many colours it has.
TEST(GraPoolCounts, RangeOverFortyThousandBlocks) {
    PoolScope scope(40002);
    Gra.n_globals = 1;
    GRA_LR *wide = alloc_gra_lr();
    for (int32_t b = 1; b <= 40000; b++) lr_add_bb(wide, b);
    EXPECT_EQ(wide->LR_n_bbs, 40000);
    EXPECT_EQ(wide->LR_first_bb, 1);
    EXPECT_EQ(wide->LR_last_bb, 40000);
    EXPECT_EQ(wide->LR_bb_list.count, 40000u);
}

TEST(GraPoolCounts, FortyThousandNeighbourRegisters) {
    utiltest::UtilUnit unit;
    PoolScope scope(4);
    Gra.n_globals = 20002;  // one block holds them all
    Make_Class_Conflict_Matrix();
    GRA_LR *single = alloc_gra_lr();
    single->LR_tn = Gen_TN(4, 0)->TN_number;
    lr_add_bb(single, 1);
    GRA_LR *center = alloc_gra_lr();
    center->LR_tn = Gen_TN(8, 0)->TN_number;
    center->LR_nregs = 2;
    lr_add_bb(center, 1);
    for (int32_t i = 0; i < 20000; i++) {
        GRA_LR *n = alloc_gra_lr();
        n->LR_tn = center->LR_tn;
        n->LR_nregs = 2;
        lr_add_bb(n, 1);
    }
    rebuild_lr_neighbors(center);
    EXPECT_EQ(center->wght_ct, 40001);  // the single GPR range shares storage with the pairs
    EXPECT_EQ(single->wght_ct, 2);
    remove_lr_from_graph(single);
    EXPECT_EQ(center->wght_ct, 40000);
    remove_lr_from_graph(center);
    EXPECT_EQ(LR_Of_Num(20001)->wght_ct, 0);
}

}  // namespace gra_pool_test
