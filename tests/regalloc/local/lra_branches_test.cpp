// Branch clean-up over a chain of hand-bound blocks: which branches to a following block go
// (with the compare that fed them), which stay, and when a GOTO to a RETURN block becomes a
// copy of it.
#include <gtest/gtest.h>

#include <string>

#include "codegen/emit/save_restore.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "core/md/opcode_codes.h"
#include "core/run/controls.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_walk.h"
#include "tests/codegen/sched/bound_block.h"

namespace {

using boundtest::BoundBlock;
using boundtest::num;
using boundtest::reg;
constexpr int16_t R3 = boundtest::R3, R4 = boundtest::R4, C0 = boundtest::C0;

struct Branches : BoundBlock {
    BB blocks[4]{};
    BB *saved_first = First_BB;
    int32_t saved_base = Label_Base, saved_retpts = Return_Point_Flag, saved_calls = Save_Restore_Calls;
    uint8_t saved_vector[90];
    void SetUp() override {
        BoundBlock::SetUp();
        memcpy(saved_vector, Save_Restore_Vector, sizeof saved_vector);
        LRA_Live_Out_Regs_Reset();
        LRA_Label_Form_Reset();
        Label_Base = 0;
        // Copies of RETURN blocks off unless a test turns them on.
        Return_Point_Flag = 1;
        fresh();
    }
    void TearDown() override {
        First_BB = saved_first;
        Label_Base = saved_base;
        Return_Point_Flag = saved_retpts;
        Save_Restore_Calls = saved_calls;
        memcpy(Save_Restore_Vector, saved_vector, sizeof saved_vector);
        LRA_Block_Label_Format = "L..%d";
        LRA_Label_Form_Reset();
        LRA_Live_Out_Regs_Reset();
        BoundBlock::TearDown();
    }
    // Four blocks numbered 1..4 in chain order, each holding only its markers, ending GOTO.
    void fresh() {
        CGINS_Reset();
        for (int32_t i = 0; i < 4; i++) {
            blocks[i] = BB{};
            blocks[i].BB_num = i + 1;
            blocks[i].BB_ending_type = BB_GOTO;
            blocks[i].BB_next = i < 3 ? &blocks[i + 1] : nullptr;
            put(i, OP_NOOP_START, {}, {0});
            put(i, OP_NOOP_STOP, {}, {0});
        }
        First_BB = &blocks[0];
        LRA_Live_Out_Regs_Reset();
    }
    // Inserts before block i's stop marker.
    CGINS *put(int32_t i, int32_t opcode, std::vector<TN *> opnds, std::vector<int16_t> regs) {
        TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t k = 0; k < opnds.size() && k < 4; k++) o[k] = opnds[k];
        int32_t dummy = regs.empty() || regs[0] == 0;
        CGINS *c = Gen_CGINS(opcode, nullptr, nullptr, 4, dummy, int32_t(opnds.size()), o[0], o[1], o[2], o[3]);
        c->CGINS_res_reg = regs.empty() ? 0 : regs[0];
        for (size_t k = 1; k < regs.size() && k <= 4; k++) c->CGINS_opnd_reg[k - 1] = regs[k];
        BB *b = &blocks[i];
        if (b->BB_lastCG && b->BB_lastCG->CGINS_ins->INS_opcode == OP_NOOP_STOP) Insert_CGINS(b, c, b->BB_lastCG, 1);
        else Insert_CGINS(b, c, nullptr, 0);
        return c;
    }
    CGINS *branch(int32_t i, const char *label) {
        return put(i, MOP_b, {Gen_String_Literal_TN(label, 0)}, {0});
    }
    CGINS *body(int32_t i) { return put(i, MOP_ai, {reg(), num(1)}, {R3, R4}); }
    bool present(int32_t i, const CGINS *x) {
        for (CGINS *c = blocks[i].BB_firstCG; c; c = c->CGINS_next)
            if (c == x) return true;
        return false;
    }
    int32_t count(int32_t i) {
        int32_t n = 0;
        for (CGINS *c = blocks[i].BB_firstCG; c; c = c->CGINS_next) n++;
        return n;
    }
};

TEST_F(Branches, BranchToFollowingBlock) {
    enum Between { NONE, EMPTY, FULL, EMPTY_ENTRY };
    struct Case {
        const char *format;
        const char *label;
        Between between;
        uint32_t own_flag;
        bool deleted;
    } cases[] = {
        {"L..%d", "L..2", NONE, 0, true},
        {"L..%d", "L.2", NONE, 0, true},
        {"L..%d", "L..3", EMPTY, 0, true},
        {"L..%d", "L..3", FULL, 0, false},
        {"L..%d", "L..3", EMPTY_ENTRY, 0, false},
        {"L..%d", "L..2", NONE, BBF_NO_ENDING, false},
        {"L..%d", "L$2", NONE, 0, false},
        {"L..%d", "CL..2", NONE, 0, false},
        {"L..%d", "CL.t.2", NONE, 0, false},
        {"L..%d", "L..4294967298", NONE, 0, false},  // 2 modulo 2^32
        {"L$%d", "L$2", NONE, 0, true},
        {"L$%d", "L$_2", NONE, 0, true},
        {"L$%d", "L..2", NONE, 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.format << " " << k.label << " " << int(k.between));
        fresh();
        LRA_Block_Label_Format = k.format;
        LRA_Label_Form_Reset();
        blocks[0].BB_flag |= k.own_flag;
        CGINS *b = branch(0, k.label);
        if (k.between == FULL) body(1);
        if (k.between == EMPTY_ENTRY) blocks[1].BB_flag |= BBF_ENTRY;
        if (k.between == NONE) body(1);  // the target is block 2 itself
        Delete_Branches_To_Next();
        EXPECT_EQ(present(0, b), !k.deleted);
    }
}

