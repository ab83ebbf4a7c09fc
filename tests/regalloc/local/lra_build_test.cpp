// Live ranges of hand-built scheduled blocks: the shape of each TN's ranges after building
// (cycles, uses, flags, fixed register), the calls with their parameter and result ranges, the
// live-in values moved out of a register an argument or a live-out value needs, the pointless
// load/store pair, the address-update markers taken out, partial uses brought together and the
// call-crossing definition exchanged with the instruction after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "core/diag/trace.h"
#include "core/md/md_unit_setup.h"
#include "core/md/parm_regs.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/tn_reload.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::Ins;
using lratest::LraBlock;
using lratest::Row;

// "start..end uN flags [%reg]" of one range.
std::string text(const LRA_LR *lr) {
    // Names are appended in the order of this table, not by bit value, so the expected strings
    // below must list flags in this order: a range with LLR_LIVE_IN, LLR_FORCED and LLR_REG_FIXED
    // prints as "in forced fixed".
    static const struct {
        uint16_t bit;
        const char *name;
    } names[] = {
        {LLR_OPEN, "open"},          {LLR_COMPLETE, "complete"}, {LLR_PART_BOUND, "part"}, {LLR_LIVE_IN, "in"},
        {LLR_LIVE_OUT, "out"},       {LLR_THRU_CALL, "call"},    {LLR_MOMENTARY, "momentary"},
        {LLR_FORCED, "forced"},      {LLR_PARM_DEF, "parm"},     {LLR_MEM_IMAGE, "image"},
        {LLR_RECOMPUTE, "recompute"}, {LLR_REG_FIXED, "fixed"},  {LLR_ADDR_UPDATE, "update"},
    };
    std::string s = std::to_string(LR_Start(lr)) + ".." + std::to_string(LR_End(lr)) + " u" + std::to_string(lr->uses);
    for (const auto &n : names)
        if (lr->flags & n.bit) s += std::string(" ") + n.name;
    // A range without a register has reg -1, and row 0 is not printed either, so the "%" part
    // appears only once a register row is set.
    if (lr->reg > 0) s += std::string(" %") + CRDT_Rows[lr->reg].CRDT_name;
    return s;
}

// Fixture for calling lra_build_lrs directly. The parameter rows and Ep_TN are globals that the
// tests overwrite, so they are saved here and put back in TearDown. Several tests call TearDown
// and SetUp by hand in a loop, so the two must stay exact inverses of each other.
struct LraBuild : LraBlock {
    PARM_ROW saved_rows[PARM_KIND_COUNT + 1];
    TN *saved_ep = Ep_TN;

    void SetUp() override {
        LraBlock::SetUp();
        // The bound is inclusive because kinds are numbered from 1 and the array has
        // PARM_KIND_COUNT + 1 rows. Saving comes before the reset below, otherwise the emptied
        // rows would be restored.
        for (int32_t k = 0; k <= PARM_KIND_COUNT; k++) saved_rows[k] = Parm_Reg_Rows[k];
        Parm_Reg_Rows_Reset();
        LRA_Block.sched_on = 1;
        Copy_Expand_Setup_Pending = 1;
        Copy_Prep_Done = 0;
    }
    void TearDown() override {
        for (int32_t k = 0; k <= PARM_KIND_COUNT; k++) Parm_Reg_Rows[k] = saved_rows[k];
        Ep_TN = saved_ep;
        LraBlock::TearDown();
    }

