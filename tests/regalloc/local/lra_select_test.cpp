// Register selection of the local allocator over hand-built scheduled blocks: the busy set's
// reservation and freeing of pairs, the register each kind of range gets in one allocation walk,
// the temporary reservations that keep a result off registers its instruction still reads, the
// renaming off a busy fixed register, the dropped call result under IRA and the hand-over to
// spilling when nothing is free.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/md/md_unit_setup.h"
#include "regalloc/shared/gra.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::Ins;
using lratest::LraBlock;
using lratest::Row;

struct LraSelect : LraBlock {
    int32_t ira = IRA_On;
    void SetUp() override {
        LraBlock::SetUp();
        LRA_Sets_Init();
        BV_Not(&LRA_Sets.busy, &Allocatable_Regs);
        BV_Clear_All(&LRA_Sets.temp_reserved);
        IRA_On = 0;
        // What the block's preparation grants a small block: spills draw on it.
        LRA_Block.spill_budget = 64;
    }
    void TearDown() override {
        IRA_On = ira;
        LraBlock::TearDown();
    }

    bool busy(const char *reg) { return BV_Bit(&LRA_Sets.busy, Row(reg)) != 0; }
    // The pair row of the two named single registers, high word first.
    static int16_t pair_row(const char *high, const char *low) {
        for (int32_t p = 1; p < CRDT_ROW_COUNT; p++)
            if (CRDT_Rows[p].CRDT_ncomp == 2 && CRDT_Rows[p].CRDT_comp[0] == Row(high) && CRDT_Rows[p].CRDT_comp[1] == Row(low))
                return int16_t(p);
        return 0;
    }
    // "r5" names a single register, "r5:r6" a pair.
    static int16_t reg_named(const std::string &name) {
        size_t colon = name.find(':');
        if (colon == std::string::npos) return Row(name.c_str());
        return pair_row(name.substr(0, colon).c_str(), name.substr(colon + 1).c_str());
    }
    bool busy_row(int32_t row) { return BV_Bit(&LRA_Sets.busy, row) != 0; }

    // A value bound live on entry (and on exit when through) as live-range building leaves it.
    LRA_LR *entry(TN *t, const char *reg, CGINS *last_use, bool through = false, uint16_t uses = 1) {
        if (through)
            live_thru(t, reg);
        else
            live_in(t, reg);
        uint16_t flags = LLR_COMPLETE | LLR_LIVE_IN | LLR_FORCED | LLR_REG_FIXED | (through ? LLR_LIVE_OUT : 0);
        LRA_LR *lr = range(t, nullptr, last_use, flags, uses);
        lr->reg = Row(reg);
        if (through) lr->end = &LRA_Block.exit_cycle;
        LRA_Block.forced.push_back(lr);
        return lr;
    }
    // A value defined and used in the block.
    LRA_LR *local(TN *t, CGINS *def, CGINS *last_use, uint16_t uses = 1) {
        uint16_t flags = LLR_COMPLETE | (last_use ? 0 : LLR_MOMENTARY);
        return range(t, def, last_use, flags, uses);
    }
    // A value of a dedicated-register TN defined in the block.
    LRA_LR *forced(TN *t, CGINS *def, CGINS *last_use, uint16_t uses = 1) {
        LRA_LR *lr = range(t, def, last_use, LLR_COMPLETE | LLR_FORCED | LLR_PARM_DEF | LLR_REG_FIXED, uses);
        lr->reg = t->TN_reg;
        LRA_Block.forced.push_back(lr);
        return lr;
    }

    // The allocation walk: live-in ranges take their registers, then every instruction not yet
    // processed goes through the allocation step in list order.
    void walk() {
        for (LRA_LR *lr = LRA_Block.lrs; lr; lr = lr->next)
            if (lr->flags & LLR_LIVE_IN) LRA_Reserve_Register(lr, lr->reg, nullptr, lr->tn->TN_number);
        for (CGINS *c = bb->BB_firstCG; c; c = LRA_Block.next_to_bind) {
            LRA_Block.next_to_bind = c->CGINS_next;
            if (!(c->CGINS_flags & LRA_CG_PROCESSED)) lra_bind_processing(c);
        }
    }
};

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; from = nl + 1, nl = text.find('\n', from))
        out.push_back(text.substr(from, nl - from));
    return out;
}

