// Instruction motion of the local allocator over hand-built scheduled blocks: which definitions
// may move down to their next use (never next to it already, never over a store or call that may
// write a loaded place, never while an operand dies in a register a call between clobbers, never
// a momentary value, nothing under the switch that turns motion off), the motion and the copy of a
// definition with their traces and renumbered cycles, the use-up motion only under its switch,
// and the store moved up only over memory it cannot touch.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/md/md_unit_setup.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/shared/gra.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::LraBlock;
using lratest::Row;

// Builds small scheduled blocks and checks what the allocator's motion functions do to the
// instruction list, the live ranges and the busy registers. A test puts its instructions between
// start() and stop(), and build() then makes the ranges that lr_of() looks up. Where registers
// matter, walk_to() binds everything before one instruction and makes that one current, so a
// motion is asked for in the middle of an allocation walk. The state lives in the globals
// LRA_Block, LRA_Sets and IRA_On, so tests with several cases call TearDown() and SetUp() between
// them.
struct LraMotion : LraBlock {
    // Captured when the fixture object is constructed, before SetUp() clears the global. Tests
    // that run SetUp() again in a loop therefore still restore the value from before the test, not
    // the 0 set here.
    int32_t ira = IRA_On;
    void SetUp() override {
        LraBlock::SetUp();
        LRA_Sets_Init();
        // Registers outside the allocatable set start out busy and the allocatable ones start out
        // free, so selection cannot pick a register that is not allocatable.
        BV_Not(&LRA_Sets.busy, &Allocatable_Regs);
        BV_Clear_All(&LRA_Sets.temp_reserved);
        IRA_On = 0;
        LRA_Block.sched_on = 1;
    }
    void TearDown() override {
        IRA_On = ira;
        LraBlock::TearDown();
    }

    // The load TN (alias TN) of a loaded value t: t becomes a load of that place.
    TN *loaded(TN *t) {
        // The place is a TN of its own because alias vectors name places by TN number: a store or
        // call touches the loaded value when its vector has the bit of the returned TN, not that
        // of t.
        TN *place = tn();
        place->TN_flags |= TN_LOAD;
        t->TN_flags |= TN_LOAD;
        Gen_XTN(t, place);
        return place;
    }
    // A described memory or call TN whose alias vector names `touches` (null: nothing).
    TN *described(uint32_t kind, TN *touches) {
        // With null the vector exists but is empty, which states that nothing is touched. That
        // differs from an instruction with no description at all, over which a load may not move.
        TN *m = tn();
        m->TN_flags |= kind | TN_DUMMY;
        Gen_XTN(m, nullptr);
        m->TN_xtn->XTN_flags |= XTN_VDNE;
        // Bits are indexed by TN number, so the size leaves room for 64 TNs beyond the current
        // count.
        BV *v = BV_Create(Current_TN + 64, 0);
        if (touches) BV_Set_Bit(v, touches->TN_number);
        m->TN_xtn->XTN_alias = v;
        vectors.push_back(v);
        return m;
    }
    // Owns the bit vectors hung on the TNs. They are released in the destructor, which runs after
    // TearDown(), so in looping tests the vectors of earlier rounds stay allocated until the whole
    // test ends.
    std::vector<BV *> vectors;
    ~LraMotion() override {
        for (BV *v : vectors) BV_Destroy(v);
    }

    // The call is announced on both the block and the BB as well as on the instruction. The call
    // TN sits in the result slot, which is where its alias description travels with the
    // instruction.
    CGINS *call(TN *call_tn = nullptr) {
        LRA_Block.has_call = 1;
        bb->BB_flag |= BBF_HAS_CALL;
        if (!call_tn) {
            call_tn = tn();
            call_tn->TN_flags |= TN_DUMMY | TN_CALL;
        }
        return put(MOP_bl, call_tn, {lit(0)}, CGF_CALL);
    }
    // Takes up one cycle and nothing else: its result is a new TN that no instruction reads, so it
    // adds distance without adding a dependence.
    CGINS *filler() { return put(MOP_addi, tn(), {lit(1)}); }

    void build() { lra_build_lrs(bb); }
    LRA_LR *lr_of(const TN *t) { return LRA_TN_Chain(t); }

