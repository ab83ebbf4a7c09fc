// Writing a range's register into the block's instructions (plain, dedicated, composite pair
// registers), the pair components by endianness, and the two moves that bring pair halves
// together during the allocation walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/md/md_unit_setup.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::LraBlock;
using lratest::Row;

// Composite registers have numbers of their own, apart from the two registers they cover. The
// expectations below split 9 into 1 and 2, and 53 into 36 and 37. In the same numbering a lone r3
// is 1 and a lone r5 is 3.
constexpr int16_t PAIR_R3 = 9;   // r3:r4
constexpr int16_t PAIR_R29 = 53; // r29:r30

struct LraBind : LraBlock {
    // Results come back in block order, so an expected vector reads position by position. A 0
    // stands for an instruction whose result register the binding did not write.
    std::vector<int16_t> results() {
        std::vector<int16_t> out;
        for (CGINS *c : list()) out.push_back(c->CGINS_res_reg);
        return out;
    }
    // Operand k's register of every instruction.
    std::vector<int16_t> opnds(int32_t k) {
        // Slot k is read from every instruction whatever its operand count. An instruction with
        // fewer operands shows up as 0, the same as an operand that was not bound.
        std::vector<int16_t> out;
        for (CGINS *c : list()) out.push_back(c->CGINS_opnd_reg[k]);
        return out;
    }
    std::vector<CGINS *> order() { return list(); }
};

TEST_F(LraBind, RegisterGoesToTheDefinitionAndItsUsesOnly) {
    TN *a = tn(), *x = tn();
    std::vector<CGINS *> i = block({
        {MOP_addi, a, {lit(1)}},         // 0
        {MOP_a, x, {a, a}},              // 1
        {MOP_addi, a, {x, lit(1)}},      // 2: a again, a new range
        {MOP_st, nullptr, {a, Sp_TN}},   // 3
    });
    int16_t r5 = Row("r5"), r6 = Row("r6");
    // The use count counts operand slots, not instructions: both slots of instruction 1 read a, so
    // the count is 2. With those two written the walk is done, and the new definition of a in
    // instruction 2 keeps result 0.
    LRA_LR *a1 = range(a, i[0], i[1], LLR_HAS_REG, 2);
    a1->reg = r5;
    lra_bind_lr_reg(a1);
    EXPECT_EQ(results(), (std::vector<int16_t>{r5, 0, 0, 0}));
    EXPECT_EQ(opnds(0), (std::vector<int16_t>{0, r5, 0, 0}));
    EXPECT_EQ(opnds(1), (std::vector<int16_t>{0, r5, 0, 0}));
    // The second range shares its TN with the first, so only the start, the end and the count
    // separate them. Binding it to r6 must leave the r5 already written in instructions 0 and 1
    // alone.
    LRA_LR *a2 = range(a, i[2], i[3], LLR_HAS_REG, 1);
    a2->reg = r6;
    lra_bind_lr_reg(a2);
    EXPECT_EQ(results(), (std::vector<int16_t>{r5, 0, r6, 0}));
    EXPECT_EQ(opnds(0), (std::vector<int16_t>{0, r5, 0, r6}));
    // A live-in range is written from the block's first instruction.
    TN *v = tn();
    CGINS *use = put(MOP_st, nullptr, {v, Sp_TN});
    // There is no definition to start from, so the range has a null first instruction and
    // LLR_LIVE_IN. The walk passes the earlier instructions, which do not name v, before it
    // reaches the use.
    LRA_LR *in = range(v, nullptr, use, LLR_LIVE_IN | LLR_HAS_REG, 1);
    in->reg = Row("r7");
    lra_bind_lr_reg(in);
    EXPECT_EQ(use->CGINS_opnd_reg[0], Row("r7"));
    EXPECT_EQ(use->CGINS_opnd_reg[1], 0) << "sp is not v";
}

