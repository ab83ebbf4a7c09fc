// The decisions of the main global optimizations on vectors filled by hand: a small domain of
// blocks is set up directly (slot maps, block table, regions, the stage sets), so that each
// formula, the region bookkeeping, the refusal and the growth of the tables are checked on
// inputs worked out here, apart from the analysis that fills the vectors in a real run.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/diag/diag.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_tables.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/opt_controls.h"
#include "optimizer/opt_malloc.h"
#include "optimizer/region/opt_graph.h"
#include "tests/core/md/md_stop_guard.h"

namespace mgo_decisions_test {

constexpr int32_t WIDTH = 16;  // expression numbers 0 .. 15

std::set<int32_t> bits(const BV *v) {
    std::set<int32_t> out;
    if (!v) return out;
    for (int32_t i = 0; i < v->nbits; i++)
        if (BV_Bit(v, i)) out.insert(i);
    return out;
}

void put(BV *v, const std::set<int32_t> &s) {
    BV_Clear_All(v);
    for (int32_t e : s) BV_Set_Bit(v, e);
}

// A whole-graph domain of `count` blocks (block 0 the dummy entry), each with its flags and
// region, and every family of stages 6 to 10 made empty (Transp and the placement and
// availability families cleared too, so that a row names every bit it wants).
struct Domain {
    std::vector<BB> blocks;
    std::vector<BB *> table;
    std::vector<int32_t> rgn;
    std::vector<int32_t> slot_of, bb_of;
    // What the domain replaces, put back at the end.
    BB **saved_table = Opt_BB_Table;
    int32_t saved_table_size = Opt_BB_Table_Size, saved_cur = Cur_BBcnt, saved_rgns = Rgn_Count,
            saved_max = Max_TNcnt;
    int32_t *saved_bb_rgn = BB_Rgn;

