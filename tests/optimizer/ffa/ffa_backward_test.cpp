// The backward any-path solver over the region hierarchy against a plain iterative solver written
// here over the flattened graph (every real block, its successors through PE blocks mapped to the
// real blocks their exits reach, no regions), on a table of small graphs with use and def sets
// drawn from a fixed generator.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "optimizer/ffa/ffa_data.h"
#include "optimizer/region/opt_graph.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/optimizer/flow_graph.h"

namespace ffa_backward_test {

constexpr int32_t BITS = 45;  // crosses a word boundary
using Set = std::vector<bool>;

TN *X() { return fg::Tn(); }

bool pseudo(int32_t f) { return Opt_BB_Table[f]->BB_flag & (BBF_PH | BBF_PE | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT); }

// The real blocks of the final numbering (the graph's own and the holders the analysis made).
std::vector<int32_t> real_blocks() {
    std::vector<int32_t> out;
    for (int32_t f = 0; f < Cur_BBcnt; f++)
        if (!pseudo(f)) out.push_back(f);
    return out;
}

// Where an edge into f leads among the real blocks: through PE blocks to the block their exit
// reaches; -1 for the dummy exit and for a PH (the header is a successor of its own).
int32_t real_target(int32_t f) {
    while (Opt_BB_Table[f]->BB_flag & BBF_PE) {
        if (Opt_BB_Table[f]->BB_flag & BBF_DUMMY_EXIT) return -1;
        f = Succ_BBs.lists[f].first->value;
    }
    return Opt_BB_Table[f]->BB_flag & BBF_PH ? -1 : f;
}

// The flattened graph: every real block with its successors mapped to real blocks.
std::map<int32_t, std::vector<int32_t>> flattened() {
    std::map<int32_t, std::vector<int32_t>> g;
    for (int32_t f : real_blocks()) {
        std::vector<int32_t> &succ = g[f];
        for (LIST_CELL *c = Succ_BBs.lists[f].first; c != &List_End; c = c->next) {
            int32_t t = real_target(c->value);
            bool seen = false;
            for (int32_t x : succ) seen |= x == t;
            if (t >= 0 && !seen) succ.push_back(t);
        }
    }
    return g;
}

struct Case {
    const char *name;
    int32_t blocks;
    std::function<void(fg::Graph &)> shape;
    int32_t regions;  // including region 0: the shape is the one meant
};

const std::vector<Case> &cases() {
    static const std::vector<Case> table = {
        {"nested_loops", 6,
         [](fg::Graph &g) {
             fg::Logif(g[4], 1, X(), X(), g[3], g[5]);
             fg::Logif(g[5], 1, X(), X(), g[2], g[6]);
         },
         3},
        {"loop_with_two_exits", 5,
         [](fg::Graph &g) {
             fg::Logif(g[1], 1, X(), X(), g[2], g[5]);
             fg::Logif(g[2], 1, X(), X(), g[5], g[3]);
             fg::Logif(g[3], 1, X(), X(), g[5], g[4]);
             fg::Goto(g[4], g[2]);
         },
         2},
        {"improper_region", 4,
         [](fg::Graph &g) {
             fg::Logif(g[1], 1, X(), X(), g[2], g[3]);
             fg::Logif(g[2], 1, X(), X(), g[3], g[4]);
             fg::Logif(g[3], 1, X(), X(), g[2], g[4]);
         },
         2},
        {"improper_inside_a_loop", 6,
         [](fg::Graph &g) {
             fg::Logif(g[2], 1, X(), X(), g[3], g[4]);
             fg::Logif(g[3], 1, X(), X(), g[4], g[5]);
             fg::Logif(g[4], 1, X(), X(), g[3], g[5]);
             fg::Logif(g[5], 1, X(), X(), g[2], g[6]);
         },
         3},
        // guard, DOHEAD, a loop tested at its bottom, DOTAIL
        {"dohead_loop", 5,
         [](fg::Graph &g) {
             fg::Logif(g[1], 4, X(), X(), g[2], g[5]);
             fg::Dohead(g[2], g[3], g[4]);
             fg::Logif(g[3], 4, X(), X(), g[3], g[4]);
             fg::Dotail(g[4], g[5]);
         },
         2},
        // three nested loops whose innermost leaves all three at once, then a loop after them
        {"exit_through_three_levels", 9,
         [](fg::Graph &g) {
             fg::Logif(g[4], 1, X(), X(), g[5], g[9]);
             fg::Logif(g[5], 1, X(), X(), g[4], g[6]);
             fg::Logif(g[6], 1, X(), X(), g[3], g[7]);
             fg::Logif(g[7], 1, X(), X(), g[2], g[8]);
             fg::Logif(g[8], 1, X(), X(), g[8], g[9]);
         },
         5},
        // headers 2..13 fall into one another, latches 14..25 close them innermost first
        {"twelve_nested_loops", 26,
         [](fg::Graph &g) {
             for (int32_t k = 0; k < 12; k++) fg::Logif(g[14 + k], 1, X(), X(), g[13 - k], g[15 + k]);
         },
         13},
        {"sibling_inner_loops", 6,
         [](fg::Graph &g) {
             fg::Logif(g[3], 1, X(), X(), g[3], g[4]);
             fg::Logif(g[4], 1, X(), X(), g[4], g[5]);
             fg::Logif(g[5], 1, X(), X(), g[2], g[6]);
         },
         4},
    };
    return table;
}

// The use and def sets of the real blocks, by block, from a fixed generator: a bit is used in
// about one block of five and defined in about three of ten, in some blocks both (read first,
// then set).
struct Local {
    std::map<int32_t, Set> use, def;
};
Local draw(const std::vector<int32_t> &blocks, uint32_t seed) {
    Local l;
    uint32_t x = seed * 2654435761u + 12345u;
    auto next = [&] {
        x = x * 1103515245u + 12345u;
        return (x >> 16) % 10;
    };
    for (int32_t b : blocks) {
        Set u(BITS), d(BITS);
        for (int32_t i = 0; i < BITS; i++) {
            uint32_t r = next();
            u[size_t(i)] = r < 2;
            d[size_t(i)] = r == 0 || r == 2 || r == 3;
        }
        l.use[b] = u;
        l.def[b] = d;
    }
    return l;
}

// The reference: in(b) = use(b) | (out(b) - def(b)), out(b) = the union of in(s), by plain
// round-robin iteration over the flattened graph.
struct Solution {
    std::map<int32_t, Set> in, out;
};
Solution reference(const std::map<int32_t, std::vector<int32_t>> &graph, const Local &l) {
    Solution s;
    for (const auto &e : graph) s.in[e.first] = s.out[e.first] = Set(BITS);
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto &e : graph) {
            int32_t b = e.first;
            Set out(BITS), in(BITS);
            for (int32_t t : e.second)
                for (int32_t i = 0; i < BITS; i++) out[size_t(i)] = out[size_t(i)] || s.in[t][size_t(i)];
            for (int32_t i = 0; i < BITS; i++)
                in[size_t(i)] = l.use.at(b)[size_t(i)] || (out[size_t(i)] && !l.def.at(b)[size_t(i)]);
            if (in != s.in[b] || out != s.out[b]) changed = true;
            s.in[b] = in;
            s.out[b] = out;
        }
    }
    return s;
}