// ---------------------------------------------------------------------------------------------
// The busy set.

TEST_F(LraSelect, ReservingASingleRegisterMakesItsPairsBusyAndFreeingReleasesThemAgain) {
    int32_t r3 = Row("r3"), r4 = Row("r4"), pair = 0;
    for (int32_t p = 1; p < CRDT_ROW_COUNT; p++)
        if (CRDT_Rows[p].CRDT_ncomp == 2 && CRDT_Rows[p].CRDT_comp[0] == r3 && CRDT_Rows[p].CRDT_comp[1] == r4) pair = p;
    ASSERT_GT(pair, 0);
    ASSERT_TRUE(BV_Bit(&Allocatable_Regs, pair));
    ASSERT_FALSE(busy_row(pair));

    LRA_Reserve_Register(nullptr, r3, nullptr, 0);
    EXPECT_TRUE(busy_row(r3));
    EXPECT_TRUE(busy_row(pair));
    EXPECT_FALSE(busy_row(r4));
    LRA_Reserve_Register(nullptr, r4, nullptr, 0);
    // One half freed: the pair stays busy while the other half is held.
    LRA_Free_Register(r3, 0);
    EXPECT_FALSE(busy_row(r3));
    EXPECT_TRUE(busy_row(pair));
    LRA_Free_Register(r4, 0);
    EXPECT_FALSE(busy_row(pair));

    // A pair reserved and freed takes both halves with it.
    LRA_Reserve_Register(nullptr, pair, nullptr, 0);
    EXPECT_TRUE(busy_row(r3) && busy_row(r4));
    LRA_Mark_Reg_Free(pair);
    EXPECT_FALSE(busy_row(r3) || busy_row(r4) || busy_row(pair));

    // Registers outside the allocatable set stay busy whatever is freed.
    int32_t sp = Row("sp");
    ASSERT_FALSE(BV_Bit(&Allocatable_Regs, sp));
    LRA_Mark_Reg_Free(sp);
    EXPECT_TRUE(busy_row(sp));
}

TEST_F(LraSelect, TemporaryReservationsAreTracedAndSeenByTheOverlapTest) {
    int32_t r5 = Row("r5");
    std::string text = traced([&] {
        LRA_Block.trace = 0x4;
        temp_reserve_register(r5);
        EXPECT_TRUE(busy("r5"));
        EXPECT_EQ(Reg_Overlaps_Set(r5), 1);
        EXPECT_EQ(Reg_Overlaps_Set(Row("r6")), 0);
        temp_release_register(r5);
    });
    EXPECT_FALSE(busy("r5"));
    EXPECT_EQ(Reg_Overlaps_Set(r5), 0);
    EXPECT_NE(text.find("\ttemporary reserve of reg " + std::to_string(r5) + " => "), std::string::npos) << text;
    EXPECT_NE(text.find("\tfree of temporary reg " + std::to_string(r5) + " => "), std::string::npos) << text;
}

// ---------------------------------------------------------------------------------------------
// The register of each kind of range in one walk.

struct Choice {
    const char *name;
    // Builds the block and its ranges; returns the TN whose range is checked.
    std::function<TN *(LraSelect *)> build;
    const char *expect;  // register of that TN's newest range
};

void PrintTo(const Choice &c, std::ostream *os) { *os << c.name; }

class ChoiceCase : public LraSelect, public ::testing::WithParamInterface<Choice> {};

TEST_P(ChoiceCase, RangeGetsTheExpectedRegister) {
    TN *t = GetParam().build(this);
    walk();
    LRA_LR *lr = LRA_TN_Chain(t);
    ASSERT_NE(lr, nullptr);
    EXPECT_TRUE(lr->flags & LLR_HAS_REG);
    ASSERT_GT(reg_named(GetParam().expect), 0);
    EXPECT_EQ(lr->reg, reg_named(GetParam().expect)) << "got row " << lr->reg;
}

