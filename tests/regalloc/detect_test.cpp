// Global detection in process: the rule that makes a TN global, counted calls and the leaf flag,
// numbering, nest levels at start-up, the TN-to-global map with its growth and stops, refused
// storage, block weights, the dense and sparse priority tables, the reservation split of a
// block, the innermost-loop test and the scaling of local requests.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/diag/trace.h"
#include "core/ir/ir_unit.h"
#include "core/md/md_unit_setup.h"
#include "core/md/registers.h"
#include "core/run/controls.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/dup_globals.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/glb_tables.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/detect/reg_reservations.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/rclass.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/optimizer/flow_graph.h"
#include "tests/regalloc/unit_fixture.h"

namespace detect_test {

// Saves what the tests change of the run-wide state and puts it back.
struct DetectScope {
    // The member initialisers run before the constructor body, so these values are read before
    // Find_Globals_Reset can touch anything. Where a test also has a Graph, the scope is declared
    // first and is therefore destroyed after it.
    TN *sp = Sp_TN;
    int32_t first_regular = First_Regular_TN;
    intptr_t mopt = Control_Table[CTRL_mopt].current, reg = Control_Table[CTRL_reg].current;
    TRACE_STATE trace = Trace_State;
    DetectScope() { Find_Globals_Reset(); }
    ~DetectScope() {
        Find_Globals_Reset();
        Sp_TN = sp;
        First_Regular_TN = first_regular;
        Control_Table[CTRL_mopt].current = mopt;
        Control_Table[CTRL_reg].current = reg;
        Trace_State = trace;
        // The two allocation hooks are not saved but set back to the C library's functions, so a
        // test that ends with a refusing hook in place cannot affect the next one.
        GRA_Heap_Alloc = malloc;
        GRA_Heap_Realloc = realloc;
        Rclass_Reset();
        GRA_Leaf_Flag = 0;
    }
};

// Glb.gtn_tn is indexed by global number and holds TN numbers. The set drops the order, for tests
// that ask only which TNs became global.
std::set<int32_t> global_tns() {
    std::set<int32_t> s;
    for (int32_t g = 0; g < Glb.gtn_tn_len; g++) s.insert(Glb.gtn_tn[g]);
    return s;
}

TEST(Detect, TheGlobalRule) {
    struct Case {
        const char *what;
        int32_t shape;  // which unit below
        bool global;    // whether x is global
    };
    const Case cases[] = {
        {"used in a later block than its definition", 0, true},
        {"used before its definition in the same block", 1, true},
        {"its own result's operand, as the block's first definition", 2, true},
        {"defined, then used, in each block", 3, false},
        {"a LOGIF compares it after its definition in the block", 4, false},
        {"a LOGIF compares it, defined in another block", 5, true},
        {"a dummy operand", 6, false},
    };
    // Each shape gets a fresh scope and graph, so the globals found for one case cannot show up in
    // the next.
    for (const Case &c : cases) {
        DetectScope scope;
        fg::Graph g(2);
        TN *x = fg::Tn(), *y = fg::Tn();
        TN *one = fg::Lit(1);
        switch (c.shape) {
        case 0:
            fg::Ins(g[1], OP_COPY, x, {one});
            fg::Ins(g[2], OP_IADD, y, {x, one});
            break;
        case 1:
            fg::Ins(g[2], OP_IADD, y, {x, one});
            fg::Ins(g[2], OP_COPY, x, {one});
            break;
        case 2:
            // The addition reads x before it writes it, so the value read must come from outside
            // the block, although the same instruction is also the block's first definition.
            fg::Ins(g[2], OP_IADD, x, {x, one});
            break;
        case 3:
            // Each block sets x before reading it, so no value of x crosses a block boundary. Two
            // blocks mentioning a TN is not enough to make it global.
            fg::Ins(g[1], OP_COPY, x, {one});
            fg::Ins(g[1], OP_IADD, y, {x, one});
            fg::Ins(g[2], OP_COPY, x, {one});
            fg::Ins(g[2], OP_IADD, y, {x, one});
            break;
        case 4:
        case 5:
            // Block 2 loops back to block 1 on x; x is set in block 2 or in block 1.
            fg::Ins(g[c.shape == 4 ? 2 : 1], OP_COPY, x, {one});
            fg::Logif(g[2], 1, x, one, g[1], g[1]);
            break;
        case 6:
            // The read below has no definition ahead of it, as in shape 1, and yet x must not
            // become global: the flag decides.
            x->TN_flags |= TN_DUMMY;
            fg::Ins(g[2], OP_IADD, y, {x, one});
            break;
        }
        unitfix::Detect_First_Flow();
        EXPECT_EQ(global_tns().count(x->TN_number) == 1, c.global) << c.what;
        EXPECT_EQ(TN_Gtn(one), -1) << c.what << ": a literal is never global";
    }
}

TEST(Detect, DedicatedParmTnsOfAOneBlockUnit) {
    DetectScope scope;
    fg::Graph g(1);
    TN *sp = fg::Tn();
    sp->TN_flags |= TN_PARM;
    sp->TN_reg = 85;
    Sp_TN = sp;
    // Placing the limit one past sp makes sp a dedicated TN, while x, made afterwards, is an
    // ordinary one. x is defined and never read, so it must stay out of the set.
    First_Regular_TN = sp->TN_number + 1;
    TN *x = fg::Tn();
    fg::Ins(g[1], OP_COPY, x, {fg::Lit(1)});
    unitfix::Detect_First_Flow();
    // Since sp is the sole global, its global number is 0, and that is the bit tested in the live
    // vectors of block 1 below.
    EXPECT_EQ(global_tns(), std::set<int32_t>{sp->TN_number});
    // The stack pointer is live through the RETURN block even though nothing reads it.
    EXPECT_EQ(BV_Bit(BV_Array_At(&PLIVE_OUT, 1), 0), 1);
    EXPECT_EQ(BV_Bit(BV_Array_At(&LIVEIN, 1), 0), 1);
}

TEST(Detect, CountedCallsAndTheLeafFlag) {
    for (bool call : {false, true}) {
        DetectScope scope;
        fg::Graph g(2);
        TN *r = fg::Tn();
        if (call) fg::Ins(g[2], OP_CALL, r, {});
        unitfix::Detect_First_Flow();
        // The leaf flag describes the whole unit and drops to 0 for a single call in either block,
        // while BBF_HAS_CALL marks just the block that holds the call.
        EXPECT_EQ(GRA_Leaf_Flag, call ? 0 : 1);
        EXPECT_EQ((g[2]->BB_flag & BBF_HAS_CALL) != 0, call);
        EXPECT_EQ(g[1]->BB_flag & BBF_HAS_CALL, 0u);
        EXPECT_NE(g[2]->BB_flag & BBF_RETURNS, 0u) << "a RETURN block is marked";
    }
}

TEST(Detect, NumberingInTnOrderKeptAfterRemovals) {
    DetectScope scope;
    fg::Graph g(2);
    std::vector<TN *> t;
    for (int i = 0; i < 5; i++) t.push_back(fg::Tn());
    // The copies are appended from t[4] down to t[0], so numbering by order of appearance would
    // give descending TNs. The ascending order expected below shows that TN numbers decide.
    for (int i = 4; i >= 0; i--) fg::Ins(g[1], OP_COPY, t[size_t(i)], {fg::Lit(i)});
    fg::Ins(g[2], OP_IADD, fg::Tn(), {t[3], t[0]});
    fg::Ins(g[2], OP_IADD, fg::Tn(), {t[4], t[1]});
    unitfix::Detect_First_Flow();
    // Five TNs are defined but block 2 reads four of them; t[2] is never read there and gets no
    // global number.
    EXPECT_EQ(Glb.count, 4);
    std::vector<int32_t> order(Glb.gtn_tn, Glb.gtn_tn + Glb.gtn_tn_len);
    EXPECT_EQ(order, (std::vector<int32_t>{t[0]->TN_number, t[1]->TN_number, t[3]->TN_number, t[4]->TN_number}));
    // Taking t[1] out leaves a gap at global number 1. Renumber_Globals closes it and keeps the
    // order, so t[3] moves from 2 to 1 and t[4] from 3 to 2.
    Set_TN_Gtn(t[1]->TN_number, -1);
    Renumber_Globals();
    order.assign(Glb.gtn_tn, Glb.gtn_tn + Glb.gtn_tn_len);
    EXPECT_EQ(order, (std::vector<int32_t>{t[0]->TN_number, t[3]->TN_number, t[4]->TN_number}));
    EXPECT_EQ(TN_Gtn(t[4]), 2);
}

TEST(Detect, NestLevelsAtStartUp) {
    struct Case {
        int32_t mopt;
        const char *endings;  // G goto, H DOHEAD, T DOTAIL
        const char *levels;
    };
    // One digit per block, in block order: in HGGTG the DOHEAD and DOTAIL blocks stay at level 0
    // and the two blocks between them get 1. In GTHG the last block follows a DOHEAD but stays at
    // 0, because the derivation has already ended at the DOTAIL. With mopt 2 the levels stay 0
    // even for a well-formed loop.
    const Case cases[] = {
        {0, "HGGTG", "01100"},
        {1, "GTHG", "0000"},  // an unmatched DOTAIL ends the derivation
        {2, "HGGTG", "00000"},
    };
    for (const Case &c : cases) {
        DetectScope scope;
        Control_Table[CTRL_mopt].current = c.mopt;
        int32_t n = int32_t(std::string(c.endings).size());
        fg::Graph g(n);
        for (int32_t i = 1; i <= n; i++) {
            BB *next = i < n ? g[i + 1] : nullptr;
            if (c.endings[i - 1] == 'H') fg::Dohead(g[i], next, nullptr);
            if (c.endings[i - 1] == 'T') fg::Dotail(g[i], next);
        }
        // Init_Find_Globals is called directly here, so the test provides the block array itself.
        // Blocks are numbered from 1, which makes BB_Count one more than the number of blocks and
        // the right length for indexing by block number.
        GRA_Free(Glb.bbs);
        Glb.bbs = static_cast<BB **>(GRA_Malloc(sizeof(BB *) * size_t(BB_Count)));
        Init_Find_Globals();
        std::string levels;
        for (BB *b = First_BB; b; b = b->BB_next) levels += char('0' + b->BB_nest);
        EXPECT_EQ(levels, c.levels) << c.endings << " mopt " << c.mopt;
    }
}

TEST(Detect, MapGrowthAndItsStops) {
    DetectScope scope;
    fg::Graph g(1);
    // DetectScope does not save Current_TN, so the test does. The checks are EXPECTs, which do not
    // leave the function when they fail, so the last line still puts it back.
    int32_t saved = Current_TN;
    Current_TN = 1000;
    Init_Global_TN_Map();
    // The capacity is the TN count plus a fifth: 1000 gives 1200 here, and 1500 gives 1800 below.
    EXPECT_EQ(Glb.tn_gtn_capacity, 1200);
    // A TN made after the map: the accessor grows the map and answers -1.
    Current_TN = 1500;
    // 1300 lies past the 1200 entries but below Current_TN, so it may belong to a real TN and the
    // map has to grow before it can be read.
    EXPECT_EQ(TN_Number_Gtn(1300), -1);
    EXPECT_EQ(Glb.tn_gtn_capacity, 1800);
    EXPECT_EQ(TN_Number_Gtn(1799), -1);
    // A number beyond every TN is no global, and no read past the map.
    EXPECT_EQ(TN_Number_Gtn(5000), -1);
    EXPECT_EQ(Glb.tn_gtn_capacity, 1800);
    // The count fell below what the map holds: the capacity cannot grow.
    Current_TN = 1000;
    // A count of 1000 asks for 1200 entries, fewer than the 1800 already held. Growing must always
    // gain room, so this ends the run instead of shrinking the map.
    auto stop = mdtest::run_stopping([] { grow_tn_gtn_map(); });
    EXPECT_NE(stop.status, -1);
    EXPECT_NE(stop.err.find("Program too big: ran out of temporary names"), std::string::npos) << stop.err;
    // A fifth more than this count does not fit in 32 bits, so the growth must stop with the same
    // message and not wrap to a small or negative capacity.
    Current_TN = INT32_MAX - 10;
    stop = mdtest::run_stopping([] { grow_tn_gtn_map(); });
    EXPECT_NE(stop.err.find("Program too big: ran out of temporary names"), std::string::npos) << stop.err;
    // A refused reallocation names the function.
    Current_TN = 2000;
    // A count of 2000 asks for more than the 1800 entries held, so the call gets past the size
    // check and reaches the refused reallocation. The lambda captures nothing, which lets it
    // convert to the hook's plain function pointer.
    GRA_Heap_Realloc = [](void *, size_t) -> void * { return nullptr; };
    stop = mdtest::run_stopping([] { grow_tn_gtn_map(); });
    EXPECT_NE(stop.status, -1);
    EXPECT_NE(stop.err.find("grow_tn_gtn_map"), std::string::npos) << stop.err;
    GRA_Heap_Realloc = realloc;
    Current_TN = saved;
}

TEST(Detect, RefusedStorageStopsTheRun) {
    DetectScope scope;
    GRA_Heap_Alloc = [](size_t) -> void * { return nullptr; };
    auto stop = mdtest::run_stopping([] { GRA_Malloc(16); });
    GRA_Heap_Alloc = malloc;
    EXPECT_NE(stop.status, -1);
    EXPECT_NE(stop.err.find("GRA_Malloc: out of memory"), std::string::npos) << stop.err;
    GRA_Free(nullptr);  // ignored
}

TEST(Detect, BlockWeights) {
    struct Case {
        std::vector<int16_t> levels;
        std::vector<int32_t> weights;
    };
    // The weight is 10 to the power of the nest level, held at 1,000,000,000 from level 9 on,
    // because the next power of ten does not fit in an int32_t. A jump from level 0 to 3 gives
    // 1000 directly: the weight depends on the block's own level and not on its neighbours.
    const Case cases[] = {
        {{0, 1, 2, 1, 0}, {1, 10, 100, 10, 1}},
        {{0, 3, 0}, {1, 1000, 1}},
        {{8, 9, 10, 12, 9}, {100000000, 1000000000, 1000000000, 1000000000, 1000000000}},
    };
    for (const Case &c : cases) {
        DetectScope scope;
        fg::Graph g(int32_t(c.levels.size()));
        for (size_t i = 0; i < c.levels.size(); i++) g[int32_t(i) + 1]->BB_nest = c.levels[i];
        BB_Weights = static_cast<int32_t *>(GRA_Calloc(sizeof(int32_t) * size_t(BB_Count)));
        Compute_BB_Weights();
        // Entry 0 belongs to no block, so the comparison starts at entry 1.
        std::vector<int32_t> got(BB_Weights + 1, BB_Weights + BB_Count);
        EXPECT_EQ(got, c.weights);
    }
}

// The priority table of a unit of two blocks (BB_Count 3) and n globals.
void make_exposed(int32_t globals) {
    Glb.count = globals;
    // The exposure vectors are global state that may still be sized for an earlier call, so they
    // are freed before being made again with one bit per global for blocks 1 to BB_Count - 1.
    BV_Array_Free(&EUSE);
    BV_Array_Free(&EDEF);
    BV_Array_Init(&EUSE, 1, uint32_t(BB_Count - 1), globals, 0);
    BV_Array_Init(&EDEF, 1, uint32_t(BB_Count - 1), globals, 0);
}

TEST(Detect, PriorityTableForms) {
    struct Case {
        int32_t globals;
        bool dense;
    };
    // The limit is exact: with two blocks, 64,000 globals still get the dense table and one more
    // switches to the sparse form. No globals at all also counts as dense.
    for (const Case &c : {Case{0, true}, Case{64000, true}, Case{64001, false}}) {
        DetectScope scope;
        fg::Graph g(2);
        ASSERT_EQ(BB_Count, 3);
        make_exposed(c.globals);
        Alloc_Priority_Table();
        EXPECT_EQ(Priority_Dense != 0, c.dense) << c.globals;
        Free_Priority_Tables();
    }
}

TEST(Detect, SparseWeights) {
    DetectScope scope;
    fg::Graph g(2);
    g[2]->BB_nest = 1;
    make_exposed(70000);
    // These bits must be set before Alloc_Priority_Table, which builds block 2's list of pairs
    // from them: globals 5 and 69999, hence the pair count of 2 below.
    BV_Set_Bit(BV_Array_At(&EUSE, 2), 5);
    BV_Set_Bit(BV_Array_At(&EDEF, 2), 69999);
    Alloc_Priority_Table();
    ASSERT_FALSE(Priority_Dense);
    BB_Weights = static_cast<int32_t *>(GRA_Calloc(sizeof(int32_t) * size_t(BB_Count)));
    Compute_BB_Weights();
    Record_Global_Refs(2, 5, 3);
    Record_Global_Refs(2, 7, 4);  // referenced, but neither an exposed use nor definition
    EXPECT_EQ(Priority_Pair_Counts[2], 2);
    // Block 2 is at level 1 and weighs 10, so three references give 3 x 10 = 30. Global 7 has no
    // pair to hold its count, so its four references are dropped and it weighs 0.
    EXPECT_EQ(bb_global_weight(2, 5), 30);
    EXPECT_EQ(bb_global_weight(2, 7), 0);
    EXPECT_EQ(bb_global_weight(2, 69999), 0) << "in the list, count never set";
    EXPECT_EQ(bb_global_weight(1, 5), 0);
    // An exposed use that appeared after the table was made: the plain block weight.
    BV_Set_Bit(BV_Array_At(&EUSE, 2), 9);
    EXPECT_EQ(bb_global_weight(2, 9), 10);
    // The last block's walk stops at its own pairs.
    BV_Set_Bit(BV_Array_At(&EUSE, 2), 69998);
    EXPECT_EQ(bb_global_weight(2, 69998), 10);
}

TEST(Detect, DenseEntriesSaturate) {
    DetectScope scope;
    fg::Graph g(2);
    g[1]->BB_nest = 9;
    make_exposed(2);
    Alloc_Priority_Table();
    ASSERT_TRUE(Priority_Dense);
    BB_Weights = static_cast<int32_t *>(GRA_Calloc(sizeof(int32_t) * size_t(BB_Count)));
    Compute_BB_Weights();
    // At level 9 the block weighs 1,000,000,000. Three references would make 3,000,000,000, above
    // INT32_MAX, so the entry is held there; two make 2,000,000,000, which fits and is kept
    // exactly.
    Record_Global_Refs(1, 0, 3);
    Record_Global_Refs(1, 1, 2);
    EXPECT_EQ(Priority_Rows[1][0], INT32_MAX);
    EXPECT_EQ(Priority_Rows[1][1], 2000000000);
}

TEST(Detect, InnermostLoop) {
    struct Case {
        std::vector<int16_t> levels;
        int32_t block;
        bool innermost;
    };
    // A block counts when the run of blocks around it at its own level has lower levels on both
    // sides. In 0 1 2 1 0 block 2 borders the deeper block 3 and fails. In 2 1 1 0 block 3 fails
    // because its run, blocks 2 and 3, follows a deeper block. In 1 1 0 the run starts with the
    // first block, with nothing lower ahead of it.
    const Case cases[] = {
        {{0, 1, 1, 0}, 2, true},  {{0, 1, 2, 1, 0}, 2, false}, {{0, 1, 2, 1, 0}, 3, true},
        {{0, 0, 0}, 2, false},    {{1, 1, 0}, 1, false},        {{2, 1, 1, 0}, 3, false},
    };
    for (const Case &c : cases) {
        DetectScope scope;
        fg::Graph g(int32_t(c.levels.size()));
        for (size_t i = 0; i < c.levels.size(); i++) g[int32_t(i) + 1]->BB_nest = c.levels[i];
        Glb.bbs = static_cast<BB **>(GRA_Calloc(sizeof(BB *) * size_t(BB_Count)));
        Glb.bbs_len = BB_Count;
        for (int32_t i = 1; i < BB_Count; i++) Glb.bbs[i] = g[i];
        EXPECT_EQ(In_Innermost_Loop(c.block) != 0, c.innermost) << c.block;
    }
}

TEST(Detect, ScalingOfLocalRequests) {
    // Each row holds the second argument, the request and the result. The rows pair the last value
    // below a step with the step itself: from 50, 100, 200 and 400 on, a request of 8 grows by a
    // quarter, a half, three quarters and then to double.
    const int32_t rows[][3] = {{49, 8, 8},   {50, 8, 10},   {99, 8, 10},   {100, 8, 12},
                               {199, 8, 12}, {200, 8, 14},  {399, 8, 14},  {400, 8, 16}};
    for (const auto &r : rows) EXPECT_EQ(Scale_LRA_Request(r[1], r[0]), r[2]) << r[0];
}

// The split of block 1 of a one-block unit with the given requests; returns how many group-0
// registers left its GLOBAL_COLORS.
struct Split {
    int32_t gra, lra, pass;
    bool self_loop;
    int16_t nest;
};

int32_t run_split(const Split &s, int32_t colours_left = CRDT_ROW_COUNT) {
    fg::Graph g(3);
    // Block 2 is the one split, and its neighbours stay at level 0, so a nest of 1 turns it into
    // an innermost loop of one block.
    g[2]->BB_nest = s.nest;
    Glb.bbs = static_cast<BB **>(GRA_Calloc(sizeof(BB *) * size_t(BB_Count)));
    Glb.bbs_len = BB_Count;
    for (int32_t i = 1; i < BB_Count; i++) Glb.bbs[i] = g[i];
    Glb.count = 0;
    for (BV_ARRAY *a : {&LIVEIN, &LIVEOUT}) {
        BV_Array_Free(a);
        BV_Array_Init(a, 1, uint32_t(BB_Count - 1), 0, 0);
    }
    BV_Array_Free(&GLOBAL_COLORS);
    BV_Array_Init(&GLOBAL_COLORS, 1, uint32_t(BB_Count - 1), CRDT_ROW_COUNT, 0);
    BV *colours = BV_Array_At(&GLOBAL_COLORS, 2);
    BV_Assign(colours, &MD_Run_Sets[0]);
    // Fewer suitable registers: keep only the first colours_left of group 0.
    int32_t kept = 0;
    // The count in kept goes up only for registers that are in group 0 and still in the colours,
    // because the earlier tests cut the condition short. The first colours_left of them survive
    // and later ones are cleared; the default is too large to clear any.
    for (int32_t r = 0; r < CRDT_ROW_COUNT; r++)
        if (BV_Bit(&MD_Kind_Sets[0][2], r) && BV_Bit(colours, r) && kept++ >= colours_left) BV_Clear_Bit(colours, r);
    if (!NONDEDICATED_REGS.words) REGSET_Init(&NONDEDICATED_REGS);
    BV_Set_All(&NONDEDICATED_REGS);
    // Starting from an empty state leaves group 0 as the only group with requests.
    Resv = RESV_STATE{};
    Resv.gra_req[0] = s.gra;
    Resv.lra_req[0] = s.lra;
    Resv.pass[0] = s.pass;
    Resv.self_loop = s.self_loop;
    int32_t before = 0, after = 0;
    for (int32_t r = 0; r < CRDT_ROW_COUNT; r++)
        if (BV_Bit(&MD_Kind_Sets[0][2], r)) before += BV_Bit(colours, r);
    Split_Regs_For_BB(2, 5);
    for (int32_t r = 0; r < CRDT_ROW_COUNT; r++)
        if (BV_Bit(&MD_Kind_Sets[0][2], r)) after += BV_Bit(colours, r);
    // The split takes the local allocator's registers out of the block's colours, so the drop in
    // group 0 is the number reserved.
    return before - after;
}

TEST(Detect, ReservationSplit) {
    // This count is the S of the cases below. Their expected numbers are worked out from 28, so a
    // different register table makes them meaningless and the test stops here.
    ASSERT_EQ(MD_Kind_Counts[0][2], 28);
    struct Case {
        const char *what;
        Split split;
        int32_t sw;  // trace switch of group 13 to set, 0 none
        int32_t colours_left;
        int32_t reserved;
    };
    // R is the local share of S, S x L / (G + L), and adding half the divisor rounds it to the
    // nearest whole: for L = 20 and G = 10, 560 / 30 is 18.67 and gives 19 instead of 18. In the
    // innermost-loop case the minimum is 0.25 x 28 = 7, which overrides the computed 4. With three
    // colours left, the 26 wanted are cut to 3.
    const Case cases[] = {
        {"G < 1 reserves nothing", {0, 40, 0, false, 0}, 0, 90, 0},
        {"L + G <= S: both fit", {10, 18, 0, false, 0}, 0, 90, 0},
        // R = (30 / 2 + 20 x 28) / 30 = 19 < L; S - L = 8 >= 2: the local allocator gets all.
        {"one-block loop with S - L >= 2", {10, 20, 0, true, 0}, 0, 90, 20},
        // R = (37 / 2 + 27 x 28) / 37 = 20; S - L = 1: d = S - R = 8, at most 2: R = 26.
        {"one-block loop with S - L < 2", {10, 27, 0, true, 0}, 0, 90, 26},
        {"switch 13/0x800 keeps the ratio", {10, 27, 0, true, 0}, 0x800, 90, 20},
        {"switch 13/0x400 keeps the ratio", {10, 27, 0, true, 0}, 0x400, 90, 20},
        {"switch 13/8 reserves one", {10, 27, 0, true, 0}, 8, 90, 1},
        {"a shared set shorter than R", {10, 27, 0, true, 0}, 0, 3, 3},
        // D = 10 - 90 + 100 = 20: ratio 0.25, minimum 7; G = 100 - 30 = 70; R = (40 + 280) / 80 = 4.
        {"the innermost-loop minimum", {100, 10, 90, false, 1}, 0, 90, 7},
        {"not innermost: no minimum", {100, 10, 90, false, 0}, 0, 90, 4},
    };
    for (const Case &c : cases) {
        DetectScope scope;
        // The switches are cleared for each case and at most one is set again, so a case with 0
        // runs the plain rule.
        Glb.sw = GLB_SWITCHES{};
        Glb.sw.reserve_one = c.sw == 8;
        Glb.sw.no_adjust1 = c.sw == 0x400;
        Glb.sw.no_adjust2 = c.sw == 0x800;
        EXPECT_EQ(run_split(c.split, c.colours_left), c.reserved) << c.what;
        BV_Array_Free(&GLOBAL_COLORS);
        BV_Array_Free(&LIVEIN);
        BV_Array_Free(&LIVEOUT);
    }
}

TEST(Detect, PushOnlyClassFiveToTheFloatingGroup) {
    DetectScope scope;
    Resv = RESV_STATE{};
    Resv.globals[1] = 4;
    Resv.local_max[1] = 6;
    EXPECT_EQ(Push_Reg_Requests(0, 2, 3), 0) << "class 1 has one group";
    // Class 1 keeps its counts from above, so the change of result to 1 comes from class 5 alone.
    Resv.globals[5] = 2;
    Resv.local_max[5] = 3;
    EXPECT_EQ(Push_Reg_Requests(0, 2, 3), 1);
    // GRA: weight 2 x 2 = 4, converted 2 x 1 = 2, x = 2: (2 + 4) / 4 = 1; LRA: weight 6,
    // converted 3, y = 3: (3 + 9) / 6 = 2.
    EXPECT_EQ(Resv.gra_req[1], 1);
    EXPECT_EQ(Resv.lra_req[1], 2);
    EXPECT_EQ(Resv.gra_req[2] + Resv.gra_req[3] + Resv.lra_req[2] + Resv.lra_req[3], 0);
    Resv.globals[11] = 3;
    EXPECT_EQ(Push_Reg_Requests(2, 2, 2), 0) << "the condition fields have no later group";
    // The group and third argument are those of the push that returned 1; a negative second
    // argument is enough to make the answer 0.
    EXPECT_EQ(Push_Reg_Requests(0, -1, 3), 0);
}

TEST(Detect, UsedLaterInTheBlock) {
    DetectScope scope;
    fg::Graph g(1);
    TN *x = fg::Tn(), *y = fg::Tn();
    INS *first = fg::Ins(g[1], OP_COPY, y, {fg::Lit(1)});
    (void)first;
    fg::Ins(g[1], OP_IADD, y, {x, y});
    fg::Ins(g[1], OP_COPY, x, {fg::Lit(2)});
    fg::Return(g[1], y);
    INSCH *c1 = g[1]->BB_firstINSCH, *c2 = c1->INSCH_next, *c3 = c2->INSCH_next;
    // The search begins after the given cell: from c1 it meets the read of x in c2, and from c2 it
    // meets the write in c3 first.
    EXPECT_EQ(TN_Used_Later_In_BB(c1, x, g[1]), 1);
    EXPECT_EQ(TN_Used_Later_In_BB(c2, x, g[1]), 0) << "redefined before any use";
    EXPECT_EQ(TN_Used_Later_In_BB(c3, y, g[1]), 1) << "the RETURN reads it";
    // A null cell means there are no cells left to look at, only the ending. That is why x gives 0
    // on the next line although c2 reads it.
    EXPECT_EQ(TN_Used_Later_In_BB(nullptr, y, g[1]), 1);
    EXPECT_EQ(TN_Used_Later_In_BB(nullptr, x, g[1]), 0);
}

TEST(Detect, ReachingSummaryOfATnThatIsNotGlobal) {
    DetectScope scope;
    fg::Graph g(1);
    TN *x = fg::Tn();
    unitfix::Detect_First_Flow();
    std::string out = irtest::capture([&](FILE *f) {
        FILE *saved = Trace_File;
        // The summary goes to Trace_File, so that is pointed at the capture file for the one call
        // and put back inside the lambda.
        Trace_File = f;
        print_reaching_summary(x);
        Trace_File = saved;
    });
    // The whole output is compared, so a TN without a global number must produce this single line
    // and nothing from the data-flow vectors.
    EXPECT_EQ(out, "print_reaching_summary: TN" + std::to_string(x->TN_number) + " is not global\n");
}

}  // namespace detect_test
