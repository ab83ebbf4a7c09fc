// Copy removal over hand-bound blocks: what is folded, renamed or deleted, and what must stay
// because the value is still needed where it is.
#include <gtest/gtest.h>

#include "core/md/opcode_codes.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/delete_copies.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_walk.h"
#include "tests/codegen/sched/bound_block.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using namespace boundtest;

struct DeleteCopies : BoundBlock {
    int32_t saved_ira = IRA_On;
    void SetUp() override {
        BoundBlock::SetUp();
        LRA_Live_Out_Regs_Reset();
        LRA_Block.bb = nullptr;
        LRA_Block.trace = 0;
        bb.BB_num = 1;
    }
    void TearDown() override {
        IRA_On = saved_ira;
        LRA_Live_Out_Regs_Reset();
        BoundBlock::TearDown();
    }
    CGINS *move(int16_t d, int16_t s, TN *dt = nullptr, TN *st = nullptr) {
        return add(MOP_oril, {st ? st : reg(), Zero_Literal_TN}, {d, s});
    }
    CGINS *addi(int16_t d, int16_t s, int32_t v = 1) { return add(MOP_ai, {reg(), num(v)}, {d, s}); }
    CGINS *call() {
        CGINS *c = add(MOP_bl, {num(0)}, {0});
        c->CGINS_flags |= CGF_CALL;
        return c;
    }
    void live_in(int16_t r) { Build_GRB(reg(), r, &bb, 1, 0); }
    void live_out(int16_t r) { Build_GRB(reg(), r, &bb, 0, 1); }
    bool present(const CGINS *x) {
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next)
            if (c == x) return true;
        return false;
    }
};

// A move within one register goes in the live-range step, so under -tt16,1 as well; a move
// that could be folded into its source's definition stays under -tt16,1.
TEST_F(DeleteCopies, OnlyTheLiveRangeStepUnderTt16Bit1) {
    for (bool only_lr : {false, true}) {
        SCOPED_TRACE(only_lr);
        Trace_Reset();
        CGINS_Reset();
        bb = BB{};
        bb.BB_num = 1;
        if (only_lr) Parse_Trace_Flag("-tt16,1");
        CGINS *same = move(R5, R5);
        CGINS *def = addi(R3, R4);
        CGINS *m = move(R6, R3);
        CGINS *use = addi(R7, R6);
        Delete_Copies(&bb);
        EXPECT_FALSE(present(same));
        EXPECT_EQ(present(m), only_lr);
        EXPECT_EQ(def->CGINS_res_reg, only_lr ? R3 : R6);
        EXPECT_EQ(use->CGINS_opnd_reg[0], R6);
    }
}

// The cases where the move's source is defined right before it and read only by it: folded
// into the definition, unless the source value is still needed in its register or the
// definition may not write the destination.
TEST_F(DeleteCopies, FoldingIntoTheDefinition) {
    enum Kind { PLAIN, SRC_LIVE_OUT, UNALIGNED_READS_DST, UNALIGNED_OTHER, DST_R0, SRC_SP };
    struct Case {
        Kind kind;
        bool folded;
    } cases[] = {
        {PLAIN, true},         {SRC_LIVE_OUT, false}, {UNALIGNED_READS_DST, false},
        {UNALIGNED_OTHER, true}, {DST_R0, false},       {SRC_SP, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.kind));
        CGINS_Reset();
        bb = BB{};
        bb.BB_num = 1;
        LRA_Live_Out_Regs_Reset();
        int16_t s = k.kind == SRC_SP ? SP : R5, d = k.kind == DST_R0 ? R0 : R6;
        CGINS *def;
        if (k.kind == UNALIGNED_READS_DST || k.kind == UNALIGNED_OTHER) {
            def = add(MOP_l, {reg(), num(0)}, {s, int16_t(k.kind == UNALIGNED_READS_DST ? d : R4)});
            def->CGINS_flags |= CGF_UNALIGNED;
        } else {
            def = addi(s, R4);
        }
        if (k.kind == SRC_LIVE_OUT) live_out(R5);
        CGINS *m = move(d, s);
        addi(R7, d);
        Delete_Copies(&bb);
        EXPECT_EQ(def->CGINS_res_reg, k.folded ? d : s);
        if (k.folded) EXPECT_FALSE(present(m));
    }
}

