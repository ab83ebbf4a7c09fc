// The local allocator's live-range records and the queries over them: the pool, the lookups by
// TN and instruction, calls and lock windows by cycle, renumbering, and the opcode questions.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ir/symtab.h"
#include "core/md/md_unit_setup.h"
#include "core/unit/expr_tree.h"
#include "regalloc/shared/gra.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::Ins;
using lratest::LraBlock;

// ---- The pool ----

TEST_F(LraBlock, PoolBlockSizeFollowsTheUnitsTnCount) {
    struct Row {
        int32_t current_tn;
        const char *first_line;
    };
    const Row rows[] = {
        {1001, "<lra> allocating block of 200 LRs (8004 bytes)\n"},
        {1000, "<lra> allocating block of 50 LRs (2004 bytes)\n"},
        {12, "<lra> allocating block of 50 LRs (2004 bytes)\n"},
    };
    TN *t = tn();
    int32_t saved = Current_TN;
    for (const Row &r : rows) {
        LRA_Pool_Release();
        LRA_Block.lrs = LRA_Block.oldest = nullptr;
        LRA_TN_Chain(t) = nullptr;
        LRA_Block.trace = 0x40;
        Current_TN = r.current_tn;
        std::string first = traced([&] { New_LRA_LR(t); });
        EXPECT_EQ(first, r.first_line) << r.current_tn;
        int32_t size = r.current_tn > 1000 ? 200 : 50;
        // The rest of the first block comes without a new block; the next is always 50.
        std::string rest = traced([&] {
            for (int32_t i = 1; i < size; i++) New_LRA_LR(t);
        });
        EXPECT_EQ(rest, "") << r.current_tn;
        EXPECT_EQ(traced([&] { New_LRA_LR(t); }), "<lra> allocating block of 50 LRs (2004 bytes)\n") << r.current_tn;
        EXPECT_EQ(LRA_Unit.records, size + 50);
        EXPECT_EQ(LRA_Unit.pool_blocks.size(), 2u);
    }
    Current_TN = saved;
    // Without the trace bit the pool grows silently.
    LRA_Block.trace = 0;
    EXPECT_EQ(traced([&] { New_LRA_LR(t); }), "");
}

void *refuse(size_t) { return nullptr; }

TEST_F(LraBlock, PoolStopsWhenABlockIsRefusedOrTheCountOverflows) {
    TN *t = tn();
    LRA_Block_Alloc = refuse;
    auto refused = mdtest::run_stopping([&] { New_LRA_LR(t); });
    LRA_Block_Alloc = malloc;
    EXPECT_GT(refused.status, 0);
    EXPECT_NE(refused.err.find("LRA_Malloc: out of memory"), std::string::npos) << refused.err;
    LRA_Unit.records = INT32_MAX - 49;  // one more block of 50 would pass the count's range
    auto overflow = mdtest::run_stopping([&] { New_LRA_LR(t); });
    EXPECT_GT(overflow.status, 0);
    EXPECT_NE(overflow.err.find("Program too big: ran out of temporary names"), std::string::npos) << overflow.err;
    EXPECT_TRUE(LRA_Unit.pool_blocks.empty());
    LRA_Unit.records = INT32_MAX - 50;  // exactly fits
    EXPECT_NE(New_LRA_LR(t), nullptr);
}

TEST_F(LraBlock, NewRecordIsEmptyAndHeadsBothLists) {
    TN *a = tn(), *b = tn();
    LRA_LR *a1 = New_LRA_LR(a);
    a1->flags = LLR_OPEN;
    a1->uses = 3;
    Free_LRA_LR(a1);
    // A record from the free list carries nothing of its last use.
    LRA_LR *r = New_LRA_LR(b);
    EXPECT_EQ(r->def, nullptr);
    EXPECT_EQ(r->last_use, nullptr);
    EXPECT_EQ(r->uses, 0);
    EXPECT_EQ(r->flags, 0);
    EXPECT_EQ(r->reg, -1);
    EXPECT_EQ(r->tn, b);
    EXPECT_EQ(LRA_Block.lrs, r);
    EXPECT_EQ(LRA_Block.oldest, r);
    LRA_LR *s = New_LRA_LR(b);
    EXPECT_EQ(LRA_Block.lrs, s);
    EXPECT_EQ(LRA_Block.oldest, r) << "the first record of the block stays the oldest";
    EXPECT_EQ(LRA_TN_Chain(b), s);
    EXPECT_EQ(s->tn_next, r);
}