const Choice Choices[] = {
    {"FirstFreeInTableOrder",
     [](LraSelect *f) {
         TN *a = f->tn(), *b = f->tn();
         CGINS *d = f->put(MOP_addi, a, {f->lit(1), f->lit(0)});
         CGINS *u = f->put(MOP_addi, b, {a, f->lit(2)});
         CGINS *s = f->put(MOP_st, nullptr, {b, Sp_TN, f->lit(8)});
         f->local(a, d, u);
         f->local(b, u, s);
         return a;
     },
     "r3"},
    {"ResultTakesTheRegisterItsOperandFreesThere",
     [](LraSelect *f) {
         TN *a = f->tn(), *b = f->tn();
         CGINS *d = f->put(MOP_addi, a, {f->lit(1), f->lit(0)});
         CGINS *u = f->put(MOP_addi, b, {a, f->lit(2)});
         CGINS *s = f->put(MOP_st, nullptr, {b, Sp_TN, f->lit(8)});
         f->local(a, d, u);
         f->local(b, u, s);
         return b;
     },
     "r3"},
    {"LiveInValueKeepsItsBindingAndIsAvoided",
     [](LraSelect *f) {
         TN *x = f->tn(), *a = f->tn();
         CGINS *d = f->put(MOP_addi, a, {x, f->lit(1)});
         CGINS *s = f->put(MOP_st, nullptr, {a, x, f->lit(0)});
         f->entry(x, "r3", s, false, 2);
         f->local(a, d, s);
         return a;
     },
     "r4"},
    {"LiveInValueStaysInItsBindingsRegister",
     [](LraSelect *f) {
         TN *x = f->tn(), *a = f->tn();
         CGINS *d = f->put(MOP_addi, a, {x, f->lit(1)});
         CGINS *s = f->put(MOP_st, nullptr, {a, x, f->lit(0)});
         f->entry(x, "r7", s, false, 2);
         f->local(a, d, s);
         return x;
     },
     "r7"},
    {"MoveSourceDyingThereGivesItsRegister",
     [](LraSelect *f) {
         TN *s = f->tn(), *m = f->tn();
         CGINS *mv = f->put(MOP_or, m, {s, Zero_TN});
         CGINS *st = f->put(MOP_st, nullptr, {m, Sp_TN, f->lit(8)});
         f->entry(s, "r6", mv);
         f->local(m, mv, st);
         return m;
     },
     "r6"},
    {"LastUseDefiningAForcedRangeGivesThatRegister",
     [](LraSelect *f) {
         TN *a = f->tn(), *p = f->fixed("r7");
         CGINS *d = f->put(MOP_addi, a, {f->lit(5), f->lit(0)});
         CGINS *u = f->put(MOP_addi, p, {a, f->lit(1)});
         CGINS *st = f->put(MOP_st, nullptr, {p, Sp_TN, f->lit(8)});
         f->local(a, d, u);
         f->forced(p, u, st);
         return a;
     },
     "r7"},
    {"ForcedRangeStartingInsideIsAvoided",
     // a lives on past the definition of the parameter register r3: it may not take r3.
     [](LraSelect *f) {
         TN *a = f->tn(), *p = f->fixed("r3");
         CGINS *d = f->put(MOP_addi, a, {f->lit(5), f->lit(0)});
         CGINS *q = f->put(MOP_addi, p, {f->lit(1), f->lit(0)});
         CGINS *st = f->put(MOP_st, nullptr, {a, p, f->lit(8)});
         f->local(a, d, st);
         f->forced(p, q, st);
         return a;
     },
     "r4"},
    {"ValueLivingThroughACallTakesAPreservedRegister",
     [](LraSelect *f) {
         TN *a = f->tn();
         CGINS *d = f->put(MOP_addi, a, {f->lit(1), f->lit(0)});
         f->put(MOP_bl, nullptr, {}, CGF_CALL);
         CGINS *st = f->put(MOP_st, nullptr, {a, Sp_TN, f->lit(8)});
         f->local(a, d, st)->flags |= LLR_THRU_CALL;
         return a;
     },
     "r31"},
    {"LiveOutValueDefinedInsideIsAvoided",
     // g leaves the block in r3 and is defined while a still lives: a may not take r3.
     [](LraSelect *f) {
         TN *a = f->tn(), *g = f->tn();
         CGINS *d = f->put(MOP_addi, a, {f->lit(5), f->lit(0)});
         CGINS *q = f->put(MOP_addi, g, {f->lit(1), f->lit(0)});
         f->put(MOP_st, nullptr, {a, Sp_TN, f->lit(8)});
         f->live_out(g, "r3");
         f->local(a, d, f->at(2));
         LRA_LR *gr = f->range(g, q, nullptr, LLR_COMPLETE | LLR_LIVE_OUT | LLR_FORCED | LLR_REG_FIXED);
         gr->reg = Row("r3");
         LRA_Block.forced.push_back(gr);
         return a;
     },
     "r4"},
    {"ValueDyingInAPairSharesTheRegisterThePairDefines",
     // x dies in the two halves of w = x + y, and w leaves the block in r3:r4: x may take r3:r4
     // as well, since each half reads x's word before it writes w's.
     [](LraSelect *f) {
         TN *x = f->tn(8), *y = f->tn(8), *w = f->tn(8);
         uint32_t lo = CGF_PAIR_FIRST | LRA_CG_FIRST_OF_PAIR | CGF_RES_LOW | CGF_Low(0) | CGF_Low(1);
         uint32_t hi = CGF_PAIR_SECOND | CGF_RES_HIGH | CGF_High(0) | CGF_High(1);
         CGINS *d = f->put(MOP_addi, x, {f->lit(7), f->lit(0)});
         CGINS *c1 = f->put(MOP_a, w, {x, y}, lo);
         CGINS *c2 = f->put(MOP_a, w, {x, y}, hi);
         f->local(x, d, c2, 2);
         f->entry(y, "r5", c2, false, 2)->reg = LraSelect::pair_row("r5", "r6");
         f->live_out(w, "r3");
         LRA_LR *wr = f->range(w, c1, nullptr, LLR_COMPLETE | LLR_LIVE_OUT | LLR_FORCED | LLR_REG_FIXED);
         wr->reg = LraSelect::pair_row("r3", "r4");
         LRA_Block.forced.push_back(wr);
         return x;
     },
     "r3:r4"},
    {"UnalignedLoadKeepsOffItsAddress",
     [](LraSelect *f) {
         TN *base = f->tn(), *v = f->tn();
         CGINS *ld = f->put(MOP_l, v, {base, f->lit(2)}, CGF_UNALIGNED);
         CGINS *st = f->put(MOP_st, nullptr, {v, Sp_TN, f->lit(8)});
         f->entry(base, "r3", ld);
         f->local(v, ld, st);
         return v;
     },
     "r4"},
    {"UnalignedResultTNKeepsOffItsAddress",
     [](LraSelect *f) {
         TN *base = f->tn(), *v = f->tn();
         v->TN_flags |= TN_UNALIGNED;
         CGINS *ld = f->put(MOP_l, v, {base, f->lit(2)});
         CGINS *st = f->put(MOP_st, nullptr, {v, Sp_TN, f->lit(8)});
         f->entry(base, "r3", ld);
         f->local(v, ld, st);
         return v;
     },
     "r4"},
    {"WordCombinationNeverTakesTheSwappedPair",
     // lo in r4 and hi in r3 die at the combination; r3:r4 would put them the wrong way round.
     [](LraSelect *f) {
         TN *lo = f->tn(), *hi = f->tn(), *w = f->tn(8);
         CGINS *c = f->put(MOP_gprcombine, w, {lo, hi});
         CGINS *st = f->put(MOP_st, nullptr, {w, Sp_TN, f->lit(8)});
         f->entry(lo, "r4", c);
         f->entry(hi, "r3", c);
         f->local(w, c, st);
         return w;
     },
     "r5:r6"},
    {"HalfExtractionKeepsTheOtherWordFree",
     // h is taken out of the dying pair r3:r4 and goes back in as the high word of the next
     // combination: the pair's high word stays reserved, so h does not take r3.
     [](LraSelect *f) {
         TN *x = f->tn(8), *h = f->tn(), *z = f->tn(), *y = f->tn(8);
         CGINS *e = f->put(MOP_addi, h, {x, f->lit(0)});
         CGINS *c = f->put(MOP_gprcombine, y, {z, h});
         CGINS *st = f->put(MOP_st, nullptr, {y, Sp_TN, f->lit(8)});
         f->entry(x, "r3", e);
         LRA_TN_Chain(x)->reg = f->pair_row("r3", "r4");
         f->entry(z, "r5", c);
         f->local(h, e, c);
         f->local(y, c, st);
         return h;
     },
     "r4"},
};