Set bits_of(BV_ARRAY *a, int32_t f) {
    Set s(BITS);
    for (int32_t i = 0; i < BITS; i++) s[size_t(i)] = BV_Bit(BV_Array_At(a, uint32_t(f)), i) != 0;
    return s;
}
std::string text(const Set &s) {
    std::string t;
    for (bool b : s) t += b ? '1' : '0';
    return t;
}

// The graph through the region analysis, as the driver runs it.
void analyse(fg::Graph &g) {
    Opt_Alloc_Stage(1, int32_t((int64_t(BB_Count) + 100) * 5 / 4));
    Opt_No_Exit = 1;
    ASSERT_EQ(Build_Opt_Flowgraph(g.size()), -1);
    Opt_Alloc_Stage(2, 0);
    ASSERT_EQ(cfa_find_regions_entry(0), 0);
    Opt_Free_Stage(2);
    cfa_order_and_nest(0);
}

// Four block arrays over the final numbering, use and def from the drawn sets.
struct Arrays {
    BV_ARRAY in = {}, out = {}, use = {}, def = {};
    Arrays(const Local &l) {
        for (BV_ARRAY *a : {&in, &out, &use, &def}) BV_Array_Init(a, 0, uint32_t(Cur_BBcnt), BITS, 0);
        fill(l, &use, &def);
    }
    static void fill(const Local &l, BV_ARRAY *use, BV_ARRAY *def) {
        for (const auto &e : l.use)
            for (int32_t i = 0; i < BITS; i++) {
                if (e.second[size_t(i)]) BV_Set_Bit(BV_Array_At(use, uint32_t(e.first)), i);
                if (l.def.at(e.first)[size_t(i)]) BV_Set_Bit(BV_Array_At(def, uint32_t(e.first)), i);
            }
    }
    ~Arrays() {
        for (BV_ARRAY *a : {&in, &out, &use, &def}) BV_Array_Free(a);
    }
    BACKWARD_SETS sets() { return {&in, &out, &use, &def}; }
};