    Domain(const std::vector<uint32_t> &flags, const std::vector<int32_t> &regions, int32_t rgn_count) {
        int32_t n = int32_t(flags.size());
        blocks.assign(size_t(n), BB{});
        for (int32_t b = 0; b < n; b++) {
            blocks[b].BB_flag = flags[b];
            table.push_back(&blocks[b]);
            slot_of.push_back(b);
            bb_of.push_back(b);
        }
        rgn = regions;
        Opt_BB_Table = table.data();
        Opt_BB_Table_Size = n;
        Cur_BBcnt = n;
        BB_Rgn = rgn.data();
        Rgn_Count = rgn_count;
        Max_TNcnt = WIDTH;
        Fsa_Per_Region = 0;
        Fsa_BB_Slot = slot_of.data();
        Fsa_BB_Slot_Size = n;
        Fsa_Slot_BB = bb_of.data();
        Fsa_Slot_Count = n;
        for (int32_t stage = 6; stage <= 10; stage++) {
            Opt_Alloc_Stage_Sets(stage, 0, n - 1, WIDTH - 1);
            Fsa_Bind_Families(stage);
        }
        for (BV **f : {Transp, Not_Changed, Av_In, Av_Out, Xpp_In, Xpp_Out})
            for (int32_t s = 0; s < n; s++) BV_Clear_All(Opt_Own_Vector(f, s));
        BV_Array_Init(&Rgn_Pre_Exprs, 0, uint32_t(rgn_count), WIDTH, 0);
    }
    ~Domain() {
        Fsa_Release(11);
        Mgo_Reset();
        Fsa_BB_Slot = Fsa_Slot_BB = nullptr;
        Fsa_BB_Slot_Size = Fsa_Slot_Count = 0;
        Opt_BB_Table = saved_table;
        Opt_BB_Table_Size = saved_table_size;
        Cur_BBcnt = saved_cur;
        BB_Rgn = saved_bb_rgn;
        Rgn_Count = saved_rgns;
        Max_TNcnt = saved_max;
    }
};

// One expression in one block: the inputs that are set, and the three decisions worked out by
// hand from what each decision means.
struct FormulaRow {
    const char *what;
    bool xpp_in, xpp_out, av_out, transp, ant_loc, sr_transp, sr_kill, ypp_out;
    bool qinsert, qdelete, oinsert;
};

const FormulaRow Formula_Rows[] = {
    // what                                               xin xout av  tr  ant srt srk yout  qi qd oi
    {"wanted after, not there, blocked at entry",          0,  1,  0,  1,  0,  0,  0,  0,   1, 0, 0},
    {"wanted after, already available at the end",        0,  1,  1,  1,  0,  0,  0,  0,   0, 0, 0},
    {"placeable at entry and passing through",             1,  1,  0,  1,  0,  0,  0,  0,   0, 0, 0},
    {"placeable at entry but the block kills it",          1,  1,  0,  0,  0,  0,  0,  0,   1, 0, 0},
    {"upward-exposed and placeable at entry: deleted",     1,  0,  0,  1,  1,  0,  0,  0,   0, 1, 0},
    {"upward-exposed, not placeable at entry: kept",       0,  0,  0,  1,  1,  0,  0,  0,   0, 0, 0},
    {"crosses the step, deleted here: updated",            1,  0,  0,  1,  1,  1,  0,  0,   0, 1, 1},
    {"crosses the step, placed later: updated",            1,  1,  0,  1,  0,  1,  0,  0,   0, 0, 1},
    {"crosses the step, live temporary only: updated",     0,  0,  0,  1,  0,  1,  0,  1,   0, 0, 1},
    {"recomputed after the step: no update",               0,  0,  0,  1,  0,  1,  1,  1,   0, 0, 0},
    {"recomputed after the step but deleted: updated",     1,  0,  0,  1,  1,  1,  1,  0,   0, 1, 1},
    {"inserted here: the insertion holds the new value",   0,  1,  0,  1,  0,  1,  0,  0,   1, 0, 0},
    {"crosses the step, wanted nowhere: no update",        0,  0,  0,  1,  0,  1,  0,  0,   0, 0, 0},
};

TEST(MgoDecisions, FormulasOfOneBlock) {
    Domain d({BBF_DUMMY_ENTRY, 0}, {0, 0}, 1);
    std::set<int32_t> sets[8];
    int32_t e = 1;
    for (const FormulaRow &r : Formula_Rows) {
        const bool in[8] = {r.xpp_in, r.xpp_out, r.av_out, r.transp, r.ant_loc, r.sr_transp, r.sr_kill, r.ypp_out};
        for (int32_t k = 0; k < 8; k++)
            if (in[k]) sets[k].insert(e);
        e++;
    }
    BV **families[8] = {Xpp_In, Xpp_Out, Av_Out, Transp, Ant_Loc, Sr_Transp, Sr_Kill, Ypp_Out};
    for (int32_t k = 0; k < 8; k++) put(Opt_Own_Vector(families[k], 1), sets[k]);
    mgo_make_pre_vectors(0, 1);
    e = 1;
    for (const FormulaRow &r : Formula_Rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(BV_Bit(Qinsert[1], e), int32_t(r.qinsert));
        EXPECT_EQ(BV_Bit(Qdelete[1], e), int32_t(r.qdelete));
        EXPECT_EQ(BV_Bit(Oinsert[1], e), int32_t(r.oinsert));
        // Availability is widened by placement for the application.
        EXPECT_EQ(BV_Bit(Av_Out[1], e), int32_t(r.av_out || r.xpp_out));
        EXPECT_EQ(BV_Bit(Av_In[1], e), int32_t(r.xpp_in));
        e++;
    }
    // The dummy entry decides nothing.
    EXPECT_TRUE(bits(Qinsert[0]).empty());
}

// The slices of the final numbering: region 0 holds blocks 1 .. 3, 2 the PH standing for
// region 1; region 1 is 4 .. 6 (4 its header), region 2 is 7 .. 8 (7 its header). Expression 5
// is updated and deleted in region 0; 1 updated and deleted in region 1; 2 updated in region 1
// but deleted only in region 0; 3 updated and deleted in region 2; 4 has every input of a
// decision in the PH, which decides nothing.
TEST(MgoDecisions, RegionBookkeepingAndProxies) {
    Domain d({BBF_DUMMY_ENTRY, 0, BBF_PH, 0, BBF_PROPER_HDR, 0, 0, BBF_PROPER_HDR, 0},
             {0, 0, 0, 0, 1, 1, 1, 2, 2}, 3);
    auto deleted = [](int32_t b, std::set<int32_t> s) {
        put(Opt_Own_Vector(Ant_Loc, b), s);
        put(Opt_Own_Vector(Xpp_In, b), s);
        put(Opt_Own_Vector(Transp, b), s);
    };
    auto updated = [](int32_t b, std::set<int32_t> s) {
        put(Opt_Own_Vector(Sr_Transp, b), s);
        put(Opt_Own_Vector(Ypp_Out, b), s);
    };
    updated(1, {5});
    deleted(3, {2, 5});
    deleted(4, {1});
    updated(5, {1, 2});
    updated(7, {3});
    deleted(8, {3});
    deleted(2, {4});
    updated(2, {4});
    put(Xpp_Out[2], {4});
    mgo_make_pre_vectors(1, 8);
    EXPECT_EQ(bits(BV_Array_At(&Rgn_Pre_Exprs, 0)), (std::set<int32_t>{5}));
    EXPECT_EQ(bits(BV_Array_At(&Rgn_Pre_Exprs, 1)), (std::set<int32_t>{1}));
    EXPECT_EQ(bits(BV_Array_At(&Rgn_Pre_Exprs, 2)), (std::set<int32_t>{3}));
    EXPECT_EQ(bits(Oinsert[5]), (std::set<int32_t>{1, 2}));
    for (BV **f : {Qinsert, Qdelete, Oinsert}) EXPECT_TRUE(bits(f[2]).empty());
    EXPECT_TRUE(bits(Av_In[2]).empty());
}

// The refusal by counts: each row one expression deleted in `del` blocks and inserted in `ins`.
TEST(MgoDecisions, RefusalByCounts) {
    struct Row {
        int32_t del, ins;
        int32_t refused;
    };
    const Row rows[] = {{1, 3, 0}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 0}, {1, 10, 0}, {1, 12, 0},
                        {2, 5, 0}, {0, 5, 0}, {12, 5, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.del) + " deletions, " + std::to_string(r.ins) + " insertions");
        std::vector<uint32_t> flags(14, 0);
        flags[0] = BBF_DUMMY_ENTRY;
        Domain d(flags, std::vector<int32_t>(14, 0), 1);
        for (int32_t b = 1; b <= r.ins; b++) BV_Set_Bit(Qinsert[b], 7);
        for (int32_t b = 1; b <= r.del; b++) BV_Set_Bit(Qdelete[14 - b], 7);
        // Another expression with an ordinary cost does not change the answer.
        BV_Set_Bit(Qinsert[1], 9);
        BV_Set_Bit(Qdelete[2], 9);
        EXPECT_EQ(mgo_pre_too_costly(13, 1), r.refused);
    }
}