TEST_F(LraBlock, FreeUnlinksFromEveryList) {
    TN *a = tn(), *b = tn();
    LRA_LR *a1 = New_LRA_LR(a);   // oldest
    LRA_LR *bb1 = New_LRA_LR(b);
    LRA_LR *a2 = New_LRA_LR(a);   // newest
    LRA_LR *a3 = New_LRA_LR(a);
    bb1->flags |= LLR_FORCED;
    a2->flags |= LLR_FORCED;
    LRA_Block.forced = {a2, bb1};
    LRA_TN_Bound(b) = bb1;

    Free_LRA_LR(bb1);  // in the middle of the block list, forced, bound
    EXPECT_EQ(LRA_Block.forced, std::vector<LRA_LR *>{a2});
    EXPECT_EQ(a2->next, a1);
    EXPECT_EQ(a1->prev, a2);
    EXPECT_EQ(LRA_TN_Chain(b), nullptr);
    EXPECT_EQ(LRA_TN_Bound(b), nullptr) << "a freed record is no TN's bound range";

    Free_LRA_LR(a2);  // in the middle of its TN chain
    EXPECT_TRUE(LRA_Block.forced.empty());
    EXPECT_EQ(LRA_TN_Chain(a), a3);
    EXPECT_EQ(a3->tn_next, a1);

    Free_LRA_LR(a3);  // the head
    EXPECT_EQ(LRA_Block.lrs, a1);
    EXPECT_EQ(a1->prev, nullptr);
    Free_LRA_LR(a1);  // head and oldest at once
    EXPECT_EQ(LRA_Block.lrs, nullptr);
    EXPECT_EQ(LRA_Block.oldest, nullptr);
    EXPECT_EQ(LRA_TN_Chain(a), nullptr);
    // The records come back without a new pool block.
    int64_t records = LRA_Unit.records;
    for (int32_t i = 0; i < 4; i++) New_LRA_LR(a);
    EXPECT_EQ(LRA_Unit.records, records);
}

// ---- Lookups ----

TEST_F(LraBlock, LookupsByCycleDefinitionAndEnd) {
    TN *a = tn(), *b = tn(), *c = tn();
    std::vector<CGINS *> i = block({
        {MOP_addi, a, {lit(1)}},      // 0
        {MOP_addi, b, {a, lit(2)}},   // 1
        {MOP_a, c, {a, b}},           // 2
        {MOP_addi, a, {c, lit(1)}},   // 3
        {MOP_st, nullptr, {a, Sp_TN}} // 4
    });
    LRA_LR *a1 = range(a, i[0], i[2], 0, 2);
    LRA_LR *b1 = range(b, i[1], i[2]);
    LRA_LR *c1 = range(c, i[2], i[3]);
    LRA_LR *a2 = range(a, i[3], i[4], LLR_LIVE_OUT | LLR_OPEN);

    struct At {
        int32_t cycle;
        TN *tn;
        LRA_LR *want;
    };
    // start < cycle <= end: the definition's cycle is not in its range, the last use's is.
    const At at[] = {{0, a, nullptr}, {1, a, a1}, {2, a, a1}, {3, a, nullptr}, {4, a, a2},
                     {2, b, b1},      {1, b, nullptr}, {3, c, c1}, {4, c, nullptr}};
    for (const At &r : at) EXPECT_EQ(Find_LRA_LR_At(i[size_t(r.cycle)], r.tn), r.want) << r.cycle;

    EXPECT_EQ(Find_LRA_LR_Of_Def(i[3], a), a2);
    EXPECT_EQ(Find_LRA_LR_Of_Def(i[2], a), nullptr);
    EXPECT_EQ(Find_Open_LRA_LR(a), a2);
    EXPECT_EQ(Find_Open_LRA_LR(b), nullptr);
    // The bound range wins over the range defined at the instruction.
    EXPECT_EQ(LRA_LR_Of_TN_At(i[3], a), a2);
    LRA_TN_Bound(a) = a1;
    EXPECT_EQ(LRA_LR_Of_TN_At(i[3], a), a1);
    LRA_TN_Bound(a) = nullptr;

    // Ranges ending at cycle 2: through the block list (newest first) and through a TN chain.
    EXPECT_EQ(LRA_LR_Ending_At(i[2], nullptr, nullptr), b1);
    EXPECT_EQ(LRA_LR_Ending_At(i[2], b1, nullptr), a1);
    EXPECT_EQ(LRA_LR_Ending_At(i[2], a1, nullptr), nullptr);
    EXPECT_EQ(LRA_LR_Ending_At(i[2], nullptr, a), a1);
    EXPECT_EQ(LRA_LR_Ending_At(i[2], nullptr, c), nullptr);
    EXPECT_EQ(LRA_LR_Ending_At(i[4], nullptr, nullptr), nullptr) << "a live-out range ends at no instruction";
}