    // The allocation walk up to (not including) `stop`, which becomes the current instruction.
    void walk_to(CGINS *stop) {
        // Clears the marks of earlier processing, since the walk below skips instructions that
        // already carry LRA_CG_PROCESSED.
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next)
            c->CGINS_flags &= ~uint32_t(LRA_CG_PROCESSED | LRA_CG_INSERTED | LRA_CG_MOVED);
        // Values live on entry have no defining instruction at which the walk could bind them, so
        // their registers are reserved before the first instruction is processed.
        for (LRA_LR *lr = LRA_Block.lrs; lr; lr = lr->next)
            if (lr->flags & LLR_LIVE_IN) LRA_Reserve_Register(lr, lr->reg, nullptr, lr->tn->TN_number);
        // The next instruction is read back from LRA_Block rather than from c, because processing
        // c may change the list and with it what has to be bound next.
        for (CGINS *c = bb->BB_firstCG; c && c != stop; c = LRA_Block.next_to_bind) {
            LRA_Block.next_to_bind = c->CGINS_next;
            if (!(c->CGINS_flags & LRA_CG_PROCESSED)) lra_bind_processing(c);
        }
        // The stop instruction is marked processed although its result has not been given a
        // register. This is the state in which the allocator looks for a motion: everything above
        // is bound and the current definition still needs a register.
        LRA_Block.next_to_bind = stop->CGINS_next;
        stop->CGINS_flags |= LRA_CG_PROCESSED;
        LRA_Sets.current = stop;
    }

    // Checks the numbering that ranges are measured in: cycles count up from 0 in list order and
    // the exit cycle is one past the last. Five instructions must carry 0 to 4 with an exit cycle
    // of 5.
    bool consecutive() {
        uint32_t n = 0;
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next)
            if (c->CGINS_seq != n++) return false;
        return LRA_Block.exit_cycle == n;
    }
    // Compares pointers without reading through x, so it can be asked about an instruction that
    // has left the list; -1 then shows that it is gone.
    int32_t index_of(const CGINS *x) {
        int32_t k = 0;
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next, k++)
            if (c == x) return k;
        return -1;
    }
};

// ---------------------------------------------------------------------------------------------
// Moving a definition down to its next use.

struct MoveCase {
    const char *name;
    // Builds the block (markers included); answers the TN whose definition is to move and sets
    // the instruction of its next use.
    std::function<TN *(LraMotion &, CGINS **use)> make;
    // The expected answer of Move_Def_To_Use; it also decides whether the test looks for a changed
    // list or an untouched one.
    bool moves;
};