TEST_F(LraBind, MomentaryRangeBindsItsDefinitionAndSaysSo) {
    TN *a = tn();
    CGINS *def = put(MOP_addi, a, {lit(1)});
    CGINS *other = put(MOP_st, nullptr, {a, Sp_TN});  // a later range's use, not this one's
    LRA_LR *m = range(a, def, nullptr, LLR_MOMENTARY | LLR_HAS_REG);
    m->reg = Row("r5");
    LRA_Block.trace = 0x20;
    std::string n = std::to_string(a->TN_number);
    // The range is printed before the binding because the expected trace contains this same dump
    // between its two messages.
    std::string dump = traced([&] { print_lr_range(m); });
    EXPECT_EQ(traced([&] { lra_bind_lr_reg(m); }), "\n<lra> tn" + n + ": BINDING REG 3 <<r5>> to instructions\n" + dump +
                                                      "\n<lra> tn" + n +
                                                      ": (has no USEs) binding reg 3 <<r5>> to def instruction\n");
    EXPECT_EQ(def->CGINS_res_reg, Row("r5"));
    EXPECT_EQ(other->CGINS_opnd_reg[0], 0);
    // A range without a register writes nothing.
    CGINS *d2 = put(MOP_addi, tn(), {lit(2)});
    LRA_LR *none = range(d2->CGINS_ins->INS_TN, d2, nullptr);
    // The trace mask is still set here, so the empty text shows that a range without LLR_HAS_REG
    // is left before even the first message is printed.
    EXPECT_EQ(traced([&] { lra_bind_lr_reg(none); }), "");
    EXPECT_EQ(d2->CGINS_res_reg, 0);
}

TEST_F(LraBind, UnitWideDedicatedTnsGetTheirRegisterInEveryInstruction) {
    TN *t = tn();
    // Both passes append to the same block and share t, so in the second pass the walk also
    // crosses the three instructions written for sp.
    for (TN *ded : {Sp_TN, Zero_TN}) {
        SCOPED_TRACE(ded == Sp_TN ? "sp" : "zero");
        CGINS *c0 = put(MOP_l, t, {ded, lit(4)});
        CGINS *c1 = put(MOP_addi, ded, {ded, lit(-16)});
        CGINS *c2 = put(MOP_st, nullptr, {t, ded});
        // The range covers only c0, yet every slot naming the TN in the block is written.
        LRA_LR *r = range(ded, nullptr, c0, LLR_LIVE_IN | LLR_HAS_REG, 1);
        int16_t reg = ded == Sp_TN ? Row("sp") : Row("r0");
        r->reg = reg;
        lra_bind_lr_reg(r);
        EXPECT_EQ(c0->CGINS_opnd_reg[0], reg);
        EXPECT_EQ(c1->CGINS_res_reg, reg);
        EXPECT_EQ(c1->CGINS_opnd_reg[0], reg);
        EXPECT_EQ(c2->CGINS_opnd_reg[1], reg);
        // t is an ordinary TN with no range bound, so its slot stays 0 although the neighbouring
        // slot of the same instruction is written.
        EXPECT_EQ(c2->CGINS_opnd_reg[0], 0);
    }
}

TEST_F(LraBind, ParameterRegisterTnIsWrittenUpToItsLastUse) {
    TN *r3 = fixed("r3");
    std::vector<CGINS *> i = block({
        {MOP_addi, r3, {lit(1)}},          // 0
        {MOP_st, nullptr, {r3, Sp_TN}},    // 1
        {MOP_st, nullptr, {r3, Sp_TN}},    // 2
        {MOP_bl, nullptr, {}, CGF_CALL},   // 3: reads r3 unnamed
        {MOP_st, nullptr, {r3, Sp_TN}},    // 4: after the range
    });
    // One operand use counted and the call as last use: the walk runs to the call, not to the
    // first operand slot.
    LRA_LR *r = range(r3, i[0], i[3], LLR_HAS_REG | LLR_PARM_DEF | LLR_FORCED, 1);
    r->reg = Row("r3");
    lra_bind_lr_reg(r);
    // Stopping at the count of 1 would leave instruction 2 at 0. Both stores before the call get
    // r3, which is number 1, and the store after the call stays 0 because it lies past the last
    // use.
    EXPECT_EQ(opnds(0), (std::vector<int16_t>{0, 1, 1, 0, 0}));
    EXPECT_EQ(i[0]->CGINS_res_reg, 1);
}