// A pair whose halves are only copied onto themselves after its definition still leaves the
// block whole; any other write of a half ends it.
TEST_F(DeleteCopies, PairSurvivesPartialSelfCopy) {
    for (bool self : {true, false}) {
        SCOPED_TRACE(self);
        CGINS_Reset();
        bb = BB{};
        LRA_Live_Out_Regs_Reset();
        live_out(PAIR_R3);
        CGINS *def = add(MOP_l, {reg(), num(0)}, {PAIR_R3, R5}, 8);
        move(R3, self ? R3 : R6);
        LRA_Live_Out_Regs(&bb);
        EXPECT_EQ(Multi_Comp_Reg_Live_Out(def, PAIR_R3), self ? 1 : 0);
    }
}

// A call reads its argument registers without naming them: a copy into one right before the
// call is no dead copy, and a value the call reads from its argument register keeps being
// written there when a copy of it is folded away (the other readers could move to the copy's
// register, the call cannot).
TEST_F(DeleteCopies, ACallReadsItsArgumentRegisters) {
    constexpr int16_t R31 = 35;
    for (bool folded_source : {false, true}) {
        SCOPED_TRACE(folded_source);
        CGINS_Reset();
        bb = BB{};
        LRA_Live_Out_Regs_Reset();
        live_in(R4);
        live_in(R5);
        if (!folded_source) {
            CGINS *arg = move(R4, R5);
            call();
            Delete_Copies(&bb);
            EXPECT_TRUE(present(arg));
            continue;
        }
        CGINS *def = addi(R3, R4);
        move(R31, R3);
        addi(R8, R3);
        call();
        addi(R5, R31);
        live_out(R5);
        Delete_Copies(&bb);
        EXPECT_EQ(def->CGINS_res_reg, R3);
    }
}

// "r5 := r6" right after "r6 := r5" puts back what r5 holds: deleted, unless a call between
// may change either register (the caller-saved set without IRA, the callee's set with it).
TEST_F(DeleteCopies, CopyBack) {
    struct Case {
        bool with_call;
        int32_t ira;
        bool deleted;
    } cases[] = {{false, 0, true}, {true, 0, false}, {true, 1, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.with_call << " ira " << k.ira);
        CGINS_Reset();
        bb = BB{};
        IRA_On = k.ira;
        live_in(R5);
        move(R6, R5);
        if (k.with_call) call();
        CGINS *back = move(R5, R6);
        Delete_Copy_Back(&bb);
        EXPECT_EQ(present(back), !k.deleted);
    }
}

// An update form writes its base: the second copy of the base is a new value and stays.
TEST_F(DeleteCopies, UpdateFormBaseIsANewValue) {
    live_in(R5);
    CGINS *first = move(R6, R5);
    add(MOP_lu, {reg(), num(4)}, {R7, R5});
    CGINS *second = move(R6, R5);
    Delete_Copy_Back(&bb);
    EXPECT_TRUE(present(first));
    EXPECT_TRUE(present(second));
}

// A load with update of the copy's result writes it: its readers after the copy may not be
// made to read the source, which the update would then change under a later reader.
TEST_F(DeleteCopies, UpdateFormEndsTheDestinationWalk) {
    live_in(R5);
    CGINS *m = move(R6, R5);
    CGINS *upd = add(MOP_lu, {reg(), num(4)}, {R7, R6});
    addi(R8, R6);
    CGINS *later = addi(R3, R5);
    live_out(R3);
    live_out(R8);
    Delete_Copies(&bb);
    EXPECT_TRUE(present(m));
    EXPECT_EQ(upd->CGINS_opnd_reg[0], R6);
    EXPECT_EQ(later->CGINS_opnd_reg[0], R5);
}