// Each case is a function of the fixture rather than a ready block, because its TNs and
// instructions must be created after the SetUp() of its own round.
const std::vector<MoveCase> &move_cases() {
    static const std::vector<MoveCase> cases = {
        {"DirectlyFollowedByItsUse",
         [](LraMotion &f, CGINS **use) {
             TN *t = f.tn();
             f.start();
             f.put(MOP_addi, t, {f.lit(5)});
             *use = f.put(MOP_a, f.tn(), {t, t});
             f.stop();
             return t;
         },
         false},
        {"OneInstructionThenItsUse",
         [](LraMotion &f, CGINS **use) {
             // The use is two cycles after the definition, which is still too close. The next case
             // has a distance of three and is moved, so together they pin the smallest distance
             // that is accepted.
             TN *t = f.tn();
             f.start();
             f.put(MOP_addi, t, {f.lit(5)});
             f.filler();
             *use = f.put(MOP_a, f.tn(), {t, t});
             f.stop();
             return t;
         },
         false},
        {"TwoInstructionsThenItsUse",
         [](LraMotion &f, CGINS **use) {
             TN *t = f.tn();
             f.start();
             f.put(MOP_addi, t, {f.lit(5)});
             f.filler();
             f.filler();
             *use = f.put(MOP_a, f.tn(), {t, t});
             f.stop();
             return t;
         },
         true},
        {"LoadOverAStoreThatMayAliasIt",
         [](LraMotion &f, CGINS **use) {
             // The use is three cycles after the load, far enough to move, so the refusal can come
             // only from the store whose vector names the loaded place.
             TN *t = f.tn(), *x = f.tn();
             TN *place = f.loaded(t);
             f.start();
             f.put(MOP_l, t, {Sp_TN, f.lit(8)});
             f.put(MOP_addi, x, {f.lit(1)});
             CGINS *st = f.put(MOP_st, nullptr, {x, Sp_TN, f.lit(32)});
             st->CGINS_mem_tn = f.described(TN_STORE, place);
             *use = f.put(MOP_a, f.tn(), {t, t});
             f.stop();
             return t;
         },
         false},
        {"LoadOverAStoreThatCannotAliasIt",
         [](LraMotion &f, CGINS **use) {
             // The same block as the case before except that the store's vector is empty, so this
             // one bit decides between moving and staying.
             TN *t = f.tn(), *x = f.tn();
             f.loaded(t);
             f.start();
             f.put(MOP_l, t, {Sp_TN, f.lit(8)});
             f.put(MOP_addi, x, {f.lit(1)});
             CGINS *st = f.put(MOP_st, nullptr, {x, Sp_TN, f.lit(32)});
             st->CGINS_mem_tn = f.described(TN_STORE, nullptr);
             *use = f.put(MOP_a, f.tn(), {t, t});
             f.stop();
             return t;
         },
         true},
        {"LoadOverAStoreNothingDescribes",
         [](LraMotion &f, CGINS **use) {
             // The store gets no memory TN, so nothing rules out that it writes the loaded place
             // and the load has to stay above it.
             TN *t = f.tn(), *x = f.tn();
             f.loaded(t);
             f.start();
             f.put(MOP_l, t, {Sp_TN, f.lit(8)});
             f.put(MOP_addi, x, {f.lit(1)});
             f.put(MOP_st, nullptr, {x, Sp_TN, f.lit(32)});
             *use = f.put(MOP_a, f.tn(), {t, t});
             f.stop();
             return t;
         },
         false},
        {"LoadOverACallThatMayModifyIt",
         [](LraMotion &f, CGINS **use) {
             TN *t = f.tn();
             TN *place = f.loaded(t);
             f.start();
             f.put(MOP_l, t, {Sp_TN, f.lit(8)});
             f.filler();
             f.call(f.described(TN_CALL, place));
             *use = f.put(MOP_a, f.tn(), {t, t});
             f.stop();
             return t;
         },
         false},
        {"LoadOverACallThatLeavesItAlone",
         [](LraMotion &f, CGINS **use) {
             TN *t = f.tn();
             f.loaded(t);
             f.start();
             f.put(MOP_l, t, {Sp_TN, f.lit(8)});
             f.filler();
             f.call(f.described(TN_CALL, nullptr));
             *use = f.put(MOP_a, f.tn(), {t, t});
             f.stop();
             return t;
         },
         true},
        {"OperandDiesInARegisterTheCallClobbers",
         [](LraMotion &f, CGINS **use) {
             // The definition is the last reader of a. Moving it below the call would stretch a
             // over the call while it sits in r3, which the call may overwrite.
             TN *t = f.tn(), *a = f.tn();
             f.live_in(a, "r3");
             f.start();
             f.put(MOP_addi, t, {a, f.lit(5)});
             f.call(f.described(TN_CALL, nullptr));
             f.filler();
             *use = f.put(MOP_a, f.tn(), {t, t});
             f.stop();
             return t;
         },
         false},
        {"OperandDiesInARegisterTheCallPreserves",
         [](LraMotion &f, CGINS **use) {
             // Differs from the case before only in the register: r31 keeps its value across a
             // call, so a can be stretched over it.
             TN *t = f.tn(), *a = f.tn();
             f.live_in(a, "r31");
             f.start();
             f.put(MOP_addi, t, {a, f.lit(5)});
             f.call(f.described(TN_CALL, nullptr));
             f.filler();
             *use = f.put(MOP_a, f.tn(), {t, t});
             f.stop();
             return t;
         },
         true},
        {"OperandRedefinedBeforeTheUse",
         [](LraMotion &f, CGINS **use) {
             // As written t is 2 + 5 = 7. Below the second definition of a it would become 3 + 5 =
             // 8, so the definition must stay where it is.
             TN *t = f.tn(), *a = f.tn();
             f.start();
             f.put(MOP_addi, a, {f.lit(2)});
             f.put(MOP_addi, t, {a, f.lit(5)});
             f.put(MOP_addi, a, {f.lit(3)});
             f.filler();
             *use = f.put(MOP_a, f.tn(), {t, a});
             f.stop();
             return t;
         },
         false},
        {"OverABranch",
         [](LraMotion &f, CGINS **use) {
             TN *t = f.tn();
             f.start();
             f.put(MOP_addi, t, {f.lit(5)});
             f.filler();
             f.put(MOP_b, nullptr, {f.lit(0)});
             *use = f.put(MOP_a, f.tn(), {t, t});
             f.stop();
             return t;
         },
         false},
    };
    return cases;
}