TEST_F(LraBlock, NextUseAndOperandCounts) {
    TN *a = tn(), *b = tn(), *parm = fixed("r3");
    TN *saved_ep = Ep_TN;
    Ep_TN = parm;  // a parameter-register TN
    std::vector<CGINS *> i = block({
        {MOP_addi, b, {lit(1)}},                // 0
        {MOP_a, b, {a, a}},                     // 1
        {MOP_bl, nullptr, {}, CGF_CALL},        // 2
        {MOP_st, nullptr, {a, Sp_TN, a}},       // 3
    });
    int32_t n = -1;
    EXPECT_EQ(Find_Next_TN_Use(a, 0, i[0], nullptr, &n), i[1]);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Find_Next_TN_Use(a, 0, i[2], nullptr, &n), i[3]);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Find_Next_TN_Use(a, 0, i[2], i[2], &n), nullptr) << "the search ends at `to`";
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Find_Next_TN_Use(a, 1, i[2], nullptr, &n), i[2]) << "a call counts when asked";
    EXPECT_EQ(Find_Next_TN_Use(a, 0, i[3]->CGINS_next, nullptr, &n), nullptr) << "nothing follows the last";

    EXPECT_EQ(Count_TN_Operands(i[3], a), 2);
    EXPECT_EQ(Count_TN_Operands(i[3], b), 0);
    EXPECT_EQ(TN_Operand_Index(i[3], Sp_TN), 1);
    EXPECT_EQ(TN_Operand_Index(i[3], b), -1);

    // A call reads the parameter registers; an operand is read wherever it stands.
    EXPECT_EQ(CGINS_Uses_TN(parm, i[2]), 1);
    EXPECT_EQ(CGINS_Uses_TN(a, i[2]), 0);
    EXPECT_EQ(CGINS_Uses_TN(a, i[1]), 1);
    EXPECT_EQ(CGINS_Uses_TN(parm, i[1]), 0);
    Ep_TN = saved_ep;
}

TEST_F(LraBlock, PartialOperandsCountMarkedSlotsOfTns) {
    TN *a = tn(8), *b = tn(8);
    CGINS *c = put(MOP_a, tn(), {a, b, lit(3)}, CGF_High(0) | CGF_Low(1) | CGF_Low(2));
    EXPECT_EQ(Count_Partial_Operands(c), 2) << "a literal in a marked slot is no partial use";
    CGINS *d = put(MOP_a, tn(), {a, b});
    EXPECT_EQ(Count_Partial_Operands(d), 0);
}

TEST_F(LraBlock, PairMateSearchesByTheFirstOfPairMark) {
    TN *x = tn(8), *y = tn();
    std::vector<CGINS *> i = block({
        {MOP_addi, x, {lit(1)}, CGF_PAIR_FIRST | CGF_RES_LOW},   // 0
        {MOP_addi, y, {lit(2)}},                                 // 1
        {MOP_addi, x, {lit(0)}, CGF_PAIR_SECOND | CGF_RES_HIGH}, // 2
    });
    EXPECT_EQ(Find_Pair_Mate(i[0]), nullptr) << "unmarked: the mate is looked for backward";
    EXPECT_EQ(Find_Pair_Mate(i[2]), i[0]);
    EXPECT_EQ(Find_Pair_Mate(i[1]), nullptr);
    i[0]->CGINS_flags |= LRA_CG_FIRST_OF_PAIR;
    EXPECT_EQ(Find_Pair_Mate(i[0]), i[2]);
    LRA_LR *r = range(x, i[0], nullptr);
    EXPECT_EQ(LRA_LR_Start_Or_Mate(r), i[2]);
    EXPECT_EQ(Find_LRA_LR_Of_Def(i[2], x), r) << "the second of a pair finds the range its mate defines";
    LRA_LR *ry = range(y, i[1], nullptr);
    EXPECT_EQ(LRA_LR_Start_Or_Mate(ry), i[1]);
    EXPECT_EQ(LRA_Is_Pair(i[1]), 0);
    EXPECT_NE(LRA_Is_Pair(i[2]), 0);
}