    // The TN's ranges, oldest first.
    std::vector<LRA_LR *> ranges(const TN *t) {
        std::vector<LRA_LR *> out;
        // The chain starts at the newest range, so the list is reversed afterwards; index 0 is
        // then the range that was opened first.
        for (LRA_LR *lr = LRA_TN_Chain(t); lr; lr = lr->tn_next) out.push_back(lr);
        std::reverse(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> shapes(const TN *t) {
        std::vector<std::string> out;
        for (LRA_LR *lr : ranges(t)) out.push_back(text(lr));
        return out;
    }
    // Runs the builder on the fixture's block and returns what it traced. Tests that only look at
    // ranges ignore the result; the others set LRA_Block.trace first, since the text depends on
    // it.
    std::string build() {
        return traced([&] { lra_build_lrs(bb); });
    }
    // A parameter-register TN of the call convention's second column, fixed to the register.
    TN *parm(const char *reg, int32_t kind = 1) {
        // Each call takes the next entry of the kind's row, so repeated calls give a call several
        // parameter registers, and two TNs may name the same register.
        TN *t = fixed(reg);
        PARM_ROW &row = Parm_Reg_Rows[kind];
        row.entries[row.count++].tn2 = t;
        return t;
    }
    // Walks the block's list and compares pointers only, so it can be asked about an instruction
    // that the builder has already unlinked.
    bool in_block(const CGINS *c) const {
        for (CGINS *x = bb->BB_firstCG; x; x = x->CGINS_next)
            if (x == c) return true;
        return false;
    }
};

// One block per row; the row says which TN's ranges to look at and what they must be.
struct ShapeCase {
    const char *name;
    // Builds the block (markers included) and answers the TN whose ranges are checked.
    std::function<TN *(LraBuild &)> make;
    // One text per range, oldest first. The whole vector is compared, so an extra or a missing
    // range fails the row too.
    std::vector<std::string> expect;
};

// Cycles in these rows count from the start marker at 0, so the first real instruction is at 1.
// The exit cycle is one past the stop marker: with one instruction between the markers, the stop
// is at 2 and the exit at 3.
const std::vector<ShapeCase> &shape_cases() {
    static const std::vector<ShapeCase> cases = {
        {"DefinedAndNeverUsedIsMomentary",
         [](LraBuild &f) {
             // No read follows, so the range ends in the cycle where it starts. "recompute" shows
             // up in these rows when the defining instruction only loads a constant.
             TN *t = f.tn();
             f.start();
             f.put(MOP_addi, t, {f.lit(1)});
             f.stop();
             return t;
         },
         {"1..1 u0 complete momentary recompute"}},
        {"LiveInAndOutUntouchedIsForcedFromZeroToTheExit",
         [](LraBuild &f) {
             // The instructions in the block never name v. The start marker, two instructions and
             // the stop marker take cycles 0 to 3, so the range runs to the exit at 4 with no uses
             // counted.
             TN *v = f.tn(), *x = f.tn();
             f.live_thru(v, "r14");
             f.start();
             f.put(MOP_addi, x, {f.lit(1)});
             f.put(MOP_st, nullptr, {x, Sp_TN, f.lit(8)});
             f.stop();
             return v;
         },
         {"0..4 u0 complete in out forced fixed %r14"}},
        {"AnOperandNamedTwiceCountsTwiceAndTheLastUseEnds",
         [](LraBuild &f) {
             // The add at cycle 2 reads t twice and the one at cycle 3 reads it once, which gives
             // u3 and an end at 3.
             TN *t = f.tn(), *x = f.tn(), *y = f.tn();
             f.start();
             f.put(MOP_addi, t, {f.lit(1)});
             f.put(MOP_a, x, {t, t});
             f.put(MOP_a, y, {x, t});
             f.put(MOP_st, nullptr, {y, Sp_TN, f.lit(8)});
             f.stop();
             return t;
         },
         {"1..3 u3 complete recompute"}},
        {"TwoPairInstructionsMakeOneRange",
         [](LraBuild &f) {
             // The loads at cycles 1 and 2 each write p, but the pair flags make the second one
             // part of the same definition. Without that, p would show two ranges as in the
             // redefinition row below.
             TN *p = f.tn(8), *x = f.tn(8);
             f.start();
             f.put(MOP_l, p, {Sp_TN, f.lit(0)}, CGF_PAIR_FIRST);
             f.put(MOP_l, p, {Sp_TN, f.lit(4)}, CGF_PAIR_SECOND);
             f.put(MOP_a, x, {p, p});
             f.stop();
             return p;
         },
         {"1..3 u2 complete"}},
        {"ARedefinitionClosesTheFirstRange",
         [](LraBuild &f) {
             // The second addi at cycle 3 does not lengthen the first range, which keeps its last
             // read at 2 as its end. The new value is never read and so is momentary.
             TN *t = f.tn(), *x = f.tn();
             f.start();
             f.put(MOP_addi, t, {f.lit(1)});
             f.put(MOP_a, x, {t, t});
             f.put(MOP_addi, t, {f.lit(2)});
             f.stop();
             return t;
         },
         {"1..2 u2 complete recompute", "3..3 u0 complete momentary recompute"}},
        {"ALiveOutDefinitionEndsAtTheExitInItsBindingsRegister",
         [](LraBuild &f) {
             // Nothing reads t, yet it is not momentary: being live out carries the range from
             // cycle 1 to the exit at 3 and forces it into r15.
             TN *t = f.tn();
             f.live_out(t, "r15");
             f.start();
             f.put(MOP_addi, t, {f.lit(1)});
             f.stop();
             return t;
         },
         {"1..3 u0 complete out forced recompute fixed %r15"}},
        {"AValueAcrossACallLivesThroughIt",
         [](LraBuild &f) {
             // The call at cycle 2 lies strictly between the definition at 1 and the read at 3,
             // which is what earns the "call" flag.
             TN *t = f.tn(), *x = f.tn();
             LRA_Block.has_call = 1;
             f.start();
             f.put(MOP_addi, t, {f.lit(1)});
             f.put(MOP_bl, nullptr, {f.lit(0)}, CGF_CALL);
             f.put(MOP_a, x, {t, t});
             f.stop();
             return t;
         },
         {"1..3 u2 complete call recompute"}},
        {"ACallResultStartsAtTheCallInItsRegisterWithoutLivingThroughIt",
         [](LraBuild &f) {
             // The range starts in the call's own cycle, 1, and has no "call" flag, since the
             // value does not exist until the call has returned. A range that starts at a call
             // must not be treated as crossing it.
             TN *r = f.fixed("r3"), *x = f.tn();
             LRA_Block.has_call = 1;
             f.start();
             f.put(MOP_bl, r, {f.lit(0)}, CGF_CALL);
             f.put(MOP_a, x, {r, r});
             f.stop();
             return r;
         },
         {"1..2 u2 complete forced parm fixed %r3"}},
        {"TheBaseOfAnUpdateFormCarriesTheHiddenUpdate",
         [](LraBuild &f) {
             // The load with update at cycle 2 both reads and changes p. The change neither opens
             // a second range nor adds a use: only the two reads, at 2 and 3, are counted, and the
             // range is marked "update" instead.
             TN *p = f.tn(), *x = f.tn(), *y = f.tn();
             f.start();
             f.put(MOP_addi, p, {f.lit(64)});
             f.put(MOP_lu, x, {p, f.lit(4)});
             f.put(MOP_a, y, {x, p});
             f.stop();
             return p;
         },
         {"1..3 u2 complete recompute update"}},
    };
    return cases;
}

TEST_F(LraBuild, RangesOfOneTnPerBlock) {
    for (const ShapeCase &c : shape_cases()) {
        SCOPED_TRACE(c.name);
        // The test framework has already run SetUp once, so each row first undoes the previous
        // state and then builds a new one. The last row leaves the fixture set up for the
        // framework's own TearDown.
        TearDown();
        SetUp();
        TN *t = c.make(*this);
        build();
        EXPECT_EQ(shapes(t), c.expect);
    }
}

TEST_F(LraBuild, ThePairsSecondInstructionCompletesTheRange) {
    TN *p = tn(8), *x = tn(8);
    start();
    CGINS *first = put(MOP_l, p, {Sp_TN, lit(0)}, CGF_PAIR_FIRST);
    CGINS *second = put(MOP_l, p, {Sp_TN, lit(4)}, CGF_PAIR_SECOND);
    put(MOP_a, x, {p, p});
    stop();
    LRA_Block.trace = 0x2;
    std::string out = build();
    EXPECT_NE(out.find("generated new LRA LR for tn" + std::to_string(p->TN_number) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("INS defined remainder of LR for tn" + std::to_string(p->TN_number) + "\n"), std::string::npos);
    ASSERT_EQ(ranges(p).size(), 1u);
    // The range keeps the first load as its definition, although the value is whole only after the
    // second. Only the first carries LRA_CG_FIRST_OF_PAIR.
    EXPECT_EQ(ranges(p)[0]->def, first);
    EXPECT_NE(first->CGINS_flags & LRA_CG_FIRST_OF_PAIR, 0u);
    EXPECT_EQ(second->CGINS_flags & LRA_CG_FIRST_OF_PAIR, 0u);
}

TEST_F(LraBuild, CallResultRangeIsTraced) {
    TN *r = fixed("r3"), *x = tn();
    LRA_Block.has_call = 1;
    LRA_Block.trace = 0x2;
    start();
    CGINS *call = put(MOP_bl, r, {lit(0)}, CGF_CALL);
    put(MOP_a, x, {r, r});
    stop();
    std::string out = build();
    EXPECT_NE(out.find("generated new LRA LR for CALL result tn" + std::to_string(r->TN_number) + "\n"), std::string::npos)
        << out;
    ASSERT_EQ(ranges(r).size(), 1u);  // the call's own result does not open a second range
    EXPECT_EQ(ranges(r)[0]->def, call);
    // The start marker is at cycle 0 and the call follows it directly, so bit 1 of the call set is
    // the one to be on.
    EXPECT_TRUE(BV_Bit(&LRA_Block.call_cycles, 1));
}

TEST_F(LraBuild, AUseWithNoRangeIsReportedOnlyUnderTheDiagnosticSwitch) {
    for (int32_t check : {0, 1}) {
        SCOPED_TRACE(check);
        TearDown();
        SetUp();
        if (check) Set_Trace(TK_WORD4, 4);
        // ghost is neither defined in the block nor bound as live in, so its read finds no open
        // range. The builder goes on in both settings and makes none; the switch changes only the
        // output.
        TN *ghost = tn(), *x = tn();
        start();
        put(MOP_a, x, {ghost, ghost});
        stop();
        std::string out = build();
        EXPECT_TRUE(ranges(ghost).empty());
        std::string head = "Exposed USE of TN" + std::to_string(ghost->TN_number) + " in:\n";
        if (check) {
            // Position 0 is required, not just presence: nothing may be traced before the report.
            EXPECT_EQ(out.find(head), 0u) << out;
            EXPECT_NE(out.find("THE BB AT THE EXPOSED USE"), std::string::npos);
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

// -----------------------------------------------------------------------------------------
// Parameter ranges and live-in splits.

TEST_F(LraBuild, AParameterRegisterOverAnOverlappingLiveInValueSplitsIt) {
    // Before building, p is written at cycle 1 while v is still read at 2, so both would need r3
    // at once. With the copy at 1 everything moves down by one: p is written at 2, v is read at 3
    // and the call is at 4.
    TN *v = tn(), *x = tn();
    TN *p = parm("r3");
    LRA_Block.has_call = 1;
    live_in(v, "r3");
    start();
    CGINS *pdef = put(MOP_addi, p, {lit(5)});
    CGINS *use = put(MOP_a, x, {v, v});
    CGINS *call = put(MOP_bl, nullptr, {lit(0)}, CGF_CALL);
    stop();
    // The edge from the definition to the call is what ties the argument to that call; the builder
    // finds a call's parameter ranges through its predecessor edges.
    dep(DEP_REG_IN, pdef, call);
    build();
    // The live-in value leaves r3 by a copy at the block's start; the argument then owns r3.
    std::vector<LRA_LR *> vs = ranges(v);
    ASSERT_EQ(vs.size(), 2u);
    CGINS *copy = at(1);
    // Result and operand are the same TN: the split makes a second range of v, not a new TN, so
    // the reads after the copy need no renaming. Only the first range is still tied to r3.
    EXPECT_EQ(copy->CGINS_ins->INS_TN, v);
    EXPECT_EQ(copy->CGINS_ins->INS_opnd[0], v);
    EXPECT_EQ(text(vs[0]), "0..1 u1 complete in forced fixed %r3");
    EXPECT_EQ(vs[0]->last_use, copy);
    EXPECT_EQ(text(vs[1]), "1..3 u2 complete");
    EXPECT_EQ(vs[1]->def, copy);
    EXPECT_EQ(vs[1]->last_use, use);
    // The argument's range ends at the call, which is counted as its use.
    ASSERT_EQ(ranges(p).size(), 1u);
    EXPECT_EQ(ranges(p)[0]->last_use, call);
    EXPECT_EQ(LR_End(ranges(p)[0]), LRA_Cycle(call));
    // Start, copy, three instructions and stop take cycles 0 to 5, so the exit is at 6. Without
    // the copy it would be 5, so this also checks that the block was renumbered.
    EXPECT_EQ(LRA_Block.exit_cycle, 6u);
}

TEST_F(LraBuild, AnArgumentInAnotherRegisterLeavesTheLiveInValueAlone) {
    TN *v = tn(), *x = tn();
    TN *p = parm("r4");
    LRA_Block.has_call = 1;
    live_in(v, "r3");
    start();
    CGINS *pdef = put(MOP_addi, p, {lit(5)});
    put(MOP_a, x, {v, v});
    CGINS *call = put(MOP_bl, nullptr, {lit(0)}, CGF_CALL);
    stop();
    dep(DEP_REG_IN, pdef, call);
    build();
    EXPECT_EQ(shapes(v), std::vector<std::string>{"0..2 u2 complete in forced fixed %r3"});
    // Two markers and three instructions: no copy was added.
    EXPECT_EQ(list().size(), 5u);
}

// An incoming argument's own register TN cannot leave its register: no copy is made for it.
TEST_F(LraBuild, ADedicatedLiveInValueIsNotSplit) {
    // The registers collide just as in the splitting test, but the live-in value is itself a fixed
    // TN. Both of its ranges would name r3, so a copy could not free the register.
    TN *a = fixed("r3"), *x = tn();
    TN *p = parm("r3");
    LRA_Block.has_call = 1;
    live_in(a, "r3");
    start();
    CGINS *pdef = put(MOP_addi, p, {lit(5)});
    put(MOP_a, x, {a, a});
    CGINS *call = put(MOP_bl, nullptr, {lit(0)}, CGF_CALL);
    stop();
    dep(DEP_REG_IN, pdef, call);
    build();
    EXPECT_EQ(ranges(a).size(), 1u);
    EXPECT_EQ(list().size(), 5u);
    EXPECT_EQ(LRA_Block.inserted, 0);
}

// More arguments than a fixed-size collection would hold: the last one visited still moves the
// live-in value out of its register.
TEST_F(LraBuild, EveryParameterRangeOfACallIsCollected) {
    TN *v = tn(), *x = tn();
    std::vector<TN *> parms;
    for (int32_t kind = 1; kind <= PARM_KIND_COUNT; kind++)
        for (int32_t i = 0; i < PARM_ENTRY_MAX; i++) parms.push_back(parm("r4", kind));
    // Ep_TN is one more argument beyond those the rows can hold, added so that every source of
    // parameter registers is in use.
    Ep_TN = fixed("r4");
    parms.push_back(Ep_TN);
    // Guards the test itself: if the table constants shrink, it stops here and does not pass
    // without exercising a long list.
    ASSERT_GT(parms.size(), 52u);
    LRA_Block.has_call = 1;
    // All arguments start out in r4, so v in r5 collides with none of them until one is given r5
    // below.
    live_in(v, "r5");
    start();
    std::vector<CGINS *> defs;
    for (TN *p : parms) defs.push_back(put(MOP_addi, p, {lit(1)}));
    put(MOP_a, x, {v, v});
    CGINS *call = put(MOP_bl, nullptr, {lit(0)}, CGF_CALL);
    stop();
    for (CGINS *d : defs) dep(DEP_REG_IN, d, call);
    // The argument visited last sits in the live-in value's register.
    const DEPLST *last = call->CGINS_preds;
    while (last->DEPLST_next_pred) last = last->DEPLST_next_pred;
    last->DEPLST_from->CGINS_ins->INS_TN->TN_reg = Row("r5");
    build();
    EXPECT_EQ(ranges(v).size(), 2u);
    // The check covers each argument, not just the last: each must have its range closed by the
    // call.
    for (TN *p : parms) EXPECT_EQ(ranges(p).at(0)->last_use, call) << "TN" << p->TN_number;
}

TEST_F(LraBuild, ALastDefinitionOfALiveOutValueSplitsALiveInValueInItsRegister) {
    TN *v = tn(), *t = tn(), *x = tn();
    live_in(v, "r20");
    live_out(t, "r20");
    start();
    // t needs r20 from this definition to the exit, while v, which came in with r20, is read one
    // instruction later. After the copy at cycle 1, t is defined at 2 and the exit is at 5.
    put(MOP_addi, t, {lit(1)});
    CGINS *use = put(MOP_a, x, {v, v});
    stop();
    build();
    ASSERT_EQ(ranges(v).size(), 2u);
    EXPECT_EQ(ranges(v)[1]->last_use, use);
    EXPECT_FALSE(ranges(v)[1]->flags & LLR_FORCED);
    // The part of v after the copy is no longer bound to its entry register: it has no register
    // yet and may be given any that is free.
    EXPECT_EQ(ranges(v)[1]->reg, -1);
    EXPECT_EQ(shapes(t), std::vector<std::string>{"2..5 u0 complete out forced recompute fixed %r20"});
}

TEST_F(LraBuild, AnEarlierDefinitionOfALiveOutValueDoesNotSplit) {
    TN *v = tn(), *t = tn(), *x = tn();
    live_in(v, "r20");
    live_out(t, "r20");
    start();
    // This value of t dies here, so it has no claim on r20. Only the last definition, at cycle 3,
    // must be in r20, and v's last read at 2 is over by then, so no copy is needed.
    put(MOP_addi, t, {lit(1)});
    put(MOP_a, x, {v, v});
    put(MOP_addi, t, {lit(2)});
    stop();
    build();
    EXPECT_EQ(ranges(v).size(), 1u);
}

TEST_F(LraBuild, AReturnBlocksResultRegisterBecomesLiveOut) {
    TN *v = tn();
    TN *r3 = fixed("r3");
    Parm_Reg_Rows[1].nresults = 1;
    Parm_Reg_Rows[1].results[0] = r3;
    // The ending type and the return TN together make this a return block. No instruction reads
    // r3, so its range can reach the exit at 3 only because the builder makes the result register
    // live out.
    bb->BB_ending_type = BB_RETURN;
    BB_return_tn(bb) = v;
    start();
    put(MOP_addi, r3, {lit(7)});
    stop();
    build();
    EXPECT_EQ(shapes(r3), std::vector<std::string>{"1..3 u0 complete out forced parm recompute fixed %r3"});
    EXPECT_TRUE(GRB_Live_On_Exit(r3, bb));
}

TEST_F(LraBuild, OutsideAReturnBlockTheResultRegisterIsMomentary) {
    TN *r3 = fixed("r3");
    Parm_Reg_Rows[1].nresults = 1;
    Parm_Reg_Rows[1].results[0] = r3;
    // The same definition of r3 without a return value: the range stays in cycle 1, and the
    // register is not added to the live-out set.
    BB_return_tn(bb) = nullptr;
    start();
    put(MOP_addi, r3, {lit(7)});
    stop();
    build();
    EXPECT_EQ(shapes(r3), std::vector<std::string>{"1..1 u0 complete momentary forced parm recompute fixed %r3"});
    EXPECT_FALSE(GRB_Live_On_Exit(r3, bb));
}

// -----------------------------------------------------------------------------------------
// Address-update markers.

TEST_F(LraBuild, AddressUpdateMarkersAreTakenOutWithTheirPlaceAndTheirEdgesBridged) {
    TN *p = tn(), *x = tn(), *y = tn();
    start();
    put(MOP_addi, p, {lit(64)});
    CGINS *lu = put(MOP_lu, x, {p, lit(4)});
    // The marker stands at cycle 3, between the load with update and the read. It names p as both
    // result and operand, so building ranges from it would split p and count an extra use.
    CGINS *upd = put(OP_ADDR_UPDATE, p, {p});
    CGINS *use = put(MOP_a, y, {x, p});
    stop();
    dep(DEP_REG_OUT, lu, upd);
    dep(DEP_REG_IN, upd, use);
    build();
    EXPECT_FALSE(in_block(upd));
    bool bridged = false;
    // With the marker gone, its incoming edge from the load and its outgoing edge to the read must
    // become one direct edge, or the order between those two would be lost.
    for (DEPLST *d = use->CGINS_preds; d; d = d->DEPLST_next_pred) bridged = bridged || d->DEPLST_from == lu;
    EXPECT_TRUE(bridged);
    // The marker's definition of p made no range: p's one range runs to the last read.
    EXPECT_EQ(shapes(p), std::vector<std::string>{"1..4 u2 complete recompute update"});
}

// -----------------------------------------------------------------------------------------
// The pointless load/store pair.

struct LraHome : LraBuild {
    ND *home = nullptr;
    TN *t = nullptr;
    void SetUp() override {
        LraBuild::SetUp();
        home = u.home(BETYPE_I4, 16, nullptr, "v");
        t = tn();
        t->TN_flags |= TN_RADICAL;
        // This load only describes t through TN_def; it is never put into the block.
        INS *d = Gen_INS(0);
        d->INS_opcode = OP_LOAD;
        d->INS_AST = home;
        d->INS_TN = t;
        t->TN_def = d;
    }
    CGINS *load() {
        CGINS *c = put(MOP_l, t, {Sp_TN, lit(16)});
        c->CGINS_ins->INS_AST = home;
        return c;
    }
    CGINS *store(TN *value) {
        CGINS *c = put(MOP_st, nullptr, {value, Sp_TN, lit(16)});
        c->CGINS_ins->INS_AST = home;
        return c;
    }
};

TEST_F(LraHome, ALoadStoredStraightBackIsDeletedWithItsRange) {
    start();
    CGINS *ld = load();
    CGINS *st = store(t);
    stop();
    LRA_Block.trace = 0x8;
    std::string out = build();
    EXPECT_FALSE(in_block(ld));
    EXPECT_FALSE(in_block(st));
    // The store was the only read of the loaded value, so once both instructions are gone no range
    // of t may remain.
    EXPECT_TRUE(ranges(t).empty());
    EXPECT_NE(out.find("BB:" + std::to_string(bb->BB_num) + ": delete the following LOAD/STORE pair (pointless LR):\n"),
              std::string::npos)
        << out;
}

// The deleted pair's reads of its address come off the address's range, which then ends at
// its previous read.
TEST_F(LraHome, TheDeletedPairsAddressRangeEndsAtItsEarlierRead) {
    TN *base = tn(), *x = tn();
    start();
    put(MOP_addi, base, {lit(64)});
    // Before the deletion, base is read twice here at cycle 2, once by the load at 3 and once by
    // the store at 4. Taking the pair out must lower the count from 4 to 2 and move the end from 4
    // back to 2.
    CGINS *read = put(MOP_a, x, {base, base});
    CGINS *ld = put(MOP_l, t, {base, lit(16)});
    ld->CGINS_ins->INS_AST = home;
    CGINS *st = put(MOP_st, nullptr, {t, base, lit(16)});
    st->CGINS_ins->INS_AST = home;
    stop();
    build();
    ASSERT_FALSE(in_block(ld));
    ASSERT_FALSE(in_block(st));
    ASSERT_EQ(ranges(base).size(), 1u);
    EXPECT_EQ(ranges(base)[0]->last_use, read);
    EXPECT_EQ(text(ranges(base)[0]), "1..2 u2 complete recompute");
}

// A value live on entry equals its home exactly when its binding says the home is valid.
TEST_F(LraHome, ALiveInValueHasItsImageFromItsBinding) {
    for (int32_t valid : {0, 1}) {
        SCOPED_TRACE(valid);
        TearDown();
        SetUp();
        TN *x = tn();
        GRB *g = live_in(t, "r20");
        // Only this flag differs between the two passes, and only "image" may differ in the
        // result; the cycles, uses and register stay the same.
        if (valid) g->GRB_flags |= GRB_HOME_VALID;
        start();
        put(MOP_a, x, {t, t});
        stop();
        build();
        EXPECT_EQ(shapes(t), std::vector<std::string>{valid ? "0..1 u2 complete in forced image fixed %r20"
                                                            : "0..1 u2 complete in forced fixed %r20"});
    }
}

TEST_F(LraHome, ALoadWithASecondUseIsKept) {
    TN *ltn = tn(), *x = tn();
    // t gets an alias TN here, so the addi between the load and the store does not void the image.
    // What keeps the pair is the addi's own read of t: deleting the load would leave that read
    // without a value.
    ltn->TN_flags |= TN_LOAD;
    Gen_XTN(t, ltn);
    start();
    CGINS *ld = load();
    put(MOP_addi, x, {t, lit(1)});
    CGINS *st = store(t);
    stop();
    build();
    EXPECT_TRUE(in_block(ld));
    EXPECT_TRUE(in_block(st));
    EXPECT_EQ(shapes(t), std::vector<std::string>{"1..3 u2 complete image"});
}

TEST_F(LraHome, WithoutAnAliasTnAnyInstructionBetweenVoidsTheImage) {
    // t has no alias TN in this test. The addi touches neither memory nor t, but the builder
    // cannot tell what affects the home, so it drops the image and the store back is kept although
    // t has no other use.
    TN *x = tn();
    start();
    CGINS *ld = load();
    put(MOP_addi, x, {lit(3)});
    CGINS *st = store(t);
    stop();
    LRA_Block.trace = 0x8;
    std::string out = build();
    EXPECT_NE(out.find("\nNULL ALIAS TN\n"), std::string::npos) << out;
    EXPECT_TRUE(in_block(ld));
    EXPECT_TRUE(in_block(st));
    EXPECT_EQ(shapes(t), std::vector<std::string>{"1..3 u1 complete"});
}

TEST_F(LraHome, AStoreBetweenVoidsTheImageOnlyWhenItsAliasVectorNamesTheLoad) {
    for (int32_t names : {0, 1}) {
        SCOPED_TRACE(names);
        TearDown();
        SetUp();
        TN *ltn = tn();
        ltn->TN_flags |= TN_LOAD;
        Gen_XTN(t, ltn);
        TN *other = tn();
        other->TN_flags |= TN_STORE;
        Gen_XTN(other, nullptr);
        // The vector is sized past the current TN count so that the bit for ltn's number fits.
        BV *v = BV_Create(Current_TN + 8, 0);
        if (names) BV_Set_Bit(v, ltn->TN_number);
        other->TN_xtn->XTN_alias = v;
        TN *y = tn();
        start();
        put(MOP_addi, y, {lit(1)});
        CGINS *ld = load();
        CGINS *mid = put(MOP_st, nullptr, {y, Sp_TN, lit(32)});
        // The alias information is reached from the store in between through this field. If the
        // vector names ltn, the store may have changed the home, so the later store of t is
        // needed; if not, the pair is deleted across it.
        mid->CGINS_mem_tn = other;
        CGINS *st = store(t);
        stop();
        build();
        EXPECT_EQ(in_block(ld), names == 1);
        EXPECT_EQ(in_block(st), names == 1);
        BV_Destroy(v);
    }
}

// -----------------------------------------------------------------------------------------
// Partial uses and the call-crossing definitions.

TEST_F(LraBuild, TheOtherHalfsReaderIsBroughtNextToTheFirst) {
    TN *p = tn(8), *hi = tn(), *lo = tn(), *z = tn();
    live_in(p, "r10");
    start();
    // a reads the high half of p and b the low half. mid writes only z, which b does not read, so
    // b can move above it.
    CGINS *a = put(MOP_addi, hi, {p}, CGF_High(0));
    CGINS *mid = put(MOP_addi, z, {lit(9)});
    CGINS *b = put(MOP_addi, lo, {p}, CGF_Low(0));
    stop();
    build();
    EXPECT_EQ(a->CGINS_next, b);
    EXPECT_EQ(b->CGINS_next, mid);
    // List order and cycles are checked separately, because a moved instruction must also get a
    // cycle that fits its new place; range ends are compared by cycle.
    EXPECT_LT(LRA_Cycle(a), LRA_Cycle(b));
    EXPECT_LT(LRA_Cycle(b), LRA_Cycle(mid));
    EXPECT_EQ(ranges(p).at(0)->last_use, b);
}

TEST_F(LraBuild, TheOtherHalfsReaderStaysWhenAnInstructionBetweenWritesWhatItReads) {
    TN *p = tn(8), *hi = tn(), *lo = tn(), *q = tn();
    live_in(p, "r10");
    live_in(q, "r11");
    start();
    CGINS *a = put(MOP_addi, hi, {p}, CGF_High(0));
    // b must read the 9 written here. Above mid it would read the value q had on entry, so it may
    // not be moved up.
    CGINS *mid = put(MOP_addi, q, {lit(9)});
    CGINS *b = put(MOP_a, lo, {p, q}, CGF_Low(0));
    stop();
    build();
    EXPECT_EQ(a->CGINS_next, mid);
    EXPECT_EQ(mid->CGINS_next, b);
}

// The low half's reader cannot come up past an instruction that writes what it reads, so the
// high half's reader goes down to it; what that reader reads then lives until its new place.
TEST_F(LraBuild, AReaderBroughtDownExtendsTheRangesItReads) {
    TN *p = tn(8), *k = tn(), *j = tn(), *hi = tn(), *lo = tn();
    live_in(p, "r10");
    live_in(k, "r11");
    start();
    // The order m, x, c becomes x, c, m. c reads j, which x writes, so c cannot rise; m reads only
    // p and k, which x and c leave alone, so it can sink.
    CGINS *m = put(MOP_muls, hi, {p, k}, CGF_High(0));
    CGINS *x = put(MOP_addi, j, {lit(9)});
    CGINS *c = put(MOP_muls, lo, {p, j}, CGF_Low(0));
    stop();
    build();
    EXPECT_EQ(x->CGINS_next, c);
    EXPECT_EQ(c->CGINS_next, m);
    ASSERT_EQ(ranges(p).size(), 1u);
    // p's last read was c and is now m. If the end stayed at c, p's register could be given away
    // before m reads it. The number of reads does not change.
    EXPECT_EQ(ranges(p)[0]->last_use, m);
    EXPECT_EQ(LR_End(ranges(p)[0]), LRA_Cycle(m));
    EXPECT_EQ(ranges(p)[0]->uses, 2);
}

TEST_F(LraBuild, HalfReadersSideBySideStayAsTheyAre) {
    TN *p = tn(8), *k = tn(), *hi = tn(), *lo = tn();
    live_in(p, "r10");
    live_in(k, "r11");
    start();
    CGINS *m = put(MOP_muls, hi, {p, k}, CGF_High(0));
    CGINS *c = put(MOP_muls, lo, {p, k}, CGF_Low(0));
    stop();
    build();
    EXPECT_EQ(m->CGINS_next, c);
    // Nothing stands between the two readers, so neither moves and k's range still ends at the
    // second one.
    EXPECT_EQ(ranges(k)[0]->last_use, c);
}

// A definition whose value lives through a call trades places with the argument set-up after
// it, unless the switch turns the motion off.
TEST_F(LraBuild, ACallCrossingDefinitionMovesPastTheArgumentAfterIt) {
    for (int32_t off : {0, 1}) {
        SCOPED_TRACE(off);
        TearDown();
        SetUp();
        if (off) Set_Trace(TK_SWITCH, 113);
        TN *q = fixed("r14"), *t = tn(), *p = parm("r3"), *x = tn();
        LRA_Block.has_call = 1;
        start();
        put(MOP_addi, q, {lit(1)});
        put(MOP_bl, nullptr, {lit(0)}, CGF_CALL);
        // t is read only after the second call, so it crosses that call whether d stands before or
        // after the argument set-up. The exchange only shortens t's range by one cycle at its
        // start.
        CGINS *d = put(MOP_addi, t, {lit(2)});
        CGINS *xi = put(MOP_or, p, {q, q});
        CGINS *call2 = put(MOP_bl, nullptr, {lit(0)}, CGF_CALL);
        put(MOP_a, x, {t, t});
        stop();
        // This edge marks xi as setting up an argument of the second call.
        dep(DEP_REG_IN, xi, call2);
        // Cycles are noted before building because the exchange swaps them along with the places:
        // d takes xi's number and xi takes d's, so the block needs no renumbering.
        uint32_t dcyc = d->CGINS_seq, xcyc = xi->CGINS_seq;
        build();
        if (off) {
            EXPECT_EQ(d->CGINS_next, xi);
            EXPECT_EQ(d->CGINS_seq, dcyc);
        } else {
            EXPECT_EQ(xi->CGINS_next, d);
            EXPECT_EQ(d->CGINS_seq, xcyc);
            EXPECT_EQ(xi->CGINS_seq, dcyc);
        }
    }
}

// The argument's register is the one the definition still reads its operand from: exchanging
// the two would overwrite that operand first.
TEST_F(LraBuild, ACallCrossingDefinitionStaysWhenTheArgumentOverwritesWhatItReads) {
    TN *q = fixed("r14"), *u = tn(), *t = tn(), *p = parm("r3"), *x = tn();
    LRA_Block.has_call = 1;
    live_in(u, "r3");
    start();
    put(MOP_addi, q, {lit(1)});
    put(MOP_bl, nullptr, {lit(0)}, CGF_CALL);
    // In this order u and p can share r3: u is read for the last time at cycle 3 and p is written
    // at 4. Exchanged, d would add 2 to the argument's value instead of u.
    CGINS *d = put(MOP_addi, t, {u, lit(2)});
    CGINS *xi = put(MOP_or, p, {q, q});
    CGINS *call2 = put(MOP_bl, nullptr, {lit(0)}, CGF_CALL);
    put(MOP_a, x, {t, t});
    stop();
    dep(DEP_REG_IN, xi, call2);
    build();
    EXPECT_EQ(d->CGINS_next, xi);
}

}  // namespace