TEST_F(LraMotion, DefinitionMovesDownOnlyWhenNothingBetweenDependsOnItsPlace) {
    for (const MoveCase &c : move_cases()) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp() once, so each round tears down first. The
        // framework's own final TearDown() then pairs with the last SetUp() of the loop.
        TearDown();
        SetUp();
        CGINS *use = nullptr;
        TN *t = c.make(*this, &use);
        build();
        LRA_LR *lr = lr_of(t);
        ASSERT_NE(lr, nullptr);
        CGINS *def = lr->def;
        // Both cycles are read before the motion because it renumbers the block, while the trace
        // reports the old numbers. A definition at cycle k with its use at k+3 is traced as "from
        // k to k+3" and afterwards stands at k+2.
        int32_t from = LRA_Cycle(def), to = LRA_Cycle(use);
        size_t length = list().size();
        LRA_Block.trace = 0x8;
        // The second argument chooses the form: 1 takes the definition away from its old place,
        // while 0 leaves it there and puts a copy before the use.
        std::string out = traced([&] { EXPECT_EQ(Move_Def_To_Use(lr, 1, lr), c.moves ? 1 : 0); });
        std::string line = "avoid SPILL by moving def of tn" + std::to_string(t->TN_number) + " (BB:" +
                           std::to_string(bb->BB_num) + ") (from " + std::to_string(from) + " to " +
                           std::to_string(to) + ")\n";
        EXPECT_EQ(out.find(line) != std::string::npos, c.moves) << out;
        EXPECT_EQ(list().size(), length);
        EXPECT_TRUE(consecutive());
        if (c.moves) {
            // The definition stands right before its use, unprocessed, and the range starts there.
            CGINS *now = use->CGINS_prev;
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(now->CGINS_ins->INS_TN, t);
            EXPECT_EQ(lr->def, now);
            EXPECT_EQ(LR_Start(lr), LRA_Cycle(use) - 1);
            EXPECT_FALSE(now->CGINS_flags & LRA_CG_PROCESSED);
            EXPECT_TRUE(now->CGINS_flags & LRA_CG_MOVED);
            EXPECT_EQ(index_of(def), -1);
        } else {
            // A refused attempt must leave no trace of itself: the same instruction still defines
            // the range and its cycle has not shifted.
            EXPECT_EQ(lr->def, def);
            EXPECT_EQ(LRA_Cycle(def), from);
        }
    }
}

TEST_F(LraMotion, AnOperandStretchedToTheNewPlaceKeepsItsRegisterUntilThere) {
    TN *t = tn(), *a = tn();
    start();
    put(MOP_addi, a, {lit(2)});
    CGINS *def = put(MOP_addi, t, {a, lit(5)});
    filler();
    filler();
    CGINS *use = put(MOP_a, tn(), {t, t});
    stop();
    build();
    walk_to(def);
    // The walk's step for the definition frees what dies there before choosing its register.
    LRA_LR *ar = lr_of(a);
    int32_t reg = ar->reg;
    // Done by hand because walk_to() stops before this step. The motion now finds the operand's
    // register already given up and has to take it back, since a is read again at the later place.
    LRA_Free_Register(reg, a->TN_number);
    ar->flags |= LLR_REG_FREED;
    ASSERT_EQ(Move_Def_To_Use(lr_of(t), 1, lr_of(t)), 1);
    EXPECT_EQ(ar->last_use, use->CGINS_prev);
    EXPECT_EQ(LR_End(ar), LRA_Cycle(use) - 1);
    // Without this second reservation another value could be given the register between the old
    // and the new place, and the moved definition would read the wrong a.
    EXPECT_TRUE(BV_Bit(&LRA_Sets.busy, reg));
    EXPECT_EQ(LRA_TN_Bound(a), ar);
}