TEST_F(LraBlock, ResultQuestions) {
    TN *a = tn();
    CGINS *def = put(MOP_addi, a, {lit(1)});
    CGINS *st = put(MOP_st, nullptr, {a, Sp_TN});
    EXPECT_EQ(LRA_Result_TN(def), a);
    EXPECT_NE(LRA_Result_TN(st), nullptr);
    EXPECT_EQ(LRA_Real_Result(LRA_Result_TN(def)), 1);
    EXPECT_EQ(LRA_Real_Result(LRA_Result_TN(st)), 0) << "a store's result is not real";
    EXPECT_EQ(LRA_Real_Result(nullptr), 0);
}

// ---- Calls ----

TEST_F(LraBlock, ClobberingCallsAndTheAsmRoutineException) {
    ST callee{};
    callee.ST_name = const_cast<char *>("asm_routine");
    ND *id = Make_Id_Node(&callee);
    int32_t saved_asm = File_Has_Asm_Stmts, saved_asmreg = Asmreg_On;
    CGINS *ir_call = Gen_CGINS(OP_CALL, nullptr, nullptr, 4, 1, 0);
    INSCH from_call{};
    from_call.INSCH_ins = ir_call->CGINS_ins;
    struct Row {
        uint32_t flags;     // of the instruction
        int32_t asm_file;   // File_Has_Asm_Stmts
        int32_t asmreg;     // Asmreg_On
        uint32_t moreflags; // of the callee
        bool from_ir_call;  // made from an OP_CALL
        int32_t want;
    };
    const Row rows[] = {
        {0, 0, 0, 0, false, 0},
        {CGF_CALL, 0, 0, 0x20, false, 1},
        {CGF_CALL, 1, 0, 0x20, false, 0},  // an assembly routine's call
        {CGF_CALL, 1, 0, 0x10, false, 1},
        {CGF_CALL, 1, 1, 0x20, false, 1},  // asm routines allocated too
        {CGF_CALL, 1, 0, 0x20, true, 1},   // stands for a call of the IR
    };
    for (const Row &r : rows) {
        CGINS *c = Gen_CGINS(MOP_bl, id, nullptr, 4, 1, 0);
        c->CGINS_flags |= r.flags;
        c->CGINS_insch = r.from_ir_call ? &from_call : nullptr;
        File_Has_Asm_Stmts = r.asm_file;
        Asmreg_On = r.asmreg;
        callee.ST_moreflags = r.moreflags;
        EXPECT_EQ(Is_Clobbering_Call(c), r.want) << r.flags << " " << r.asm_file << r.asmreg << r.moreflags;
    }
    // A direct call of an assembly routine reads no parameter register.
    TN *saved_ep = Ep_TN;
    Ep_TN = fixed("r3");
    CGINS *c = Gen_CGINS(MOP_bl, id, nullptr, 4, 1, 0);
    c->CGINS_flags |= CGF_CALL;
    File_Has_Asm_Stmts = 1;
    callee.ST_moreflags = 0x20;
    EXPECT_EQ(CGINS_Uses_TN(Ep_TN, c), 0);
    File_Has_Asm_Stmts = 0;
    EXPECT_EQ(CGINS_Uses_TN(Ep_TN, c), 1);
    Ep_TN = saved_ep;
    File_Has_Asm_Stmts = saved_asm;
    Asmreg_On = saved_asmreg;
}

