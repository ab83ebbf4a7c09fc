// The rules that decide whether a range on the spill list is cut or spilled whole, over small
// units built by hand with their nest levels given: the stop rules of the splitting loop, the
// blocks a piece may take at its edges, the rule applied to what a cut leaves, and the split
// count that turns whole spilling on for the rest of a unit.
#include <string>
#include <vector>

#include "core/md/registers.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_split.h"
#include "regalloc/shared/rclass.h"
#include "tests/regalloc/global/spill_fixture.h"

namespace splittest {
using namespace spilltest;
namespace {

// A unit whose blocks have nest levels and whose ranges are on the allocator's lists.
struct SplitUnit : SpillScope {
    int32_t saved_debug = GRA_Debug_Mode;
    SplitUnit() {
        GRA_Debug_Mode = 0;
        for (LIST *l : {&Gra.unconstrained, &Gra.spill_list, &Gra.retry_list, &Gra.load_needed[0],
                        &Gra.load_needed[1], &Gra.store_needed[0], &Gra.store_needed[1]})
            List_Init(l);
        Gra.split_threshold = 1000;
        Gra.precise_call_test = 1;
        Gra.all_call_blocks_count = 1;
        Gra.color_hint = -1;
    }
    ~SplitUnit() {
        for (LIST *l : {&Gra.unconstrained, &Gra.spill_list, &Gra.retry_list, &Gra.load_needed[0],
                        &Gra.load_needed[1], &Gra.store_needed[0], &Gra.store_needed[1]})
            List_Free(l);
        GRA_Debug_Mode = saved_debug;
        Gra_Call_Safe = 0;
    }
    void levels(std::initializer_list<int32_t> nest) {
        int32_t b = 1;
        for (int32_t n : nest) bb[size_t(b++)]->BB_nest = int16_t(n);
    }
    // Detection, with the classes of the TNs known to colouring.
    void ready() {
        detect();
        Make_TN_Rclass_Table(Current_TN + 50);
    }
    // A range over the given blocks only (a piece of the global's blocks).
    GRA_LR *piece(const TN *tn, std::initializer_list<int32_t> blocks) {
        Gra.n_globals = Glb.count;
        GRA_LR *lr = alloc_gra_lr();
        lr->LR_tn = tn->TN_number;
        lr->LR_global = TN_Gtn(tn);
        lr->LR_nregs = 1;
        lr->LR_flags = LRF_EDEF | LRF_EUSE;
        for (int32_t b : blocks) lr_add_bb(lr, b);
        compute_feasible_colors(lr);
        return lr;
    }
};

// Ranges that the loop of split_and_color_lr gives up on at once: nothing is cut (no region is
// traced) and every block of the range gets its spill code.
TEST(GraSplitRules, RangesNotWorthCuttingAreSpilledWhole) {
    struct Case {
        const char *what;
        std::vector<int32_t> nest;      // blocks 1-4
        std::vector<int32_t> blocks;    // the range
        Strings block2, block3;         // cells after the spill; empty: unchanged
        bool store1;                    // a store follows the definition in block 1
    };
    // t is defined in block 1 and read in block 3 (and block 4 returns s).
    const Case cases[] = {
        {"a range of one block", {0, 1, 1, 0}, {3}, {}, {"load", "add"}, false},
        {"one defining block, outside loops, and no use", {0, 0, 0, 0}, {1, 2}, {}, {}, true},
        {"one definition and one use, all at one level", {1, 1, 1, 0}, {1, 2, 3}, {}, {"load", "add"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SplitUnit s;
        s.blocks(4);
        ND *v = s.u.home(BETYPE_I4, 48, nullptr, "v");
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *y = Gen_TN(4, 0);
        fg::Add(s.bb[1], t, x, x);
        fg::Undef(t);
        fg::Add(s.bb[3], y, t, t);
        fg::Return(s.bb[4], y);
        s.levels({c.nest[0], c.nest[1], c.nest[2], c.nest[3]});
        s.ready();
        s.set_home(t, v);
        GRA_LR *lr = s.piece(t, {});
        for (int32_t b : c.blocks) lr_add_bb(lr, b);
        Gra.partial_coloring = 1;
        Gra.sw.t1 = 1;
        lr->LR_flags |= LRF_PARTIAL;
        std::string line = "split_and_color_lr (normal-split/spill): LR" + std::to_string(lr->LR_num) + " ";
        s.trace();
        split_and_color_lr(lr);
        std::string text = s.trace();
        EXPECT_EQ(text.find("\tadd BB:"), std::string::npos) << text;
        EXPECT_NE(text.find(line), std::string::npos) << text;
        EXPECT_FALSE(on_live_list(lr));
        Strings cells3 = s.cells(3);
        if (c.block3.empty()) {
            EXPECT_EQ(cells3.size(), 1u);
        } else {
            ASSERT_EQ(cells3.size(), 2u);
            EXPECT_EQ(cells3[0].rfind("OP_LOAD " + s.n(t), 0), 0u) << cells3[0];
        }
        Strings cells1 = s.cells(1);
        EXPECT_EQ(cells1.size(), c.store1 ? 2u : 1u);
        EXPECT_EQ(text.find("SPILL: Insert store of (4 bytes) TN" + std::to_string(t->TN_number) + " in BB:1") !=
                      std::string::npos,
                  c.store1)
            << text;
    }
}

// The classification: kinds, the chosen use (a marked start block before a deeper unmarked
// one), and a start block that falls back to the deepest block with a free register.
TEST(GraSplitRules, ClassificationPicksTheDeepestUseAndAFreeStart) {
    SplitUnit s;
    s.blocks(5);
    TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *y = Gen_TN(4, 0), *z = Gen_TN(4, 0);
    fg::Add(s.bb[1], t, x, x);
    fg::Undef(t);
    fg::Add(s.bb[2], y, t, t);
    fg::Add(s.bb[3], z, t, y);
    fg::Add(s.bb[4], t, z, t);
    fg::Return(s.bb[5], t);
    s.levels({0, 2, 1, 1, 0});
    s.ready();
    GRA_LR *lr = s.piece(t, {1, 2, 3, 4, 5});
    Gra.sw.t4 = 1;
    s.trace();
    SPLIT_CLASS k = classify_spill_lr(lr);
    EXPECT_EQ(k.kind, 7);
    EXPECT_EQ(k.n_defs, 2);
    EXPECT_EQ(k.n_uses, 4);
    EXPECT_EQ(k.use_bb, 2) << "the deepest use";
    EXPECT_EQ(k.start_bb, 2);
    EXPECT_EQ(k.last_def_bb, 4);
    EXPECT_EQ(k.nest_min, 0);
    EXPECT_EQ(k.nest_max, 2);
    EXPECT_EQ(k.single_nest, 0);
    std::string tn = std::to_string(t->TN_number), num = std::to_string(lr->LR_num);
    EXPECT_EQ(s.trace(), "\nLR" + num + " (TN" + tn + ", 4 bytes) to be spilled has 2 DEFs, 4 USEs (5 BBs: 1..5)\n"
                         "\tnest_min = 0, nest_max = 2\n"
                         "\tsingle nest is FALSE, start wave with BB:2\n"
                         "\t(last) DEF in BB:4, nest 1, (some) USE in BB:2, nest 2\n");

    // A block the front end marked wins over a deeper use.
    s.bb[3]->BB_flag |= 1u << 19;
    k = classify_spill_lr(lr);
    EXPECT_EQ(k.use_bb, 3);
    EXPECT_EQ(k.start_bb, 3);
    // No register left at the marked block: the deepest referencing block that has one, the
    // last met on equal levels.
    BV_Clear_All(BV_Array_At(&GLOBAL_COLORS, 3));
    BV_Clear_All(BV_Array_At(&GLOBAL_COLORS, 2));
    k = classify_spill_lr(lr);
    EXPECT_EQ(k.use_bb, 3);
    EXPECT_EQ(k.start_bb, 4);
    for (int32_t b = 1; b <= 5; b++) BV_Clear_All(BV_Array_At(&GLOBAL_COLORS, uint32_t(b)));
    EXPECT_EQ(classify_spill_lr(lr).start_bb, 0) << "no block has a register";
}

TEST(GraSplitRules, KindsByDefiningAndUsingBlocks) {
    struct Case {
        std::vector<int32_t> blocks;
        int32_t kind;
    };
    // Block 1 defines t, block 2 reads it, block 3 reads and defines it, block 4 reads it and
    // block 5 neither: the kind counts the range's defining and using blocks.
    const Case cases[] = {
        {{5}, 1}, {{2, 4}, 2}, {{1}, 3}, {{1, 2}, 4}, {{1, 2, 4}, 5}, {{1, 3}, 6}, {{1, 2, 3, 4}, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        SplitUnit s;
        s.blocks(5);
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *y = Gen_TN(4, 0);
        fg::Add(s.bb[1], t, x, x);
        fg::Add(s.bb[2], y, t, t);
        fg::Add(s.bb[3], y, t, y);
        fg::Add(s.bb[3], t, y, x);
        fg::Add(s.bb[4], y, t, y);
        fg::Undef(t);
        fg::Undef(y);
        fg::Return(s.bb[5], y);
        s.ready();
        GRA_LR *lr = s.piece(t, {});
        for (int32_t b : c.blocks) lr_add_bb(lr, b);
        EXPECT_EQ(classify_spill_lr(lr).kind, c.kind);
    }
}

// The split count: once more ranges were given to split_and_color_lr than the unit's
// threshold allows, each further range is spilled whole without being looked at.
TEST(GraSplitRules, TheRangeAfterTheThresholdRunsInFullSpillMode) {
    SplitUnit s;
    s.blocks(3);
    std::vector<TN *> tns;
    TN *x = Gen_TN(4, 0), *sum = Gen_TN(4, 0);
    for (int32_t i = 0; i < 30; i++) {
        TN *t = Gen_TN(4, 0);
        fg::Add(s.bb[1], t, x, x);
        tns.push_back(t);
    }
    TN *acc = x;
    for (TN *t : tns) {
        TN *n = Gen_TN(4, 0);
        fg::Add(s.bb[3], n, acc, t);
        acc = n;
    }
    fg::Add(s.bb[3], sum, acc, acc);
    fg::Return(s.bb[3], sum);
    s.levels({0, 1, 2});
    s.ready();
    for (TN *t : tns) {
        GRA_LR *lr = s.range(t);
        List_Append(&Gra.spill_list, lr->LR_num);
        lr->LR_flags |= LRF_SPILL_LISTED;
        // No register anywhere: every range that is looked at is spilled whole as well.
        BV_Clear_All(&lr->LR_feasible);
    }
    for (int32_t b = 1; b <= 3; b++) BV_Clear_All(BV_Array_At(&GLOBAL_COLORS, uint32_t(b)));
    Gra.split_threshold = 25;
    Gra.sw.t1 = 1;
    Gra.sw.t4 = 0;
    s.trace();
    spill_lrs_in_spill_list();
    std::string text = s.trace();
    std::vector<std::string> modes;
    for (size_t at = 0; (at = text.find("split_and_color_lr (", at)) != std::string::npos; at++)
        modes.push_back(text.substr(at + 20, text.find(')', at) - at - 20));
    ASSERT_EQ(modes.size(), 30u) << text;
    for (size_t i = 0; i < modes.size(); i++)
        EXPECT_EQ(modes[i], i < 25 ? "normal-split/spill" : "full-spill") << "range " << i + 1;
    EXPECT_EQ(text.rfind("(Partial) Spill of the LRs that are in the spill-list\n", 0), 0u);
    EXPECT_EQ(Gra.full_spill_mode, 1);
    EXPECT_EQ(gra_spill_list_empty(), 1);
    EXPECT_EQ(Gra.split_count, 30);
}

// The threshold itself, as the set-up computes it from the unit's size: 25 only for units of at
// least 351 blocks (BB_Count) and 701 globals.
TEST(GraSplitRules, TheThresholdIsSmallOnlyForLargeUnits) {
    struct Case {
        int32_t blocks;   // BB_Count - 1
        int32_t globals;
        int32_t threshold;
    };
    for (const Case &c : {Case{350, 701, 25}, Case{349, 701, 1000}, Case{350, 700, 1000}}) {
        SCOPED_TRACE(std::to_string(c.blocks) + " blocks, " + std::to_string(c.globals) + " globals");
        SplitUnit s;
        s.blocks(c.blocks);
        TN *x = Gen_TN(4, 0), *acc = Gen_TN(4, 0);
        std::vector<TN *> values;
        fg::Ildlit(s.bb[1], x, 3);
        fg::Ildlit(s.bb[size_t(c.blocks)], acc, 4);
        for (int32_t i = 0; i < c.globals; i++) {
            TN *t = Gen_TN(4, 0);
            fg::Add(s.bb[1], t, x, x);
            values.push_back(t);
        }
        for (TN *t : values) {
            TN *n = Gen_TN(4, 0);
            fg::Add(s.bb[size_t(c.blocks)], n, acc, t);
            acc = n;
        }
        fg::Return(s.bb[size_t(c.blocks)], acc);
        s.detect();
        ASSERT_EQ(BB_Count, c.blocks + 1);
        ASSERT_EQ(Glb.count, c.globals);
        Gra.sw = GRA_SWITCHES{};
        gra_setup();
        EXPECT_EQ(Gra.split_threshold, c.threshold);
        // What the set-up made beyond the fixture's own tables.
        GRA_Free(Gra.homes);
        GRA_Free(Gra.writers);
        Gra.writers = nullptr;
        for (BV *b : {&Gra.bbs_a, &Gra.bbs_b, &Gra.bbs_c, &Gra.call_bbs}) BV_Free_Words(b);
    }
}

// A piece {3} inside a loop (blocks 2-4 at level 1, block 3 at level 2) is offered the
// blocks next to it; each row breaks one condition of joining.
TEST(GraSplitRules, EdgeBlocksJoinOnlyShallowerAndWhole) {
    struct Case {
        const char *what;
        int32_t u, side;
        std::vector<int32_t> piece;
        std::vector<int32_t> listed;    // blocks already on the piece list
        int32_t level2;                 // nest level of block 2
        bool call_after_use;            // block 4 calls after reading t
        int32_t expect;
    };
    const Case cases[] = {
        {"a shallower predecessor joins", 2, 1, {3}, {}, 1, false, 1},
        {"a predecessor as deep as the piece", 2, 1, {3}, {}, 2, false, 0},
        {"a deeper predecessor", 2, 1, {3}, {}, 3, false, 0},
        {"a successor joins on its entry side", 4, 0, {3}, {}, 1, false, 1},
        {"a block with a neighbour of the range outside the piece", 2, 0, {3}, {}, 1, false, 0},
        {"a second block carrying the value through", 2, 1, {1, 3}, {4}, 1, false, 0},
        {"one block carrying the value through", 2, 1, {1, 3}, {}, 1, false, 1},
        {"a call block whose use comes before a call", 4, 0, {3}, {}, 1, true, 0},
        {"a call block on its exit side", 2, 1, {3}, {}, 1, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SplitUnit s;
        s.blocks(5);
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *y = Gen_TN(4, 0), *z = Gen_TN(4, 0);
        // t is defined in block 1 and read in blocks 3, 4 and 5; block 4 loops back to 3.
        fg::Add(s.bb[1], t, x, x);
        fg::Undef(t);
        fg::Add(s.bb[3], y, t, t);
        fg::Add(s.bb[4], z, t, y);
        if (c.call_after_use) {
            fg::Call(s.bb[4]);
            s.bb[2]->BB_flag |= 0x20;
        }
        fg::Logif(s.bb[4], 1, z, y, s.bb[3], s.bb[5]);
        fg::Add(s.bb[5], y, t, z);
        fg::Return(s.bb[5], y);
        s.levels({0, c.level2, 2, 1, 0});
        s.ready();
        GRA_LR *lr = s.piece(t, {1, 2, 3, 4, 5});
        BV piece;
        BV_Init(&piece, BB_Count, 0);
        for (int32_t b : c.piece) BV_Set_Bit(&piece, b);
        if (c.listed.size()) {
            for (int32_t b : c.listed) BV_Set_Bit(&piece, b);
        }
        LIST listed;
        List_Init(&listed);
        for (int32_t b : c.listed) List_Append(&listed, b);
        Gra.partial_coloring = 1;
        int32_t got = edge_block_can_join(c.u, 2, lr, c.side, &piece, &listed);
        EXPECT_EQ(got, c.expect);
        EXPECT_EQ((lr->LR_flags & LRF_EDGES) != 0, c.expect == 1);
        List_Free(&listed);
        BV_Free_Words(&piece);
    }
}

// The piece a wave left is settled before the cut: blocks it does not carry the value through in
// a register leave it, and the blocks next to a loop, one level up, join it at its edges, so that
// the value is loaded before the loop and stored after it rather than on every trip.
TEST(GraSplitRules, APieceSettlesWithTheBlocksAroundItsLoop) {
    struct Case {
        const char *what;
        std::vector<int32_t> piece;
        bool calls_at_setup;   // switch 14/0x800
        int32_t spill;
        std::vector<int32_t> after;
    };
    // Blocks 2 and 3 are a loop (level 1); t is set in block 1 and read in blocks 3 and 4.
    const Case cases[] = {
        {"the loop takes its entry and exit blocks", {2, 3}, false, 0, {1, 2, 3, 4}},
        {"left alone under 14/0x800", {2, 3}, true, 0, {2, 3}},
        {"a block the value only enters from outside", {4}, false, 1, {}},
        {"the exit block joins a piece that holds the entry", {1, 2, 3}, false, 0, {1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SplitUnit s;
        s.blocks(4);
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *y = Gen_TN(4, 0), *z = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], x, 2);
        fg::Add(s.bb[1], t, x, x);
        fg::Undef(t);
        fg::Add(s.bb[3], y, t, t);
        fg::Logif(s.bb[3], 1, y, y, s.bb[2], s.bb[4]);
        fg::Add(s.bb[4], z, t, t);
        fg::Return(s.bb[4], z);
        s.levels({0, 1, 1, 0});
        s.ready();
        GRA_LR *lr = s.piece(t, {1, 2, 3, 4});
        Gra.partial_coloring = 1;
        Gra.sw.calls_at_setup = c.calls_at_setup;
        BV piece;
        BV_Init(&piece, BB_Count, 0);
        for (int32_t b : c.piece) BV_Set_Bit(&piece, b);
        EXPECT_EQ(split_or_spill(lr, &piece), c.spill);
        if (!c.spill) {
            std::vector<int32_t> after;
            for (int32_t b = BV_Find_Next(&piece, 0); b >= 0; b = BV_Find_Next(&piece, b + 1)) after.push_back(b);
            EXPECT_EQ(after, c.after);
            EXPECT_EQ((lr->LR_flags & LRF_EDGES) != 0, c.after.size() > c.piece.size());
        }
        BV_Free_Words(&piece);
    }
}

// What a cut leaves: no blocks, or blocks that neither read nor write the value, is freed; a
// constant, recomputable or memory image without a read, or a single block, is spilled whole.
TEST(GraSplitRules, TrivialRangesAreFreedOrSpilledWhole) {
    struct Case {
        const char *what;
        std::vector<int32_t> blocks;
        uint16_t flags;
        int32_t expect;   // 0 kept, 1 freed or spilled
        bool spilled;     // spill code was written
    };
    // t is defined in block 1 and read in block 3; block 2 only passes it on.
    const Case cases[] = {
        {"no blocks", {}, 0, 1, false},
        {"only a block the value passes", {2}, 0, 1, false},
        {"one block", {3}, 0, 1, true},
        {"a recomputable value without a read", {1, 2}, LRF_RECOMPUTE, 1, true},
        {"a memory image without a read", {1, 2}, LRF_MEM_IMAGE, 1, true},
        {"a plain value without a read", {1, 2}, 0, 0, false},
        {"a read and a definition", {1, 2, 3}, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SplitUnit s;
        s.blocks(3);
        ND *v = s.u.home(BETYPE_I4, 52, nullptr, "v");
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *y = Gen_TN(4, 0);
        fg::Add(s.bb[1], t, x, x);
        fg::Undef(t);
        fg::Add(s.bb[3], y, t, t);
        fg::Return(s.bb[3], y);
        s.ready();
        s.set_home(t, v);
        GRA_LR *lr = s.piece(t, {});
        for (int32_t b : c.blocks) lr_add_bb(lr, b);
        lr->LR_flags |= c.flags;
        Gra.partial_coloring = 1;
        s.trace();
        EXPECT_EQ(trivial_range_rule(lr), c.expect);
        EXPECT_EQ(on_live_list(lr), c.expect == 0);
        std::string text = s.trace();
        EXPECT_EQ(text.find("SPILL:") != std::string::npos, c.spilled) << text;
    }
}

}  // namespace
}  // namespace splittest
