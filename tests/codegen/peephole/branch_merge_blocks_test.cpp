// The block queries of branch merging: what a block writes, reads and does to memory, whether
// two blocks' instructions may change order, predecessor sets, and moving a block's code.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/md/opcode_codes.h"
#include "tests/codegen/peephole/branch_merge_fixture.h"

namespace bm_blocks_test {

using bmtest::BranchMergeTest;

// ORs the given bits into a fresh TN, so whatever flags `fg::Tn` set itself stay on. The memory
// cases below use it to give a result TN its load, store, volatile or dummy mark. Their rows with
// a plain `fg::Tn()` leave the opcode alone to decide.
TN *flagged(uint32_t flags) {
    TN *t = fg::Tn();
    t->TN_flags |= flags;
    return t;
}

// Instructions are appended one at a time and the question is repeated after each, so the answer
// has to move on to the newest writer. Returning the first match would fail at the second and
// third expectation.
TEST_F(BranchMergeTest, TheLastWriteOfATnIsItsResultOrARegisterCopysDestination) {
    fg::Graph g(1);
    TN *a = fg::Tn(), *b = fg::Tn();
    INS *first = fg::Add(g[1], a, b, fg::Lit(1));
    EXPECT_EQ(Block_Defines_TN(g[1], a), first);
    INS *second = fg::Ildlit(g[1], a, 2);
    EXPECT_EQ(Block_Defines_TN(g[1], a), second);
    // A register copy has no result TN: operand 0 is the source and operand 1 the destination.
    // Here `b` is read and `a` written, so a search that looked only at result TNs would still
    // answer `second`.
    INS *copy = fg::Ins(g[1], OP_REGCOPY, nullptr, {b, a});
    EXPECT_EQ(Block_Defines_TN(g[1], a), copy);
    EXPECT_EQ(Block_Defines_TN(g[1], b), nullptr);  // b is only read
    // The copy just added has a null result, so comparing result TNs with a null argument would
    // match it. The expected answer is still null.
    EXPECT_EQ(Block_Defines_TN(g[1], nullptr), nullptr);
}

TEST_F(BranchMergeTest, ATnIsReadByAnOperandOrTheEndingButNotAsACopysDestination) {
    struct Case {
        const char *what;
        std::function<void(BB *, TN *)> build;
        int32_t reads;
    };
    // The rows for endings put `t` into the compare, the return or the selector and not into an
    // instruction, so a scan of the instruction chain alone would miss them. The graph has one
    // block, which is why jump targets are `b` itself.
    const Case cases[] = {
        {"an operand", [](BB *b, TN *t) { fg::Add(b, fg::Tn(), fg::Lit(1), t); }, 1},
        {"a register copy's source", [](BB *b, TN *t) { fg::Ins(b, OP_REGCOPY, nullptr, {t, fg::Tn()}); }, 1},
        {"a register copy's destination", [](BB *b, TN *t) { fg::Ins(b, OP_REGCOPY, nullptr, {fg::Tn(), t}); }, 0},
        {"a result", [](BB *b, TN *t) { fg::Add(b, t, fg::Tn(), fg::Lit(1)); }, 0},
        {"the second compared TN", [](BB *b, TN *t) { fg::Logif(b, 1, fg::Tn(), t, b, b); }, 1},
        {"the returned value", [](BB *b, TN *t) { fg::Return(b, t); }, 1},
        {"the variable goto's selector", [](BB *b, TN *t) { fg::Vargoto(b, t, {b}); }, 1},
        {"nothing", [](BB *b, TN *) { bmtest::Filler(b); }, 0},
    };
    for (const Case &c : cases) {
        fg::Graph g(1);
        TN *t = fg::Tn();
        c.build(g[1], t);
        EXPECT_EQ(Block_Uses_TN(g[1], t), c.reads) << c.what;
    }
}

TEST_F(BranchMergeTest, MemoryTouchedByFlagsAndByOpcodes) {
    struct Case {
        const char *what;
        std::function<void(BB *)> build;
        int32_t any;     // Block_Touches_Memory(b, 0)
        // The strong question leaves out plain loads, which may change places with one another. It
        // still counts stores, calls, pushed arguments, volatile loads and machine instructions
        // without a real result. A row with strong 1 therefore has any 1 as well.
        int32_t strong;  // Block_Touches_Memory(b, 1)
    };
    const Case cases[] = {
        {"a load", [](BB *b) { fg::Ins(b, OP_LOAD, flagged(TN_LOAD), {fg::Tn(), fg::Lit(0)}); }, 1, 0},
        {"a load whose TN has no flag", [](BB *b) { fg::Ins(b, OP_LOAD, fg::Tn(), {fg::Tn(), fg::Lit(0)}); }, 1, 0},
        {"a byte load whose TN has no flag",
         [](BB *b) { fg::Ins(b, OP_LOADUBYTE, fg::Tn(), {fg::Tn(), fg::Lit(0)}); }, 1, 0},
        {"a volatile load", [](BB *b) { fg::Ins(b, OP_LOAD, flagged(TN_LOAD | TN_VOLATILE), {fg::Tn(), fg::Lit(0)}); },
         1, 1},
        {"a store",
         [](BB *b) { fg::Ins(b, OP_STORE, flagged(TN_STORE | TN_DUMMY), {fg::Tn(), fg::Tn(), fg::Lit(0)}); }, 1, 1},
        {"a byte store whose TN has no flag",
         [](BB *b) { fg::Ins(b, OP_STOREBYTE, fg::Tn(), {fg::Tn(), fg::Tn(), fg::Lit(0)}); }, 1, 1},
        {"a call", [](BB *b) { fg::Call(b); }, 1, 1},
        {"a call whose TN has no flag", [](BB *b) { fg::Ins(b, OP_VCALL, fg::Tn(), {fg::Lit(0)}); }, 1, 1},
        {"an argument", [](BB *b) { fg::Ins(b, OP_PUSHARG, nullptr, {fg::Tn()}); }, 1, 1},
        {"a machine instruction with a dummy result",
         [](BB *b) { fg::Ins(b, OP_MACHINE, flagged(TN_DUMMY), {fg::Lit(1)}); }, 1, 1},
        {"a machine instruction without result", [](BB *b) { fg::Ins(b, OP_VMACHINE, nullptr, {fg::Lit(1)}); }, 1, 1},
        {"a machine instruction with a result", [](BB *b) { fg::Ins(b, OP_MACHINE, fg::Tn(), {fg::Lit(1)}); }, 0, 0},
        {"arithmetic and a literal", [](BB *b) { bmtest::Filler(b); fg::Ildlit(b, fg::Tn(), 3); }, 0, 0},
        {"markers", [](BB *b) { fg::Scope(b); fg::Lineno(b, 4); }, 0, 0},
    };
    for (const Case &c : cases) {
        fg::Graph g(1);
        c.build(g[1]);
        EXPECT_EQ(Block_Touches_Memory(g[1], 0), c.any) << c.what;
        EXPECT_EQ(Block_Touches_Memory(g[1], 1), c.strong) << c.what;
    }
}

// A conflict is a write in one block of a TN that the other reads or writes, whichever of the two
// blocks does the writing. Two reads are no conflict.
TEST_F(BranchMergeTest, BlocksConflictWhenAValueWouldMoveAcrossTheOther) {
    struct Case {
        const char *what;
        // `a` and `b` are the only TNs a row can share between the blocks. Other operands are made
        // fresh on the spot, so the expected answer rests on `a` and `b` alone.
        std::function<void(BB *x, BB *y, TN *a, TN *b)> build;
        int32_t conflict;
    };
    const Case cases[] = {
        {"x writes what y reads",
         [](BB *x, BB *y, TN *a, TN *b) {
             fg::Add(x, a, b, fg::Lit(1));
             fg::Add(y, fg::Tn(), a, fg::Lit(1));
         },
         1},
        {"x writes what y writes",
         [](BB *x, BB *y, TN *a, TN *b) {
             fg::Add(x, a, b, fg::Lit(1));
             fg::Ildlit(y, a, 4);
         },
         1},
        {"y writes what x reads",
         [](BB *x, BB *y, TN *a, TN *b) {
             fg::Add(x, fg::Tn(), a, fg::Lit(1));
             fg::Add(y, a, b, fg::Lit(1));
         },
         1},
        {"x's register copy writes what y reads",
         [](BB *x, BB *y, TN *a, TN *b) {
             // The copy's destination is its second operand, so `x` writes `a` here although the
             // instruction has no result TN.
             fg::Ins(x, OP_REGCOPY, nullptr, {b, a});
             fg::Add(y, fg::Tn(), a, fg::Lit(1));
         },
         1},
        {"y's register copy writes what x reads",
         [](BB *x, BB *y, TN *a, TN *b) {
             fg::Add(x, fg::Tn(), a, fg::Lit(1));
             fg::Ins(y, OP_REGCOPY, nullptr, {b, a});
         },
         1},
        {"x's ending reads what y writes",
         [](BB *x, BB *y, TN *a, TN *b) {
             // The ending's compare counts as a read at the end of `x`. If the load of 1 in `y`
             // came to stand before it, the test would see 1 and not the earlier value of `a`.
             fg::Logif(x, 1, a, fg::Lit(0), x, x);
             fg::Ildlit(y, a, 1);
         },
         1},
        {"both read the same TN",
         [](BB *x, BB *y, TN *a, TN *b) {
             fg::Add(x, fg::Tn(), a, b);
             fg::Add(y, fg::Tn(), a, b);
         },
         0},
        {"nothing shared",
         [](BB *x, BB *y, TN *a, TN *b) {
             fg::Add(x, a, fg::Tn(), fg::Lit(1));
             fg::Add(y, b, fg::Tn(), fg::Lit(1));
         },
         0},
    };
    for (const Case &c : cases) {
        fg::Graph g(2);
        c.build(g[1], g[2], fg::Tn(), fg::Tn());
        EXPECT_EQ(Blocks_Conflict(g[1], g[2]), c.conflict) << c.what;
    }
}

TEST_F(BranchMergeTest, PredecessorsAreExactlyTheTwoBlocksGiven) {
    fg::Graph g(4);
    // Block 1 branches to 2 and 3. Block 2 jumps to 4, and block 3 is given no ending and runs on
    // into 4, so 4 has the predecessors 2 and 3, one by a jump and one by falling through.
    fg::Logif(g[1], 1, fg::Tn(), fg::Lit(0), g[2], g[3]);
    fg::Goto(g[2], g[4]);
    bmtest::Filler(g[2]);
    bmtest::Filler(g[3]);
    // `Preds_Are` answers from these lists, so they are built once the graph is complete and freed
    // after the last question.
    BM_Build_Lists();
    EXPECT_EQ(Preds_Are(g[4], g[2], g[3]), 1);
    EXPECT_EQ(Preds_Are(g[4], g[3], g[2]), 1);
    // Naming only real predecessors is not enough: the pair must cover the whole set. One block
    // given twice asks whether it is the sole predecessor, as for block 2 below.
    EXPECT_EQ(Preds_Are(g[4], g[2], g[2]), 0);  // 3 is a predecessor too
    EXPECT_EQ(Preds_Are(g[4], g[2], g[1]), 0);  // 1 is none
    EXPECT_EQ(Preds_Are(g[2], g[1], g[1]), 1);
    EXPECT_EQ(Preds_Are(g[1], g[1], g[1]), 0);  // the entry has none
    BM_Free_Lists();
}

// The opcodes of a block's chain walked forward and checked backward.
std::vector<int32_t> opcodes_checked(BB *b) {
    std::vector<int32_t> out;
    INSCH *prev = nullptr;
    // `prev` trails `c` by one cell, so each back link is compared with the cell just visited, and
    // the first cell's must be null.
    for (INSCH *c = b->BB_firstINSCH; c; prev = c, c = c->INSCH_next) {
        EXPECT_EQ(c->INSCH_prev, prev);
        out.push_back(c->INSCH_ins->INS_opcode);
    }
    // After the walk `prev` is the last cell reached. For an empty block it is still null, and the
    // block's last-cell pointer must be null too.
    EXPECT_EQ(b->BB_lastINSCH, prev);
    return out;
}

TEST_F(BranchMergeTest, MovedCodeKeepsItsOrderAndTheScopeMarkersLeaveTheSource) {
    // With 1 the code goes in front of what the destination holds, with 0 behind it.
    for (int32_t at_start : {1, 0}) {
        fg::Graph g(3);
        BB *src = g[1], *dst = g[2], *empty = g[3];
        fg::Scope(src);
        INS *a = fg::Ildlit(src, fg::Tn(), 1);
        fg::Lineno(src, 7);
        fg::Copy(src, fg::Tn(), fg::Tn());
        // Sets three marks on the source, of which 0x20 and 0x8 are to arrive, giving 0x28. The
        // 0x1000 is there to show that other bits stay behind.
        src->BB_flag |= 0x20 | 0x8 | 0x1000;
        fg::Add(dst, fg::Tn(), fg::Tn(), fg::Lit(1));
        Move_Block_Code(src, dst, at_start);

        std::vector<int32_t> moved = {OP_SCOPE, OP_ILDLIT, OP_LINENO, OP_COPY};
        std::vector<int32_t> want = moved;
        // At the start the result is scope, literal, line number, copy, add. At the end the add
        // comes first and the other four follow in the same order.
        if (at_start) want.push_back(OP_IADD);
        else want.insert(want.begin(), OP_IADD);
        EXPECT_EQ(opcodes_checked(dst), want) << "at start " << at_start;
        // Despite its name the move leaves the source its instructions. Only the scope marker is
        // taken out, so that it does not stand in two blocks.
        EXPECT_EQ(opcodes_checked(src), (std::vector<int32_t>{OP_ILDLIT, OP_LINENO, OP_COPY}));
        // The cells left behind are not the destination's: the same instruction, a cell of its own.
        INSCH *in_dst = at_start ? dst->BB_firstINSCH->INSCH_next : dst->BB_firstINSCH->INSCH_next->INSCH_next;
        // The literal load is the second cell when the code went to the start (scope, load) and
        // the third when it went to the end (add, scope, load).
        EXPECT_EQ(in_dst->INSCH_ins, a);
        EXPECT_NE(in_dst, src->BB_firstINSCH);
        // The call and received-instructions marks travel with the code, nothing else does.
        EXPECT_EQ(dst->BB_flag & (0x20 | 0x8 | 0x1000), 0x28u);

        // A second move takes what the first left in the source, so no scope marker arrives this
        // time. With an empty destination both positions give the same chain, and its first and
        // last cell pointers have to be set from nothing.
        Move_Block_Code(src, empty, at_start);
        EXPECT_EQ(opcodes_checked(empty), (std::vector<int32_t>{OP_ILDLIT, OP_LINENO, OP_COPY}));
    }
}

}  // namespace bm_blocks_test