TEST_F(LraBlock, OnlyACallStrictlyInsideARangeIsLivedThrough) {
    std::vector<CGINS *> i;
    for (int32_t k = 0; k < 6; k++) i.push_back(put(MOP_addi, tn(), {lit(k)}));
    i[3]->CGINS_flags |= CGF_CALL;
    LRA_Block.has_call = 1;
    struct Row {
        int32_t def, use;  // -1: live in / no use
        uint16_t flags;
        int32_t want;
    };
    const Row rows[] = {
        {0, 5, 0, 1},  {3, 5, 0, 0},  // defined by the call
        {0, 3, 0, 0},                 // last used by the call
        {2, 4, 0, 1},  {4, 5, 0, 0},  {-1, 3, LLR_LIVE_IN, 0}, {-1, 4, LLR_LIVE_IN, 1},
        {4, -1, LLR_LIVE_OUT, 0},     {2, -1, LLR_LIVE_OUT, 1},  {1, -1, 0, 0},
    };
    std::vector<LRA_LR *> lrs;
    for (const Row &r : rows) {
        LRA_LR *lr = range(tn(), r.def < 0 ? nullptr : i[size_t(r.def)], r.use < 0 ? nullptr : i[size_t(r.use)], r.flags);
        lr->flags |= LLR_THRU_CALL;  // stale: renumbering recomputes it
        lrs.push_back(lr);
    }
    LRA_Renumber_Cycles();
    for (size_t k = 0; k < lrs.size(); k++) {
        EXPECT_EQ(Lives_Through_Call(lrs[k]), rows[k].want) << k;
        EXPECT_EQ((lrs[k]->flags & LLR_THRU_CALL) != 0, rows[k].want != 0) << k;
    }
    // The call moves to the end: renumbering rebuilds the call cycles and the flags follow.
    Remove_CGINS(bb, i[3], 0);
    Insert_CGINS(bb, i[3], nullptr, 0);
    LRA_Renumber_Cycles();
    EXPECT_EQ(LRA_Cycle(i[3]), 5);
    EXPECT_EQ(LRA_Block.exit_cycle, 6u);
    EXPECT_EQ(LRA_Block.last_cycle, 5u);
    EXPECT_EQ(BV_Bit(&LRA_Block.call_cycles, 3), 0);
    EXPECT_EQ(BV_Bit(&LRA_Block.call_cycles, 5), 1);
    EXPECT_EQ(Lives_Through_Call(lrs[0]), 0) << "its last use (cycle 4) is now before the call";
    EXPECT_EQ(lrs[0]->flags & LLR_THRU_CALL, 0);
    EXPECT_EQ(Lives_Through_Call(lrs[8]), 1) << "live out: the exit cycle is past the call";
}

// Renumbering from an anchor gives what a full renumbering gives, and is one only when the block
// was numbered and nothing but what follows the anchor went in since.
TEST_F(LraBlock, RenumberingFromAnAnchorMatchesAFullOne) {
    std::vector<CGINS *> i;
    for (int32_t k = 0; k < 6; k++) i.push_back(put(MOP_addi, tn(), {lit(k)}));
    auto fresh = [&](uint32_t flags = 0) {
        CGINS *c = put(MOP_addi, tn(), {lit(9)}, flags);
        Remove_CGINS(bb, c, 0);
        c->CGINS_seq = 77;  // a stale cycle the renumbering must overwrite
        return c;
    };
    auto in_order = [&]() {
        uint32_t n = 0;
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next, n++)
            if (c->CGINS_seq != n) return false;
        return LRA_Block.exit_cycle == n && LRA_Block.last_cycle == n - 1;
    };
    EXPECT_FALSE(LRA_Numbering_Current()) << "numbered by the fixture, not by the allocator";
    LRA_Renumber_Cycles();
    EXPECT_TRUE(LRA_Numbering_Current());

    CGINS *a = fresh(), *b = fresh();
    Insert_CGINS(bb, a, i[2], 0);
    Insert_CGINS(bb, b, i[4], 1);
    EXPECT_FALSE(LRA_Numbering_Current());
    LRA_Renumber_Cycles_After(i[2], b);
    EXPECT_TRUE(in_order());
    EXPECT_EQ(LRA_Cycle(a), 3);
    EXPECT_EQ(LRA_Cycle(b), 5);
    EXPECT_TRUE(LRA_Numbering_Current());

    // What went in before the anchor is not met from it: the whole block is numbered again.
    CGINS *c = fresh();
    Insert_CGINS(bb, c, i[0], 0);
    LRA_Renumber_Cycles_After(i[3], c);
    EXPECT_TRUE(in_order());
    EXPECT_EQ(LRA_Cycle(c), 1);
    EXPECT_TRUE(LRA_Numbering_Current());

    // A call among what follows: numbered in full, with the call cycles, and no longer current.
    CGINS *call = fresh(CGF_CALL);
    Insert_CGINS(bb, call, i[5], 0);
    LRA_Renumber_Cycles_After(i[5], call);
    EXPECT_TRUE(in_order());
    EXPECT_EQ(BV_Bit(&LRA_Block.call_cycles, LRA_Cycle(call)), 1);
    EXPECT_FALSE(LRA_Numbering_Current());
}

