// Global register bindings: the builder's rules for entry and exit cells, the lookups, the merge
// of exit bindings, a refused pool block, and a fresh pool after the unit's memory is released.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/shared/grb.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using irtest::UnitScope;

int Blocks_Taken = 0;
void *counting_alloc(size_t n) {
    Blocks_Taken++;
    return malloc(n);
}
void *refusing_alloc(size_t) { return nullptr; }

int cells(const BB *bb) {
    int n = 0;
    for (const GRB *g = bb->BB_grb; g; g = g->GRB_next) n++;
    return n;
}

TEST(Grb, EntryThenExitInTheSameRegisterIsOneCell) {
    UnitScope unit;
    BB *bb = New_BB();
    TN *t = Gen_TN(4, 0);
    GRB *e = Build_GRB(t, 5, bb, 1, 0);
    GRB *x = Build_GRB(t, 5, bb, 0, 1);
    EXPECT_EQ(e, x);
    EXPECT_EQ(e->GRB_flags, GRB_LIVE_IN | GRB_LIVE_OUT);
    EXPECT_EQ(cells(bb), 1);
    // With both flags the cell stays whatever a later request asks.
    EXPECT_EQ(Build_GRB(t, 9, bb, 0, 1), e);
    EXPECT_EQ(Build_GRB(t, 9, bb, 1, 0), e);
    EXPECT_EQ(e->GRB_reg, 5);
    EXPECT_EQ(cells(bb), 1);
}

TEST(Grb, ExitInAnotherRegisterAddsASecondCell) {
    UnitScope unit;
    BB *bb = New_BB();
    TN *t = Gen_TN(4, 0);
    GRB *e = Build_GRB(t, 5, bb, 1, 0);
    GRB *x = Build_GRB(t, 6, bb, 0, 1);
    EXPECT_NE(e, x);
    EXPECT_EQ(bb->BB_grb, x);  // newest first
    EXPECT_EQ(GRB_Reg_On_Entry(t, bb), 5);
    EXPECT_EQ(GRB_Reg_On_Exit(t, bb), 6);
    EXPECT_EQ(GRB_Reg(t, bb), 6);
    // Both exist: the request picks one and nothing changes.
    EXPECT_EQ(Build_GRB(t, 7, bb, 1, 0), e);
    EXPECT_EQ(Build_GRB(t, 7, bb, 0, 1), x);
    EXPECT_EQ(cells(bb), 2);
    // An exit cell in the asked register gains the entry mark.
    TN *u = Gen_TN(4, 0);
    GRB *ux = Build_GRB(u, 3, bb, 0, 1);
    EXPECT_EQ(Build_GRB(u, 3, bb, 1, 0), ux);
    EXPECT_EQ(ux->GRB_flags, GRB_LIVE_IN | GRB_LIVE_OUT);
}

TEST(Grb, RegisterZeroIsFoundButNotLive) {
    UnitScope unit;
    BB *bb = New_BB();
    TN *t = Gen_TN(4, 0), *other = Gen_TN(4, 0);
    GRB *g = Build_GRB(t, 0, bb, 1, 1);
    EXPECT_EQ(Find_GRB_On_Entry(t, bb), g);
    EXPECT_EQ(Find_GRB_On_Exit(t, bb), g);
    EXPECT_EQ(GRB_Live_On_Entry(t, bb), 0);
    EXPECT_EQ(GRB_Live_On_Exit(t, bb), 0);
    Build_GRB(other, 4, bb, 1, 0);
    EXPECT_EQ(GRB_Live_On_Entry(other, bb), 1);
    EXPECT_EQ(GRB_Live_On_Exit(other, bb), 0);
    EXPECT_EQ(Find_GRB_On_Exit(other, bb), nullptr);
    EXPECT_EQ(Find_GRB(Gen_TN(4, 0), bb), nullptr);
    EXPECT_EQ(GRB_Reg(Gen_TN(4, 0), bb), 0);
}