// The solver's in/out at every real block equal the reference's; a PE's in-set is that of the
// real block its exits lead to, a PH's that of its region's header.
void expect_solution(BV_ARRAY *in, BV_ARRAY *out, const Solution &want) {
    for (const auto &e : want.in) {
        int32_t f = e.first;
        EXPECT_EQ(text(bits_of(in, f)), text(e.second)) << "in of BB" << f;
        EXPECT_EQ(text(bits_of(out, f)), text(want.out.at(f))) << "out of BB" << f;
    }
    for (int32_t f = 0; f < Cur_BBcnt; f++) {
        BB *b = Opt_BB_Table[f];
        if (b->BB_flag & BBF_PE) {
            int32_t t = real_target(f);
            EXPECT_EQ(text(bits_of(in, f)), text(t < 0 ? Set(BITS) : want.in.at(t))) << "in of PE BB" << f;
        }
        if (b->BB_flag & BBF_PH) {
            int32_t h = Rgn_Table[PH_Region[f]]->hdrbbnum;
            EXPECT_EQ(text(bits_of(in, f)), text(want.in.at(h))) << "in of PH BB" << f;
        }
    }
}

TEST(RegionBackwardDataflow, EqualsThePlainSolverOnEveryShape) {
    for (const Case &c : cases()) {
        for (uint32_t seed = 0; seed < 4; seed++) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            fg::Graph g(c.blocks);
            c.shape(g);
            analyse(g);
            ASSERT_EQ(Rgn_Count, c.regions);
            Local l = draw(real_blocks(), seed);
            Solution want = reference(flattened(), l);
            {
                Arrays a(l);
                // Whatever the arrays held, the whole-graph call starts from nothing.
                BV_Array_Set_All(&a.in);
                BV_Array_Set_All(&a.out);
                Region_Backward_Dataflow(0, 1, a.sets());
                expect_solution(&a.in, &a.out, want);
                // Solved sets stay as they are when a region is solved again, on its own
                // (cleared and solved from its exits) or continued.
                for (int32_t r = 1; r < Rgn_Count; r++) {
                    Region_Backward_Dataflow(r, 1, a.sets());
                    Region_Backward_Dataflow(r, 0, a.sets());
                }
                expect_solution(&a.in, &a.out, want);
            }
            if (seed == 0) {
                // The aggressive motion's sets: its own in and out arrays over the summaries'.
                BV_Array_Init(&AM_Load_Uses, 0, uint32_t(Cur_BBcnt), BITS, 0);
                BV_Array_Init(&AM_Load_Defs, 0, uint32_t(Cur_BBcnt), BITS, 0);
                Arrays::fill(l, &AM_Load_Uses, &AM_Load_Defs);
                Aggressive_Motion_Dataflow();
                ASSERT_EQ(AM_In.count, uint32_t(Cur_BBcnt));
                expect_solution(&AM_In, &AM_Out, want);
                // Arrays already made (by the entry) are reused, whatever they hold.
                BV *first = AM_In.base;
                BV_Array_Set_All(&AM_In);
                BV_Array_Set_All(&AM_Out);
                Aggressive_Motion_Dataflow();
                EXPECT_EQ(AM_In.base, first);
                expect_solution(&AM_In, &AM_Out, want);
                Ffa_Free_Aggressive();
                for (BV_ARRAY *x : {&AM_Load_Defs, &AM_Load_Uses, &AM_In, &AM_Out}) EXPECT_EQ(x->base, nullptr);
            }
            Opt_Free_Stage(5);
        }
    }
}