// After a move in a numbered block only the stretch between its two places is numbered again:
// down, up, to the block's end, and from the block's start. Every way must leave the numbers a
// full renumbering gives; a block not numbered before the move is numbered in full.
TEST_F(LraBlock, MovesRenumberTheStretchTheyChanged) {
    std::vector<CGINS *> i;
    for (int32_t k = 0; k < 8; k++) i.push_back(put(MOP_addi, tn(), {lit(k)}));
    auto in_order = [&]() {
        uint32_t n = 0;
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next, n++)
            if (c->CGINS_seq != n) return false;
        return LRA_Block.exit_cycle == n;
    };
    auto position = [&](const CGINS *x) {
        int32_t n = 0;
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next, n++)
            if (c == x) return n;
        return -1;
    };
    LRA_Renumber_Cycles();
    struct Row {
        int32_t what, before;  // indexes into the block's current list; before -1: to the end
        const char *name;
    };
    const Row rows[] = {{1, 5, "down"}, {6, 2, "up"}, {0, -1, "first to the end"}, {3, 0, "up to the start"},
                        {4, 5, "by none"}};
    for (const Row &r : rows) {
        std::vector<CGINS *> now;
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) now.push_back(c);
        CGINS *before = r.before < 0 ? nullptr : now[size_t(r.before)];
        EXPECT_TRUE(LRA_Numbering_Current()) << r.name;
        CGINS *moved = LRA_Move_CGINS(now[size_t(r.what)], before, 1);
        LRA_Renumber_Cycles();
        EXPECT_TRUE(in_order()) << r.name;
        EXPECT_EQ(LRA_Cycle(moved), position(moved)) << r.name;
        EXPECT_TRUE(LRA_Numbering_Current()) << r.name;
    }
    // Something went in unnumbered before the move: the stretch alone would be wrong.
    CGINS *extra = put(MOP_addi, tn(), {lit(9)});
    Remove_CGINS(bb, extra, 0);
    Insert_CGINS(bb, extra, bb->BB_firstCG, 1);
    extra->CGINS_seq = 0;
    CGINS *last = bb->BB_lastCG;
    LRA_Move_CGINS(last->CGINS_prev->CGINS_prev, last, 1);
    LRA_Renumber_Cycles();
    EXPECT_TRUE(in_order());
}

TEST_F(LraBlock, RenumberingStopsPastTheCycleLimit) {
    for (int32_t k = 0; k < 4; k++) put(MOP_addi, tn(), {lit(k)});
    LRA_Cycle_Limit = 4;
    auto fine = mdtest::run_stopping([] { LRA_Renumber_Cycles(); });
    EXPECT_EQ(fine.status, -1) << fine.err;
    put(MOP_addi, tn(), {lit(9)});
    auto stop = mdtest::run_stopping([] { LRA_Renumber_Cycles(); });
    EXPECT_GT(stop.status, 0);
    EXPECT_NE(stop.err.find("Too many instructions in one block -- cycle count overflow"), std::string::npos) << stop.err;
}

// ---- Locks ----

TEST_F(LraBlock, LockWindowsEndAtTheFirstLockSuccessor) {
    std::vector<CGINS *> i;
    for (int32_t k = 0; k < 8; k++) i.push_back(put(MOP_addi, tn(), {lit(k)}));
    dep(DEP_REG_IN, i[1], i[6]);
    dep(DEP_LOCK1, i[1], i[3]);
    LRA_Block.lock_count = 0;
    EXPECT_EQ(In_Locked_Window(1), 0) << "no lock recorded";
    LRA_Block.locks[0] = i[1];
    LRA_Block.locks[1] = i[5];
    LRA_Block.lock_count = 2;
    const int32_t want[8] = {0, 1, 1, 1, 0, 1, 0, 0};
    for (int32_t c = 0; c < 8; c++) EXPECT_EQ(In_Locked_Window(c), want[c]) << c;
    // Past 50 locks the windows are not known: every cycle is locked.
    LRA_Block.lock_count = LRA_LOCK_SLOTS + 1;
    for (int32_t c = 0; c < 8; c++) EXPECT_EQ(In_Locked_Window(c), 1) << c;
    LRA_Block.lock_count = LRA_LOCK_SLOTS;
    EXPECT_EQ(In_Locked_Window(7), 0) << "exactly 50 are all recorded";
}