// A block's own label number or a lower one is never taken for the following block's, nor is
// a block with a label or trap inside touched.
TEST_F(Branches, LabelNotAboveOwnAndLabelledBlocksKept) {
    blocks[0].BB_num = 5;
    blocks[1].BB_num = 3;
    CGINS *b = branch(0, "L..3");
    Delete_Branches_To_Next();
    EXPECT_TRUE(present(0, b));

    fresh();
    put(0, MOP_label, {Gen_String_Literal_TN("x", 0)}, {0});
    b = branch(0, "L..2");
    Delete_Branches_To_Next();
    EXPECT_TRUE(present(0, b));
}

// The instruction right before a deleted branch goes with it, unless its value leaves the
// block: in a live-out register or as a TN bound live on exit.
TEST_F(Branches, FeedingCompare) {
    enum Keep { NOTHING, REG_LIVE_OUT, TN_LIVE_ON_EXIT };
    for (Keep keep : {NOTHING, REG_LIVE_OUT, TN_LIVE_ON_EXIT}) {
        SCOPED_TRACE(int(keep));
        fresh();
        TN *cond = reg();
        CGINS *cmp = put(0, MOP_cmpi, {reg(), num(0)}, {C0, R3});
        cmp->CGINS_ins->INS_TN = cond;
        cond->TN_flags &= ~TN_DUMMY;
        branch(0, "L..2");
        if (keep == REG_LIVE_OUT) Build_GRB(reg(), C0, &blocks[0], 0, 1);
        if (keep == TN_LIVE_ON_EXIT) Build_GRB(cond, R4, &blocks[0], 0, 1);
        Delete_Branches_To_Next();
        EXPECT_EQ(count(0), keep == NOTHING ? 2 : 3);
        EXPECT_EQ(present(0, cmp), keep != NOTHING);
    }
}

// A GOTO to a RETURN block of at most 6 - A instructions becomes a copy of them, A by the
// return-point setting and the save/restore record.
TEST_F(Branches, ReturnBlockCopies) {
    enum Slack { A3, A2, A0 };
    struct Case {
        Slack slack;
        int32_t size;
        bool label;
        bool copied;
    } cases[] = {
        {A3, 1, false, false}, {A2, 4, false, true}, {A2, 5, false, false},
        {A0, 6, false, true},  {A0, 7, false, false}, {A0, 2, true, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.slack) << " size " << k.size << " label " << k.label);
        fresh();
        Return_Point_Flag = k.slack == A3;
        Save_Restore_Calls = k.slack == A0 ? 0 : 1;
        memset(Save_Restore_Vector, 0, sizeof Save_Restore_Vector);
        body(1);  // block 2 lies between, so the GOTO is no fall-through
        BB *t = &blocks[2];
        t->BB_ending_type = BB_RETURN;
        for (int32_t n = 0; n < k.size; n++)
            if (k.label && n == 0) put(2, MOP_label, {Gen_String_Literal_TN("x", 0)}, {0});
            else body(2);
        BB_goto(&blocks[0]) = t;
        branch(0, "L..3");
        Delete_Branches_To_Next();
        EXPECT_EQ(blocks[0].BB_ending_type, k.copied ? BB_RETURN : BB_GOTO);
        EXPECT_EQ(count(0), k.copied ? 2 + k.size : 3);
    }
    // A record that saves a register keeps the default slack.
    fresh();
    Return_Point_Flag = 0;
    Save_Restore_Calls = 1;
    Save_Restore_Vector[R3] = 1;
    EXPECT_EQ(Return_Copy_Slack(), 3);
}

// The copy of a RETURN block with a call marks its new home as holding a call, and the new
// home leaves with the RETURN block's live-on-exit bindings instead of its own.
TEST_F(Branches, CopiedReturnBlockTakesCallAndExitBindings) {
    Return_Point_Flag = 0;
    Save_Restore_Calls = 0;
    body(1);
    BB *t = &blocks[2];
    t->BB_ending_type = BB_RETURN;
    CGINS *call = put(2, MOP_bl, {num(0)}, {0});
    call->CGINS_flags |= CGF_CALL;
    TN *ret = reg(), *mine = reg();
    Build_GRB(ret, R3, t, 0, 1);
    Build_GRB(mine, R4, &blocks[0], 0, 1);
    BB_goto(&blocks[0]) = t;
    branch(0, "L..3");
    Delete_Branches_To_Next();
    ASSERT_EQ(blocks[0].BB_ending_type, BB_RETURN);
    EXPECT_TRUE(blocks[0].BB_flag & (1u << 5));
    EXPECT_TRUE(GRB_Live_On_Exit(ret, &blocks[0]));
    EXPECT_FALSE(GRB_Live_On_Exit(mine, &blocks[0]));
    EXPECT_EQ(BB_goto(&blocks[0]), nullptr);
}

}  // namespace