TEST_F(LraMotion, LiveOutValueWithoutUsesMovesToTheRestorePointAndStaysLiveOut) {
    TN *t = tn();
    live_out(t, "r20");
    start();
    CGINS *def = put(MOP_addi, t, {lit(5)});
    filler();
    filler();
    CGINS *branch = put(MOP_b, nullptr, {lit(0)});
    stop();
    build();
    LRA_LR *lr = lr_of(t);
    ASSERT_TRUE(lr->flags & LLR_LIVE_OUT);
    // With no use in the block to move to, the restore point serves as the target, so the
    // definition ends up right before the branch.
    LRA_Block.liveout_restore = LRA_Block.liveout_restore_lock = branch;
    ASSERT_EQ(Move_Def_To_Use(lr, 1, lr), 1);
    EXPECT_EQ(index_of(def), -1);
    EXPECT_EQ(lr->def, branch->CGINS_prev);
    // The end is a pointer to the block's exit cycle and not a copied number, so the range stays
    // live to the exit when cycles are renumbered.
    EXPECT_EQ(lr->end, &LRA_Block.exit_cycle);
    EXPECT_TRUE(consecutive());
}

TEST_F(LraMotion, MomentaryRangeIsNeverMoved) {
    // The value is neither read nor live on exit. Three fillers follow, so it is the lack of a use
    // and not a lack of room that stops the motion.
    TN *t = tn();
    start();
    put(MOP_addi, t, {lit(5)});
    filler();
    filler();
    filler();
    stop();
    build();
    LRA_Block.trace = 0x8;
    std::string out = traced([&] { EXPECT_EQ(Move_Def_To_Use(lr_of(t), 1, lr_of(t)), 0); });
    EXPECT_NE(out.find("Abandoning attempt to move momentary LR for TN" + std::to_string(t->TN_number) + " in BB:" +
                       std::to_string(bb->BB_num) + "\n"),
              std::string::npos)
        << out;
}

TEST_F(LraMotion, TheMotionSwitchTurnsEveryMotionOff) {
    TN *t = tn(), *p = tn(), *q = tn(), *c = tn(), *u = tn();
    start();
    CGINS *def = put(MOP_addi, t, {lit(5)});
    put(MOP_addi, p, {lit(1)});
    put(MOP_addi, q, {lit(2)});
    CGINS *cdef = put(MOP_addi, c, {lit(3)});
    CGINS *use = put(MOP_xor, u, {p, q});
    put(MOP_a, tn(), {t, u});
    put(MOP_a, tn(), {c, c});
    stop();
    build();
    walk_to(cdef);
    // 0x4000 turns motion off, 0x400 allows the use-up motion and 0x8 traces moved definitions.
    // With the last two set, both the refusals and the empty output below are due to the first.
    LRA_Block.trace = 0x4000 | 0x400 | 0x8;
    std::string out = traced([&] {
        EXPECT_EQ(Move_Def_To_Use(lr_of(t), 1, lr_of(c)), 0);
        EXPECT_EQ(Can_Delay_Def(def, use), 0);
        EXPECT_EQ(Can_Move_Use_Up(lr_of(p), lr_of(c)), 0);
        EXPECT_EQ(Can_Move_Store_Up(def, use), 0);
    });
    EXPECT_EQ(out, "");
    // The counter-check: without 0x4000 the same question about the same block is answered with
    // yes, so the block itself was not the obstacle.
    LRA_Block.trace = 0x400;
    EXPECT_EQ(Can_Move_Use_Up(lr_of(p), lr_of(c)), 1);
}

// ---------------------------------------------------------------------------------------------
// A copy of a definition in front of a later use.