INSTANTIATE_TEST_SUITE_P(Walk, ChoiceCase, ::testing::ValuesIn(Choices),
                         [](const ::testing::TestParamInfo<Choice> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------
// Ranges without a use and the reservation traces.

TEST_F(LraSelect, MomentaryRangeIsReservedAndFreedAtItsDefinition) {
    TN *a = tn(), *b = tn();
    CGINS *d = put(MOP_addi, a, {lit(1), lit(0)});
    CGINS *e = put(MOP_addi, b, {lit(2), lit(0)});
    CGINS *st = put(MOP_st, nullptr, {b, Sp_TN, lit(8)});
    LRA_LR *ra = local(a, d, nullptr);
    LRA_LR *rb = local(b, e, st);
    std::string text = traced([&] {
        LRA_Block.trace = 0x4;
        walk();
    });
    EXPECT_EQ(ra->reg, Row("r3"));
    EXPECT_EQ(rb->reg, Row("r3"));
    EXPECT_FALSE(busy("r3"));  // b ended at the store
    size_t reserve = text.find("\tReserve register \"r3\" (CRDT[" + std::to_string(Row("r3")) + "], TN" + std::to_string(a->TN_number) + ")\n");
    size_t freed = text.find("\tFree register \"r3\" (CRDT[" + std::to_string(Row("r3")) + "], TN" + std::to_string(a->TN_number) + ")\n");
    ASSERT_NE(reserve, std::string::npos) << text;
    ASSERT_NE(freed, std::string::npos) << text;
    EXPECT_LT(reserve, freed);
    EXPECT_NE(text.find("<lra> alloc for TN" + std::to_string(a->TN_number) + ", reg " + std::to_string(Row("r3")) +
                        " => \"r3\", for result of above instruction, cycles 0..0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<lra> above instruction at cycle 2 has no result\n"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------------------------
// Register pairs.

TEST_F(LraSelect, PairSplitByAnotherInstructionKeepsOneRegisterForBothHalves) {
    // x = x + y in two halves with z computed between them; the old x lives in r5:r6, y in
    // r3:r4, both die in the second half. The first operand of the second half gives its dying
    // register to the new x at the first half; the other one is freed at the second half, where
    // the new x must keep the register its first half wrote.
    struct Row2 {
        bool x_first;        // the second half reads x first (else y first)
        const char *lo, *hi; // the pair the new x gets
        int32_t reused;      // 0: the old x's register is reused, 1: y's
    } rows[] = {{true, "r5", "r6", 0}, {false, "r3", "r4", 1}};
    for (const Row2 &row : rows) {
        SCOPED_TRACE(row.x_first ? "x + y" : "y + x");
        TearDown();
        SetUp();
        TN *x = tn(8), *y = tn(8), *z = tn();
        uint32_t lo = CGF_PAIR_FIRST | LRA_CG_FIRST_OF_PAIR | CGF_RES_LOW | CGF_Low(0) | CGF_Low(1);
        uint32_t hi = CGF_PAIR_SECOND | CGF_RES_HIGH | CGF_High(0) | CGF_High(1);
        CGINS *c1 = put(MOP_a, x, {x, y}, lo);
        CGINS *zd = put(MOP_addi, z, {lit(3), lit(0)});
        CGINS *c2 = row.x_first ? put(MOP_a, x, {x, y}, hi) : put(MOP_a, x, {y, x}, hi);
        CGINS *st = put(MOP_st, nullptr, {x, Sp_TN, lit(8)});
        CGINS *sz = put(MOP_st, nullptr, {z, Sp_TN, lit(16)});
        LRA_LR *old_x = entry(x, "r5", c2, false, 2);
        old_x->reg = pair_row("r5", "r6");
        LRA_LR *yr = entry(y, "r3", c2, false, 2);
        yr->reg = pair_row("r3", "r4");
        LRA_LR *new_x = local(x, c1, st);
        LRA_LR *zr = local(z, zd, sz);
        std::string text = traced([&] {
            LRA_Block.trace = 0x4;
            walk();
        });
        EXPECT_EQ(new_x->reg, pair_row(row.lo, row.hi)) << text;
        EXPECT_EQ(zr->reg, Row("r7")) << text;
        // The reused register is freed once, at the first half (the stores come after).
        TN *gone = row.reused ? y : x;
        int32_t reg = row.reused ? yr->reg : old_x->reg;
        std::string tail = "(CRDT[" + std::to_string(reg) + "], TN" + std::to_string(gone->TN_number) + ")";
        size_t n = 0;
        for (const std::string &l : lines(text.substr(0, text.find("MOP_st"))))
            if (l.rfind("\tFree register ", 0) == 0 && l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
                n++;
        EXPECT_EQ(n, 1u) << text;
    }
}

// ---------------------------------------------------------------------------------------------
// A busy fixed register held only by a temporary reservation.

TEST_F(LraSelect, BusyForcedRegisterOverlappingATemporaryReservationIsRenamedWithACopy) {
    // The unaligned load reads its address from r3 and must deliver into r3: the address is
    // reserved while the load runs, so the load defines a new TN and a copy fills r3.
    TN *base = tn(), *p = fixed("r3");
    CGINS *ld = put(MOP_l, p, {base, lit(2)}, CGF_UNALIGNED);
    CGINS *st = put(MOP_st, nullptr, {p, Sp_TN, lit(8)});
    entry(base, "r3", ld);
    LRA_LR *old = forced(p, ld, st);
    int32_t before = Current_TN;
    std::string text = traced([&] {
        LRA_Block.trace = 0x4;
        walk();
    });
    EXPECT_NE(text.find("TN" + std::to_string(p->TN_number) + ": register -1 (invalid) selected (will force reg \"r3\")\n"),
              std::string::npos)
        << text;
    TN *t2 = ld->CGINS_ins->INS_TN;
    ASSERT_NE(t2, p);
    EXPECT_GE(t2->TN_number, before);
    EXPECT_FALSE(t2->TN_flags & TN_PARM);
    // T := T2 right after the load, and the store still reads T.
    CGINS *copy = ld->CGINS_next;
    ASSERT_NE(copy, st);
    EXPECT_EQ(copy->CGINS_ins->INS_TN, p);
    EXPECT_EQ(copy->CGINS_ins->INS_opnd[0], t2);
    EXPECT_EQ(copy->CGINS_next, st);
    EXPECT_EQ(st->CGINS_ins->INS_opnd[0], p);
    // The old range now belongs to T2 and ends at the copy, unforced, in a register other than
    // the address's; the new range of T keeps r3 and everything else.
    EXPECT_EQ(old->tn, t2);
    EXPECT_EQ(old->last_use, copy);
    EXPECT_FALSE(old->flags & (LLR_FORCED | LLR_PARM_DEF | LLR_REG_FIXED));
    EXPECT_EQ(old->reg, Row("r4"));
    LRA_LR *now = LRA_TN_Chain(p);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->def, copy);
    EXPECT_EQ(now->last_use, st);
    EXPECT_EQ(now->reg, Row("r3"));
    EXPECT_TRUE(now->flags & LLR_FORCED);
    EXPECT_EQ(LRA_Block.forced.size(), 2u);
    EXPECT_EQ(LRA_Block.forced.back(), now);
    // Cycles follow list order again.
    EXPECT_EQ(ld->CGINS_seq + 1, copy->CGINS_seq);
    EXPECT_EQ(copy->CGINS_seq + 1, st->CGINS_seq);
}

TEST_F(LraSelect, BusyForcedRegisterHeldByALiveValueIsLeftToSpilling) {
    TN *x = tn(), *p = fixed("r3");
    CGINS *d = put(MOP_addi, p, {lit(1), lit(0)});
    CGINS *st = put(MOP_st, nullptr, {p, x, lit(8)});
    entry(x, "r3", st);
    LRA_LR *lp = forced(p, d, st);
    walk();
    EXPECT_EQ(d->CGINS_ins->INS_TN, p);  // no renaming: spilling frees r3 for it
    EXPECT_EQ(lp->reg, Row("r3"));
    EXPECT_TRUE(lp->flags & LLR_HAS_REG);
}

// ---------------------------------------------------------------------------------------------
// Calls.

TEST_F(LraSelect, UnderIRAAMomentaryCallResultWhoseRegisterIsBusyIsDropped) {
    TN *x = tn(), *res = fixed("r3");
    CGINS *call = put(MOP_addi, res, {lit(0), lit(0)}, CGF_CALL);
    entry(x, "r3", nullptr, true, 0);
    LRA_LR *lr = range(res, call, nullptr, LLR_COMPLETE | LLR_MOMENTARY | LLR_REG_FIXED);
    lr->reg = Row("r3");
    LRA_Reserve_Register(LRA_TN_Chain(x), Row("r3"), nullptr, x->TN_number);
    IRA_On = 1;
    std::string text = traced([&] {
        LRA_Block.trace = 0x4;
        alloc_call_result_reg(res, call);
    });
    EXPECT_NE(text.find("<lra> IRA: call result for TN" + std::to_string(res->TN_number) + " not used\n"), std::string::npos)
        << text;
    EXPECT_EQ(LRA_TN_Chain(res), nullptr);
    EXPECT_EQ(LRA_TN_Bound(x), LRA_TN_Chain(x));  // x keeps r3
    EXPECT_TRUE(busy("r3"));
}

TEST_F(LraSelect, CallReservesTheRegisterItsValueArrivesIn) {
    // The call instruction itself names no result; its value comes back in a register TN whose
    // range opens at the call. A value defined after the call while that result is still
    // unread must keep off its register.
    TN *v = fixed("r3"), *a = tn();
    CGINS *call = put(MOP_bl, nullptr, {}, CGF_CALL);
    INS *value = Gen_INS(0);
    value->INS_opcode = OP_CALL;
    value->INS_TN = v;
    INSCH cell{};
    cell.INSCH_ins = value;
    call->CGINS_insch = &cell;
    TN *results[2];
    ASSERT_EQ(LRA_Call_Result_TNs(call, results), 1);
    TN *res = results[0];
    ASSERT_EQ(res->TN_reg, Row("r3"));
    CGINS *d = put(MOP_addi, a, {lit(1), lit(0)});
    CGINS *st = put(MOP_st, nullptr, {a, res, lit(0)});
    LRA_LR *rr = range(res, call, st, LLR_COMPLETE | LLR_REG_FIXED | LLR_FORCED | LLR_PARM_DEF);
    rr->reg = Row("r3");
    LRA_LR *ra = local(a, d, st);
    walk();
    EXPECT_EQ(rr->reg, Row("r3"));
    EXPECT_TRUE(rr->flags & LLR_HAS_REG);
    EXPECT_EQ(ra->reg, Row("r4"));
}

TEST_F(LraSelect, WithoutIRAAMomentaryCallResultTakesAndFreesItsRegister) {
    TN *res = fixed("r3");
    CGINS *call = put(MOP_addi, res, {lit(0), lit(0)}, CGF_CALL);
    LRA_LR *lr = range(res, call, nullptr, LLR_COMPLETE | LLR_MOMENTARY | LLR_REG_FIXED);
    lr->reg = Row("r3");
    alloc_call_result_reg(res, call);
    EXPECT_EQ(LRA_TN_Chain(res), lr);
    EXPECT_TRUE(lr->flags & LLR_HAS_REG);
    EXPECT_EQ(lr->reg, Row("r3"));
    EXPECT_FALSE(busy("r3"));
}

}  // namespace