TEST(Grb, MergeMakesTheExitsEqualToTheOtherBlocks) {
    UnitScope unit;
    BB *a = New_BB(), *b = New_BB();
    TN *p = Gen_TN(4, 0), *q = Gen_TN(4, 0), *r = Gen_TN(4, 0), *s = Gen_TN(4, 0);
    GRB *a_exit_only = Build_GRB(p, 1, a, 0, 1);
    GRB *a_both = Build_GRB(q, 2, a, 1, 1);
    GRB *a_entry = Build_GRB(r, 3, a, 1, 0);
    Build_GRB(q, 2, b, 0, 1);   // same TN, same register: a's cell gets the exit mark back
    Build_GRB(r, 8, b, 0, 1);   // same TN, another register: a new exit cell
    Build_GRB(s, 4, b, 1, 1);   // a TN a lacks
    Build_GRB(p, 1, b, 1, 0);   // an entry binding only: not taken
    Merge_GRB_Exits(a, b);
    for (const GRB *g = a->BB_grb; g; g = g->GRB_next) EXPECT_NE(g, a_exit_only);
    EXPECT_EQ(Find_GRB(p, a), nullptr);
    EXPECT_EQ(a_both->GRB_flags, GRB_LIVE_IN | GRB_LIVE_OUT);
    EXPECT_EQ(a_entry->GRB_flags, GRB_LIVE_IN);
    EXPECT_EQ(GRB_Reg_On_Exit(r, a), 8);
    EXPECT_EQ(GRB_Reg_On_Entry(r, a), 3);
    EXPECT_EQ(GRB_Reg_On_Exit(s, a), 4);
    EXPECT_EQ(Find_GRB_On_Entry(s, a), nullptr);
    EXPECT_EQ(cells(a), 4);
}

TEST(Grb, MergeIntoABlockOfOnlyExitBindings) {
    UnitScope unit;
    BB *a = New_BB(), *b = New_BB();
    TN *p = Gen_TN(4, 0), *q = Gen_TN(4, 0);
    Build_GRB(p, 1, a, 0, 1);
    Build_GRB(q, 2, a, 0, 1);
    Build_GRB(q, 6, b, 0, 1);
    Build_GRB(p, 7, b, 1, 1);
    Merge_GRB_Exits(a, b);
    EXPECT_EQ(cells(a), 2);
    EXPECT_EQ(GRB_Reg_On_Exit(q, a), 6);
    EXPECT_EQ(GRB_Reg_On_Exit(p, a), 7);
    EXPECT_EQ(Find_GRB_On_Entry(p, a), nullptr);
}

TEST(Grb, RefusedBlockAndAFreshPoolPerUnit) {
    Blocks_Taken = 0;
    GRB_Block_Alloc = counting_alloc;
    for (int unit_no = 0; unit_no < 2; unit_no++) {
        UnitScope unit;
        BB *bb = New_BB();
        for (int i = 0; i < 1200; i++) Build_GRB(Gen_TN(4, 0), 1 + i % 80, bb, 1, 0);
        EXPECT_EQ(cells(bb), 1200);
    }
    // 1200 cells need two blocks in each unit; the second unit started afresh.
    int per_unit = int((1200 * sizeof(GRB) + MEM_CHUNK_SIZE - 1) / MEM_CHUNK_SIZE);
    EXPECT_EQ(Blocks_Taken, 2 * per_unit);
    GRB_Block_Alloc = refusing_alloc;
    {
        UnitScope unit;
        BB *bb = New_BB();
        TN *t = Gen_TN(4, 0);
        auto r = mdtest::run_stopping([&] { Build_GRB(t, 1, bb, 1, 0); });
        EXPECT_EQ(r.status & 0xFF, 1048 & 0xFF);
        EXPECT_NE(r.err.find("Out of space in Build_GRB"), std::string::npos) << r.err;
    }
    GRB_Block_Alloc = malloc;
}

}  // namespace