void *refusing_heap(size_t) { return nullptr; }
int32_t Heap_Calls = 0;
void *second_refused(size_t size) { return ++Heap_Calls == 2 ? nullptr : malloc(size); }

// A refused request for either count array refuses the domain instead of ending the run.
TEST(MgoDecisions, RefusedCountArraysRefuseTheDomain) {
    Domain d({BBF_DUMMY_ENTRY, 0, 0}, {0, 0, 0}, 1);
    BV_Set_Bit(Qinsert[1], 3);
    BV_Set_Bit(Qdelete[2], 3);
    void *(*saved)(size_t) = Opt_Heap_Alloc;
    for (void *(*heap)(size_t) : {refusing_heap, second_refused}) {
        Heap_Calls = 0;
        Opt_Heap_Alloc = heap;
        int32_t answer = mgo_pre_too_costly(2, 1);
        Opt_Heap_Alloc = saved;
        EXPECT_EQ(answer, 1);
    }
    EXPECT_EQ(mgo_pre_too_costly(2, 1), 0);
}

// Growth: the limit grows by 256 when the TNs reach it, the maps keep their entries (identity in
// whole-graph mode), new TNs of a per-region domain get the next expression numbers (those of a
// scratch block first), and availability and the tables by expression widen with them.
TEST(MgoDecisions, GrowthForNewTns) {
    struct Row {
        const char *what;
        int32_t per_region;
    };
    for (const Row &r : {Row{"whole graph", 0}, Row{"per region", 1}}) {
        SCOPED_TRACE(r.what);
        Domain d({BBF_DUMMY_ENTRY, 0, 0}, {0, 0, 0}, 1);
        int32_t saved_tn = Current_TN, saved_domain = Opt_Domain, saved_last = Opt_Last_TN;
        Opt_Domain = r.per_region ? 0 : 1;
        Max_TNcnt = 300;
        Opt_Alloc_Stage(5, Max_TNcnt);
        Fsa_Per_Region = r.per_region;
        if (r.per_region) {
            Opt_TN_Expr[20] = 1;  // the domain numbered TNs 20 and 21
            Opt_Expr_TN[1] = 20;
            Opt_TN_Expr[21] = 2;
            Opt_Expr_TN[2] = 21;
            Fsa_Expr_Count = 2;
        }
        Ffa_Alloc_Array(&Rgn_Inv, 1, 300);
        Mgo_Do_SR = 1;
        Mgo_Make_Tables(WIDTH);
        // A scratch block whose instruction makes TN 305, and TNs 299 .. 304 made before it.
        TN made{};
        made.TN_number = 305;
        INS ins{};
        ins.INS_TN = &made;
        INSCH cell{};
        cell.INSCH_ins = &ins;
        BB scratch{};
        scratch.BB_firstINSCH = scratch.BB_lastINSCH = &cell;
        Current_TN = 306;
        mgo_grow_for_new_tn(&scratch, 299);
        EXPECT_EQ(Opt_Last_TN, 305);
        EXPECT_EQ(Max_TNcnt, 556);
        EXPECT_EQ(Opt_Map_Size, 556);
        EXPECT_GE(Rgn_Inv.base[0].nbits, 306);
        EXPECT_GE(Sr_Placed_TNs->nbits, 556);
        EXPECT_GE(Sr_Shadow_TNs.count, 556u);
        if (r.per_region) {
            EXPECT_EQ(Opt_TN_Expr[20], 1);
            EXPECT_EQ(Opt_TN_Expr[305], 3);
            for (int32_t t = 299; t <= 304; t++) EXPECT_EQ(Opt_TN_Expr[t], t - 295) << t;
            EXPECT_EQ(Opt_Expr_TN[3], 305);
            EXPECT_EQ(Fsa_Expr_Count, 9);
            EXPECT_GE(Av_Out[1]->nbits, 19);
            EXPECT_GE(Mgo_Kept_Sets.base[0].nbits, 19);
            EXPECT_EQ(Opt_TN_Expr[400], 0);
        } else {
            for (int32_t t : {20, 299, 305, 555}) EXPECT_EQ(Opt_TN_Expr[t], t);
            EXPECT_GE(Av_Out[1]->nbits, 306);
            EXPECT_GE(Mgo_Expr_Words, 306);
        }
        // Only the maps: the rest of stage 5 is the graph, which this domain borrows.
        Opt_Free(Opt_TN_Expr);
        Opt_Free(Opt_Expr_TN);
        Opt_TN_Expr = Opt_Expr_TN = nullptr;
        Opt_Map_Size = 0;
        Ffa_Free_Array(&Rgn_Inv);
        Fsa_Per_Region = 0;
        Fsa_Expr_Count = 0;
        Current_TN = saved_tn;
        Opt_Domain = saved_domain;
        Opt_Last_TN = saved_last;
    }
}

// A count of TNs the limit cannot grow to ends the run with the system's message, before any
// table is touched.
TEST(MgoDecisions, LimitOverflowIsFatal) {
    int32_t saved_tn = Current_TN, saved_max = Max_TNcnt;
    Max_TNcnt = INT32_MAX - 100;
    Current_TN = INT32_MAX - 50;
    mdtest::StopResult stop = mdtest::run_stopping([] { mgo_grow_for_new_tn(nullptr, 2); });
    Current_TN = saved_tn;
    EXPECT_EQ(Max_TNcnt, INT32_MAX - 100);
    Max_TNcnt = saved_max;
    EXPECT_EQ(stop.status, MSG_FATAL_TEXT);
    EXPECT_NE(stop.err.find("Program too big: ran out of temporary names"), std::string::npos) << stop.err;
}

}  // namespace mgo_decisions_test