TEST_F(LraBind, CallResultRangeLeavesTheCallsOwnResultAlone) {
    TN *r3 = fixed("r3"), *p = tn(8);
    std::vector<CGINS *> i = block({
        {MOP_bl, nullptr, {}, CGF_CALL},  // 0: its own result is a DUMMY TN
        {MOP_st, nullptr, {r3, Sp_TN}},   // 1
    });
    LRA_LR *r = range(r3, i[0], i[1], LLR_HAS_REG | LLR_FORCED, 1);
    r->reg = Row("r3");
    lra_bind_lr_reg(r);
    EXPECT_EQ(i[0]->CGINS_res_reg, 0) << "the call's DUMMY result is no value in r3";
    EXPECT_EQ(i[1]->CGINS_opnd_reg[0], Row("r3"));
    // The same for a pair result.
    CGINS *call = put(MOP_bl, nullptr, {}, CGF_CALL);
    CGINS *use = put(MOP_st, nullptr, {p, Sp_TN}, CGF_High(0));
    LRA_LR *pr = range(p, call, use, LLR_HAS_REG | LLR_FORCED, 1);
    // The pair goes in as composite 9. The use is marked as reading the high half, so its slot
    // receives component 1, the big-endian high register, and not 9 itself.
    pr->reg = PAIR_R3;
    lra_bind_lr_reg(pr);
    EXPECT_EQ(call->CGINS_res_reg, 0);
    EXPECT_EQ(use->CGINS_opnd_reg[0], 1);
}