// A region's exits are read, not made: a nested region solved on its own from PE sets that
// are given gets what they say, and nothing outside its blocks changes.
TEST(RegionBackwardDataflow, NestedRegionReadsItsExits) {
    fg::Graph g(4);
    fg::Logif(g[3], 1, X(), X(), g[2], g[4]);  // loop 2..3, exit to 4
    analyse(g);
    ASSERT_EQ(Rgn_Count, 2);
    Local l = draw(real_blocks(), 9);
    for (int32_t f : real_blocks()) l.use[f] = l.def[f] = Set(BITS);
    l.use[g[2]->BB_id][3] = true;
    l.def[g[3]->BB_id][7] = true;
    Arrays a(l);
    int32_t pe = -1;
    for (int32_t f = 0; f < Cur_BBcnt; f++)
        if ((Opt_BB_Table[f]->BB_flag & BBF_PE) && !(Opt_BB_Table[f]->BB_flag & BBF_DUMMY_EXIT)) pe = f;
    ASSERT_GE(pe, 0);
    BV_Set_Bit(BV_Array_At(&a.in, uint32_t(pe)), 7);
    BV_Set_Bit(BV_Array_At(&a.in, uint32_t(pe)), 11);
    BV_Set_Bit(BV_Array_At(&a.in, uint32_t(g[1]->BB_id)), 20);  // outside: kept
    Region_Backward_Dataflow(1, 1, a.sets());
    Set h(BITS), latch(BITS);
    h[3] = h[11] = true;  // 7 is defined in the latch before the exit
    latch[3] = latch[11] = true;
    EXPECT_EQ(text(bits_of(&a.in, g[2]->BB_id)), text(h));
    EXPECT_EQ(text(bits_of(&a.in, g[3]->BB_id)), text(latch));
    EXPECT_TRUE(BV_Bit(BV_Array_At(&a.in, uint32_t(g[1]->BB_id)), 20));
    EXPECT_TRUE(BV_Bit(BV_Array_At(&a.in, uint32_t(pe)), 7));
    Opt_Free_Stage(5);
}

// Arrays that do not cover the graph, or a region that does not exist, stop with an internal
// error instead of reading past them.
TEST(RegionBackwardDataflow, RefusesArraysAndRegionsOutOfRange) {
    fg::Graph g(3);
    fg::Logif(g[2], 1, X(), X(), g[2], g[3]);
    analyse(g);
    Local l = draw(real_blocks(), 1);
    Arrays a(l);
    BV_ARRAY short_out = {};
    BV_Array_Init(&short_out, 0, uint32_t(Cur_BBcnt - 1), BITS, 0);
    BV_ARRAY narrow_def = {};
    BV_Array_Init(&narrow_def, 0, uint32_t(Cur_BBcnt), BITS - 20, 0);
    struct Bad {
        const char *name;
        int32_t region;
        BACKWARD_SETS sets;
        const char *says;
    } bad[] = {
        {"short array", 0, {&a.in, &short_out, &a.use, &a.def}, "vectors for"},
        {"narrow sets", 0, {&a.in, &a.out, &a.use, &narrow_def}, "bits, not"},
        {"no such region", 2, a.sets(), "no region 2 of 2"},
        {"negative region", -1, a.sets(), "no region -1"},
    };
    mdtest::ShowInternalText show;
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        mdtest::StopResult r = mdtest::run_stopping([&] { Region_Backward_Dataflow(b.region, 1, b.sets); });
        EXPECT_NE(r.status, -1);
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    }
    BV_Array_Free(&short_out);
    BV_Array_Free(&narrow_def);
    Opt_Free_Stage(5);
}

}  // namespace ffa_backward_test