TEST_F(LraMotion, DuplicatedLoadReplacesTheReloadAndSplitsTheRange) {
    TN *t = tn(), *c = tn();
    loaded(t);
    start();
    CGINS *def = put(MOP_l, t, {Sp_TN, lit(8)});
    filler();
    CGINS *cdef = put(MOP_addi, c, {lit(2)});
    filler();
    filler();
    CGINS *use = put(MOP_a, tn(), {t, c});
    stop();
    build();
    LRA_LR *lr = lr_of(t), *cur = lr_of(c);
    // At this point t holds a register and c is about to need one. The copy lets t give its
    // register up now and be loaded again before its use.
    walk_to(cdef);
    int32_t reg = lr->reg;
    ASSERT_TRUE(BV_Bit(&LRA_Sets.busy, reg));
    LRA_Block.trace = 0x8;
    // Read before the call, because the inserted copy takes over this cycle and pushes the use one
    // further.
    int32_t near = LRA_Cycle(use);
    std::string out = traced([&] { EXPECT_EQ(Move_Def_To_Use(lr, 0, cur), 1); });
    EXPECT_NE(out.find("SKIP RESTORE of tn" + std::to_string(t->TN_number) + " in BB:" + std::to_string(bb->BB_num) +
                       " (dupl def near cycle " + std::to_string(near) + ")\n"),
              std::string::npos)
        << out;
    // The original stays; a copy marked as spill code stands before the use, still to be bound.
    CGINS *copy = use->CGINS_prev;
    EXPECT_NE(index_of(def), -1);
    EXPECT_NE(copy, def);
    EXPECT_EQ(copy->CGINS_ins->INS_TN, t);
    EXPECT_EQ(copy->CGINS_ins->INS_opcode, MOP_l);
    EXPECT_TRUE(copy->CGINS_flags & CGF_SPILL);
    EXPECT_FALSE(copy->CGINS_flags & LRA_CG_PROCESSED);
    EXPECT_EQ(LRA_Block.loads, 1);
    EXPECT_TRUE(consecutive());
    // The register is free for the current range; the value's second range starts at the copy.
    EXPECT_FALSE(BV_Bit(&LRA_Sets.busy, reg));
    // The chain has to be asked again: it now answers with the range opened by the copy, while lr
    // still describes the part that begins at the original load.
    LRA_LR *second = lr_of(t);
    ASSERT_NE(second, lr);
    EXPECT_EQ(second->def, copy);
    EXPECT_EQ(second->last_use, use);
}

// ---------------------------------------------------------------------------------------------
// Moving the last use of a competing value up before the current definition.

TEST_F(LraMotion, UseUpMotionOnlyUnderItsSwitchAndTheResultTakesADyingOperandsRegister) {
    // Before the motion p, q and c are live together. With the xor placed ahead of c's definition,
    // p and q end there and only u lives on beside c, which frees one register for c.
    TN *p = tn(), *q = tn(), *c = tn(), *u = tn();
    start();
    put(MOP_addi, p, {lit(1)});
    put(MOP_addi, q, {lit(2)});
    CGINS *cdef = put(MOP_addi, c, {lit(3)});
    filler();
    CGINS *use = put(MOP_xor, u, {p, q});
    put(MOP_a, tn(), {u, c});
    stop();
    build();
    walk_to(cdef);
    LRA_LR *pl = lr_of(p), *ql = lr_of(q), *cur = lr_of(c), *ul = lr_of(u);
    int32_t preg = pl->reg, qreg = ql->reg;
    ASSERT_GT(preg, 0);
    ASSERT_GT(qreg, 0);

    LRA_Block.trace = 0;
    // The block allows the motion, but without the 0x400 bit the answer is no; the same question
    // succeeds two lines further on.
    EXPECT_EQ(Can_Move_Use_Up(pl, cur), 0);
    LRA_Block.trace = 0x400;
    ASSERT_EQ(Can_Move_Use_Up(pl, cur), 1);
    Move_Use_Up(pl, cur);

    CGINS *moved = cdef->CGINS_prev;
    EXPECT_EQ(index_of(use), -1);
    EXPECT_EQ(moved->CGINS_ins->INS_TN, u);
    // Unlike a definition moved down, this instruction now lies behind the point the walk has
    // reached. The walk will not come to it again, so the motion itself has to bind its result.
    EXPECT_TRUE(moved->CGINS_flags & LRA_CG_PROCESSED);
    EXPECT_TRUE(consecutive());
    EXPECT_EQ(pl->last_use, moved);
    EXPECT_EQ(ul->def, moved);
    // The result takes q's register and not p's, since p's is the one the motion is meant to free
    // for the current definition.
    EXPECT_EQ(ul->reg, qreg);
    EXPECT_FALSE(BV_Bit(&LRA_Sets.busy, preg));
    EXPECT_TRUE(BV_Bit(&LRA_Sets.busy, qreg));
}