// Readers of a dead-ended copy's result read its source instead; a copy whose result is never
// read again and is not live out is dead.
TEST_F(DeleteCopies, DestinationRename) {
    live_in(R5);
    CGINS *m = move(R6, R5);
    CGINS *use = addi(R7, R6);
    live_out(R7);
    Delete_Copies(&bb);
    EXPECT_FALSE(present(m));
    EXPECT_EQ(use->CGINS_opnd_reg[0], R5);
}

TEST_F(DeleteCopies, DestinationLiveOutKept) {
    live_in(R5);
    live_out(R6);
    CGINS *m = move(R6, R5);
    addi(R7, R6);
    Delete_Copies(&bb);
    EXPECT_TRUE(present(m));
}

// Register r0 and the stack pointer are left alone whichever side they are on.
TEST_F(DeleteCopies, R0AndStackPointerLeftAlone) {
    for (auto [d, s] : {std::pair<int16_t, int16_t>{R0, R5}, {R5, R0}, {R6, SP}}) {
        SCOPED_TRACE(testing::Message() << d << " " << s);
        CGINS_Reset();
        bb = BB{};
        LRA_Live_Out_Regs_Reset();
        live_in(s);
        live_out(R7);
        CGINS *m = move(d, s);
        addi(R7, d);
        Delete_Copies(&bb);
        EXPECT_TRUE(present(m));
    }
}

}  // namespace

// The live-range step over a block whose ranges exist (-tt16,1: nothing else runs): a copy
// into a live-out range takes the source's definition over, unless the source lives in, the
// destination is touched in between, or the definition itself was deleted as a copy onto its
// own register.
namespace {

struct LiveRangeStep : lratest::LraBlock {
    void SetUp() override {
        lratest::LraBlock::SetUp();
        Zero_Literal_TN = Gen_Literal_TN(0, 4, 0);
    }
    void TearDown() override {
        Zero_Literal_TN = nullptr;
        LRA_Live_Out_Regs_Reset();
        lratest::LraBlock::TearDown();
    }
};

TEST_F(LiveRangeStep, RenamesThroughTheDefinition) {
    enum Kind { PLAIN, SOURCE_LIVE_IN, DEST_READ_BETWEEN, DEF_DELETED };
    for (Kind k : {PLAIN, SOURCE_LIVE_IN, DEST_READ_BETWEEN, DEF_DELETED}) {
        SCOPED_TRACE(int(k));
        TearDown();
        SetUp();
        Parse_Trace_Flag("-tt16,1");
        LRA_Block.trace = 0x8000;
        int16_t r4 = lratest::Row("r4"), r5 = lratest::Row("r5"), r6 = lratest::Row("r6"), r7 = lratest::Row("r7");
        TN *x = tn(), *s = tn(), *d = tn(), *y = tn();
        CGINS *def = k == DEF_DELETED ? put(MOP_oril, s, {x, Zero_Literal_TN}) : put(MOP_ai, s, {x, lit(1)});
        def->CGINS_res_reg = r5;
        def->CGINS_opnd_reg[0] = k == DEF_DELETED ? r5 : r4;
        if (k == DEST_READ_BETWEEN) {
            CGINS *c = put(MOP_ai, y, {x, lit(2)});
            c->CGINS_res_reg = r7;
            c->CGINS_opnd_reg[0] = r6;
        }
        CGINS *m = put(MOP_oril, d, {s, Zero_Literal_TN});
        m->CGINS_res_reg = r6;
        m->CGINS_opnd_reg[0] = r5;
        range(s, k == SOURCE_LIVE_IN ? nullptr : def, m, k == SOURCE_LIVE_IN ? LLR_LIVE_IN : 0);
        range(d, m, nullptr, LLR_LIVE_OUT);
        live_out(d, "r6");
        std::string out = traced([&] { Delete_Copies(bb); });
        bool renamed = k == PLAIN;
        bool m_left = false;
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) m_left |= c == m;
        EXPECT_EQ(m_left, !renamed);
        if (k != DEF_DELETED) EXPECT_EQ(def->CGINS_res_reg, renamed ? r6 : r5);
        EXPECT_EQ(out.find("Delete/rename COPY ins:") != std::string::npos, renamed) << out;
        if (renamed) EXPECT_EQ(def->CGINS_ins->INS_TN, d);
    }
}

}  // namespace