// ---- Opcode questions ----

TEST_F(LraBlock, PlainOpcodesAndLockFlags) {
    struct Row {
        int32_t opcode;
        uint32_t flags;
        int32_t not_plain;
        bool lock;
    };
    const Row rows[] = {
        {MOP_addi, 0, 0, false},        {MOP_l, 0, 0, false},       {MOP_st, 0, 1, false},
        {MOP_lu, 0, 1, false},          {MOP_bl, CGF_CALL, 1, false}, {MOP_bc, 0, 1, true},
        {MOP_trap_call, 0, 1, false},   {MOP_lwarx, 0, 1, false},   {MOP_cmp, 0, 0, true},
        {MOP_a, 0, 0, true},            {MOP_adde, 0, 0, true},
    };
    for (const Row &r : rows) {
        CGINS *c = Gen_CGINS(r.opcode, nullptr, tn(), 4, 0, 0);
        c->CGINS_flags |= r.flags;
        EXPECT_EQ(LRA_Opcode_Not_Plain(c), r.not_plain) << Op_Name(r.opcode);
        EXPECT_EQ(LRA_Lock_Flags(c) != 0, r.lock) << Op_Name(r.opcode);
    }
    CGINS *two = Gen_CGINS(MOP_addi, nullptr, tn(), 4, 0, 0);
    two->CGINS_nres = 2;
    EXPECT_EQ(LRA_Opcode_Not_Plain(two), 1) << "two results";
}

TEST_F(LraBlock, SwappingNeedsIndependentPlainInstructions) {
    TN *x = tn(), *y = tn(), *z = tn();
    TN *r3a = fixed("r3"), *r3b = fixed("r3"), *r4 = fixed("r4");
    auto make = [&](int32_t op, TN *res, std::vector<TN *> opnds, uint32_t flags = 0) {
        TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t k = 0; k < opnds.size(); k++) o[k] = opnds[k];
        CGINS *c = Gen_CGINS(op, nullptr, res, 4, res ? 0 : 1, int32_t(opnds.size()), o[0], o[1], o[2], o[3]);
        c->CGINS_flags |= flags;
        return c;
    };
    struct Row {
        const char *what;
        CGINS *a, *b;
        int32_t want;
    };
    const Row rows[] = {
        {"independent", make(MOP_addi, x, {lit(1)}), make(MOP_addi, y, {z, lit(2)}), 1},
        {"independent loads", make(MOP_l, x, {Sp_TN, lit(4)}), make(MOP_l, y, {Sp_TN, lit(8)}), 1},
        {"b reads a's result", make(MOP_addi, x, {lit(1)}), make(MOP_addi, y, {x, lit(2)}), 0},
        {"a reads b's result", make(MOP_addi, y, {x, lit(2)}), make(MOP_addi, x, {lit(1)}), 0},
        {"both write one TN", make(MOP_addi, x, {lit(1)}), make(MOP_addi, x, {lit(2)}), 0},
        {"one register, two TNs", make(MOP_addi, r3a, {lit(1)}), make(MOP_addi, y, {r3b, lit(2)}), 0},
        {"other registers", make(MOP_addi, r3a, {lit(1)}), make(MOP_addi, y, {r4, lit(2)}), 1},
        {"a call", make(MOP_addi, x, {lit(1)}), make(MOP_bl, nullptr, {}, CGF_CALL), 0},
        {"a branch", make(MOP_bc, nullptr, {}), make(MOP_addi, x, {lit(1)}), 0},
        {"a lock holder", make(MOP_addi, x, {lit(1)}, CGF_COND_HOLDER), make(MOP_addi, y, {lit(2)}), 0},
        {"a compare", make(MOP_cmp, x, {y, z}), make(MOP_addi, tn(), {lit(2)}), 0},
        {"a store", make(MOP_st, nullptr, {y, Sp_TN}), make(MOP_l, x, {Sp_TN, lit(8)}), 0},
        {"an update form", make(MOP_lu, x, {y, lit(4)}), make(MOP_addi, z, {lit(2)}), 0},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(Ops_Can_Swap(r.a, r.b), r.want) << r.what;
        EXPECT_EQ(Ops_Can_Swap(r.b, r.a), r.want) << r.what << " (reversed)";
    }
}

}  // namespace