TEST_F(LraMotion, UseUpMotionRefusedWhenTheUseCannotLeaveItsPlace) {
    struct Case {
        const char *name;
        int kind;
    };
    // 0: an operand defined after the current definition; 1: the competing value read again
    // between; 2: a branch between; 3: no operand dies at the use to give the result a register.
    for (int kind : {0, 1, 2, 3}) {
        SCOPED_TRACE(kind);
        TearDown();
        SetUp();
        TN *p = tn(), *q = tn(), *c = tn(), *u = tn();
        start();
        put(MOP_addi, p, {lit(1)});
        if (kind != 0) put(MOP_addi, q, {lit(2)});
        CGINS *cdef = put(MOP_addi, c, {lit(3)});
        // Now q is computed after c, so an xor moved above c would read q before it has a value.
        if (kind == 0) put(MOP_addi, q, {lit(2)});
        // This read of p lies between c and the xor, so p would stay live past c even if the xor
        // moved, and no register would be gained.
        if (kind == 1) put(MOP_a, tn(), {p, c});
        if (kind == 2) put(MOP_b, nullptr, {lit(0)});
        put(MOP_xor, u, {p, q});
        put(MOP_a, tn(), {u, c});
        // The later read keeps q alive past the xor. Only p still dies there, and its register is
        // wanted for c, so nothing is left to hold u.
        if (kind == 3) put(MOP_a, tn(), {q, q});
        stop();
        build();
        walk_to(cdef);
        LRA_Block.trace = 0x400;
        EXPECT_EQ(Can_Move_Use_Up(lr_of(p), lr_of(c)), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// A store moved up over the stretch.

TEST_F(LraMotion, StoreMovesUpOnlyOverMemoryItCannotTouch) {
    // 0: nothing between; 1: a load of its place; 2: a load of another place; 3: a call that
    // reads its place; 4: a call that leaves it alone; 5: the store has no alias TN.
    const bool expect[] = {true, false, true, false, true, false};
    for (int kind = 0; kind < 6; kind++) {
        SCOPED_TRACE(kind);
        TearDown();
        SetUp();
        TN *v = tn(), *place = tn(), *x = tn();
        place->TN_flags |= TN_LOAD;
        start();
        put(MOP_addi, v, {lit(1)});
        // The upper end of the stretch the store has to cross. The stored value v is defined above
        // it, so the operand itself does not stand in the way.
        CGINS *from = filler();
        if (kind == 1 || kind == 2) {
            TN *other = tn();
            other->TN_flags |= TN_LOAD;
            Gen_XTN(x, other);
            x->TN_flags |= TN_LOAD;
            put(MOP_l, x, {Sp_TN, lit(40)});
        }
        // The call's alias vector stays empty and the place is named in its separate reference
        // vector. A load could cross such a call, but a store moved above it would let the call
        // read the new value too early.
        if (kind == 3) {
            TN *ct = described(TN_CALL, nullptr);
            BV *ref = BV_Create(Current_TN + 64, 0);
            BV_Set_Bit(ref, place->TN_number);
            vectors.push_back(ref);
            ct->TN_xtn->XTN_ref = ref;
            call(ct);
        }
        if (kind == 4) call(described(TN_CALL, nullptr));
        CGINS *st = put(MOP_st, nullptr, {v, Sp_TN, lit(32)});
        TN *stn = described(TN_STORE, nullptr);
        // In the last case the store has no stored place to compare with other accesses, and it is
        // refused even though no memory access lies between.
        if (kind != 5) stn->TN_xtn->XTN_match = place;
        st->CGINS_mem_tn = stn;
        // The loaded place's own vector says whether the load touches the stored place.
        if (kind == 1 || kind == 2) {
            // Gen_XTN(x, other) above made other the match of x, so the loaded place is fetched
            // back from there and then given a description of its own.
            TN *other = x->TN_xtn->XTN_match;
            Gen_XTN(other, nullptr);
            other->TN_xtn->XTN_flags |= XTN_VDNE;
            BV *v2 = BV_Create(Current_TN + 64, 0);
            // Cases 1 and 2 build the same instructions and differ in this bit alone, which says
            // whether the load overlaps the stored place.
            if (kind == 1) BV_Set_Bit(v2, place->TN_number);
            vectors.push_back(v2);
            other->TN_xtn->XTN_alias = v2;
        }
        stop();
        build();
        // This asks only whether the motion is allowed; the store is not moved, so the list is not
        // checked afterwards.
        EXPECT_EQ(Can_Move_Store_Up(from, st), expect[kind] ? 1 : 0);
    }
}

}  // namespace