TEST_F(LraBind, UsesCountedOutBeforeTheLastUseAreReported) {
    TN *a = tn();
    std::vector<CGINS *> i = block({
        {MOP_addi, a, {lit(1)}},         // 0
        {MOP_st, nullptr, {a, Sp_TN}},   // 1
        {MOP_st, nullptr, {a, Sp_TN}},   // 2
    });
    // The count of 1 is used up at instruction 1 while the last use is instruction 2. The binding
    // stops there, so the slot in instruction 2 is never written.
    LRA_LR *r = range(a, i[0], i[2], LLR_HAS_REG, 1);  // one use counted, two present
    r->reg = Row("r5");
    std::string quiet = traced([&] { lra_bind_lr_reg(r); });
    EXPECT_EQ(quiet, "");
    EXPECT_EQ(i[2]->CGINS_opnd_reg[0], 0) << "the count decides how far the register is written";
    uint32_t saved = Trace_State.word4;
    // Bit 4 of this trace word turns the report on; without it the same mismatch passes silently,
    // as the first call shows. The word is global, so its old value is put back right after the
    // call.
    Trace_State.word4 |= 4;
    std::string text = traced([&] { lra_bind_lr_reg(r); });
    Trace_State.word4 = saved;
    // Position 0 means the report is the first thing printed. 0x1 is the instruction where the
    // count ran out and 0x2 is the range's recorded last use.
    EXPECT_EQ(text.find("Current instruction (0x1) is:\n"), 0u) << text;
    EXPECT_NE(text.find("Last-Use instruction (0x2) is:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("The offending LR is:\n\n* * * * BB:"), std::string::npos) << text;
    EXPECT_NE(text.find("THE BB AT THIS POINT"), std::string::npos) << text;
}

TEST_F(LraBind, PairComponentsFollowTheEndianness) {
    struct Row2 {
        int32_t big_endian;
        int32_t reg;
        int32_t high, low;
    };
    // The high half is not simply the lower number: big-endian gives 1 for composite 9 but 37 for
    // composite 53. Little-endian swaps the two halves. A register that is no pair, and -1 for
    // none, come back unchanged for both halves.
    const Row2 rows[] = {
        {1, PAIR_R3, 1, 2}, {0, PAIR_R3, 2, 1}, {1, PAIR_R29, 37, 36}, {0, PAIR_R29, 36, 37},
        {1, 3, 3, 3},  // no pair
        {0, -1, -1, -1},
    };
    for (const Row2 &r : rows) {
        Tcon_Settings.big_endian = r.big_endian;
        EXPECT_EQ(LRA_Pair_Component(r.reg, true), r.high) << r.reg << " " << r.big_endian;
        EXPECT_EQ(LRA_Pair_Component(r.reg, false), r.low) << r.reg << " " << r.big_endian;
    }
}

TEST_F(LraBind, CompositeRegisterSplitsByHalfMarks) {
    struct Case {
        int32_t big_endian;
        int16_t high, low;
    };
    for (const Case &k : {Case{1, 1, 2}, Case{0, 2, 1}}) {
        SCOPED_TRACE(k.big_endian);
        // Bound registers stay in the instructions, so each endianness gets a new block. The
        // fixture's bb and LRA_Block.bb must be changed together, since the helpers and the
        // allocator have to work on the same block.
        bb = fg::Make_BB();
        LRA_Block.bb = bb;
        Tcon_Settings.big_endian = k.big_endian;
        TN *x = tn(8), *y = tn(8);
        std::vector<CGINS *> i = block({
            {MOP_addi, x, {lit(1)}, CGF_PAIR_FIRST | CGF_RES_LOW | LRA_CG_FIRST_OF_PAIR},  // 0: low word
            {MOP_addi, tn(), {lit(7)}},                                                   // 1
            {MOP_addi, x, {lit(0)}, CGF_PAIR_SECOND | CGF_RES_HIGH},                      // 2: high word
            {MOP_st, nullptr, {x, Sp_TN}, CGF_High(0)},                                   // 3
            {MOP_st, nullptr, {x, Sp_TN}, CGF_Low(0)},                                    // 4
            {OP_COPY, y, {x}},                                                            // 5: the whole pair
            {MOP_st, nullptr, {x, Sp_TN}},                                                // 6: past the last use
        });
        // The three counted uses are instructions 3, 4 and 5. The range starts at the low-word
        // definition, yet the binding must also reach its mate in instruction 2, with an unrelated
        // definition in between.
        LRA_LR *r = range(x, i[0], i[5], LLR_HAS_REG | LLR_COMPLETE, 3);
        r->reg = PAIR_R3;
        LRA_Block.trace = 0x20;
        std::string text = traced([&] { lra_bind_lr_reg(r); });
        EXPECT_NE(text.find("\t<lra> reg 9 is a composite register (2 components)\n"), std::string::npos) << text;
        EXPECT_EQ(results(), (std::vector<int16_t>{k.low, 0, k.high, 0, 0, 0, 0}));
        // In the big-endian case this reads 0, 0, 0, 1, 2, 9, 0. A marked operand gets one
        // component, while the unmarked copy of the whole value keeps the composite number 9.
        EXPECT_EQ(opnds(0), (std::vector<int16_t>{0, 0, 0, k.high, k.low, PAIR_R3, 0}));
    }
}

TEST_F(LraBind, MomentaryCompositeBindsOnlyThePairsResults) {
    TN *x = tn(8);
    std::vector<CGINS *> i = block({
        {MOP_addi, x, {lit(1)}, CGF_PAIR_FIRST | CGF_RES_HIGH | LRA_CG_FIRST_OF_PAIR},
        {MOP_addi, x, {lit(0)}, CGF_PAIR_SECOND | CGF_RES_LOW},
        {MOP_st, nullptr, {x, Sp_TN}},  // a later range's use
    });
    // With no last use and no count, the pair marks alone lead the binding from the first
    // definition to the second. It ends there, so the following store of x keeps 0.
    LRA_LR *r = range(x, i[0], nullptr, LLR_HAS_REG | LLR_MOMENTARY);
    r->reg = PAIR_R3;
    lra_bind_lr_reg(r);
    EXPECT_EQ(results(), (std::vector<int16_t>{1, 2, 0}));
    EXPECT_EQ(opnds(0), (std::vector<int16_t>{0, 0, 0}));
}

// ---- Pair moves ----

struct LraPairMove : LraBind {
    TN *x = nullptr, *u = nullptr, *y = nullptr, *z = nullptr;
    std::vector<CGINS *> i;
    LRA_LR *xr = nullptr, *ur = nullptr;
    void SetUp() override {
        LraBind::SetUp();
        // The register sets outlive a single test, so they are set up only when no words have been
        // allocated for the busy set yet.
        if (!LRA_Sets.busy.words) LRA_Sets_Init();
        x = tn(8);
        u = tn();
        y = tn();
        z = tn();
        i = block({
            {MOP_addi, x, {u, lit(1)}, CGF_PAIR_FIRST | LRA_CG_FIRST_OF_PAIR},  // 0
            {MOP_addi, y, {u, lit(2)}},                                      // 1
            {MOP_addi, z, {lit(3)}},                                         // 2
            {MOP_addi, x, {u, lit(0)}, CGF_PAIR_SECOND},                     // 3
            {MOP_st, nullptr, {x, Sp_TN}},                                   // 4
        });
        // LLR_PART_BOUND marks a pair value of which only one half's definition has been bound so
        // far. The tests below watch whether moving the second half clears it.
        xr = range(x, i[0], i[4], LLR_PART_BOUND | LLR_HAS_REG, 1);
        // u is read by instructions 0, 1 and 3, and the last of these is the second half of the
        // pair. Moving that instruction up therefore shortens u's range to instruction 1.
        ur = range(u, nullptr, i[3], LLR_LIVE_IN | LLR_HAS_REG, 3);
        ur->reg = Row("r5");
        // Reserving marks r5 busy and binds u to its range. Without it the later checks on the
        // busy bit and on LRA_TN_Bound would have nothing to see released.
        LRA_Reserve_Register(ur, ur->reg, nullptr, u->TN_number);
    }
};

TEST_F(LraPairMove, SecondPassedOverByTheWalkIsProcessedAndItsDeadOperandsFreed) {
    // The walk stands at instruction 2 and is about to bind the second half. Once that moves
    // behind the current position, the walk must go on with its old successor, instruction 4.
    LRA_Block.next_to_bind = i[3];
    LRA_Block.trace = 0x80 | 0x4;
    std::string text = traced([&] { move_2nd_of_pair_backward(i[0], i[3], i[2]); });
    EXPECT_EQ(order(), (std::vector<CGINS *>{i[0], i[3], i[1], i[2], i[4]}));
    EXPECT_EQ(i[3]->CGINS_seq, i[0]->CGINS_seq) << "the second takes the first's cycle";
    EXPECT_EQ(LRA_Block.next_to_bind, i[4]);
    // The walk will not come to the moved instruction again, so the move itself marks it processed
    // and clears the part-bound flag, as binding it would have done.
    EXPECT_NE(i[3]->CGINS_flags & LRA_CG_PROCESSED, 0u);
    EXPECT_EQ(xr->flags & LLR_PART_BOUND, 0);
    // u's last use moves back to cycle 1, before the current instruction: its register is free.
    EXPECT_EQ(ur->last_use, i[1]);
    // The end of a range is a pointer to the cycle field of its last use, not a copied number. The
    // two must change together, and a later renumbering then carries the range end along.
    EXPECT_EQ(ur->end, &i[1]->CGINS_seq);
    EXPECT_EQ(LRA_TN_Bound(u), nullptr);
    EXPECT_EQ(BV_Bit(&LRA_Sets.busy, Row("r5")), 0);
    EXPECT_EQ(text,
              "<lra special> move_2nd_of_pair_backward: 2nd is Next_Cgins_To_Bind\n"
              "<lra special> move_2nd_of_pair_backward: faked process of ip2\n"
              "\tFree register \"r5\" (CRDT[3], TN" +
                  std::to_string(u->TN_number) + ")\n");
}

// The walk took the first's old successor as its next instruction before binding the first: the
// second, moved in between, is the next one now, or the walk would pass over it.
TEST_F(LraPairMove, SecondMovedNextToTheFirstBeingBoundIsBoundNext) {
    LRA_Block.next_to_bind = i[1];
    LRA_Block.trace = 0x80;
    std::string text = traced([&] { move_2nd_of_pair_backward(i[0], i[3], i[0]); });
    EXPECT_EQ(order(), (std::vector<CGINS *>{i[0], i[3], i[1], i[2], i[4]}));
    EXPECT_EQ(text, "<lra special> move_2nd_of_pair_backward: 1st is cur_ip\n");
    EXPECT_EQ(LRA_Block.next_to_bind, i[3]);
    // Here the moved instruction lies ahead of the walk, so it must stay unprocessed and x stays
    // part bound until the walk reaches it.
    EXPECT_EQ(i[3]->CGINS_flags & LRA_CG_PROCESSED, 0u);
    EXPECT_NE(xr->flags & LLR_PART_BOUND, 0);
    EXPECT_EQ(ur->last_use, i[1]);
    EXPECT_EQ(LRA_TN_Bound(u), ur) << "the walk frees it when it reaches cycle 1";
}

TEST_F(LraPairMove, CollapseBringsTheDefinitionsMateAlongAndRenumbers) {
    EXPECT_EQ(collapse_paired_instructions(xr, i[0]), 1);
    EXPECT_EQ(order(), (std::vector<CGINS *>{i[0], i[3], i[1], i[2], i[4]}));
    // Unlike the move during the walk, where the second half shares the first's cycle, collapsing
    // renumbers the block, so each position is its own cycle. Instruction 1, now u's last use,
    // moves from cycle 1 to 2.
    for (int32_t k = 0; k < 5; k++) EXPECT_EQ(LRA_Cycle(at(k)), k);
    EXPECT_EQ(LR_End(ur), 2) << "u now dies at cycle 2";
    EXPECT_EQ(collapse_paired_instructions(xr, i[0]), 0) << "nothing left to move";
}

TEST_F(LraBind, CollapseMovesAPairUsingTheValueAndKeepsItsLastUseReading) {
    TN *u = tn(), *w = tn(8), *y = tn(), *z = tn();
    std::vector<CGINS *> i = block({
        {MOP_addi, u, {lit(1)}},                                             // 0
        {MOP_addi, w, {u, lit(1)}, CGF_PAIR_FIRST | LRA_CG_FIRST_OF_PAIR},   // 1
        {MOP_addi, y, {lit(2)}},                                             // 2
        {MOP_addi, z, {u, lit(3)}},                                          // 3
        {MOP_addi, w, {u, lit(0)}, CGF_PAIR_SECOND},                         // 4: u's last use
        {MOP_st, nullptr, {z, Sp_TN}},                                       // 5
    });
    // Here the pair only reads the range's value and defines another one. Its uses are
    // instructions 1, 3 and 4, and the recorded last use is the mate that is about to move.
    LRA_LR *r = range(u, i[0], i[4], LLR_HAS_REG, 3);
    EXPECT_EQ(collapse_paired_instructions(r, i[0]), 1);
    EXPECT_EQ(order(), (std::vector<CGINS *>{i[0], i[1], i[4], i[2], i[3], i[5]}));
    EXPECT_EQ(r->last_use, i[3]) << "the latest use left behind";
    // Instruction 3 is now fifth in the order 0, 1, 4, 2, 3, 5, which gives cycle 4.
    EXPECT_EQ(LR_End(r), 4);

    // Without a later use the moved mate itself stays the last use: it still reads u.
    Remove_CGINS(bb, i[3], 0);
    LRA_Renumber_Cycles();
    // The range was shortened by the first collapse, so its last use and end are set back by hand
    // to the mate before the pair is pulled apart again.
    r->last_use = i[4];
    r->end = &i[4]->CGINS_seq;
    Remove_CGINS(bb, i[4], 0);
    Insert_CGINS(bb, i[4], i[2], 0);  // 0 1 2 4 5: apart again
    // Taking the mate out and putting it back after instruction 2 leaves its cycle out of step
    // with its place. The renumbering restores the order, and the range end follows through its
    // pointer.
    LRA_Renumber_Cycles();
    EXPECT_EQ(collapse_paired_instructions(r, i[0]), 1);
    EXPECT_EQ(order(), (std::vector<CGINS *>{i[0], i[1], i[4], i[2], i[5]}));
    EXPECT_EQ(r->last_use, i[4]);
    // The mate is still the last reader but now sits third, directly behind its first half, so the
    // range ends at cycle 2 instead of 3.
    EXPECT_EQ(LR_End(r), 2);
}

}  // namespace
