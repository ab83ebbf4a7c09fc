// Choosing what to spill over hand-built blocks: spill classes worked out by hand, the victim of
// class 0 taken without looking further, the first of equal classes, the class cap of long
// blocks, the retry without the parameter-register exclusion, the register whose holders are
// needed again last, and the internal stops of the forced choice.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "core/md/md_unit_setup.h"
#include "regalloc/shared/gra.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::Ins;
using lratest::LraBlock;
using lratest::Row;

struct LraSpillSelect : LraBlock {
    int32_t ira = IRA_On;
    void SetUp() override {
        LraBlock::SetUp();
        LRA_Sets_Init();
        BV_Not(&LRA_Sets.busy, &Allocatable_Regs);
        BV_Clear_All(&LRA_Sets.temp_reserved);
        IRA_On = 0;
    }
    void TearDown() override {
        IRA_On = ira;
        LraBlock::TearDown();
    }

    // A block of n instructions: the start and stop markers around fillers, with the given
    // instructions at their cycles.
    std::vector<CGINS *> make_block(int32_t n, const std::map<int32_t, Ins> &at) {
        std::vector<CGINS *> c;
        c.push_back(start());
        for (int32_t k = 1; k + 1 < n; k++) {
            auto it = at.find(k);
            c.push_back(it != at.end() ? put(it->second) : put(MOP_addi, tn(), {lit(k), lit(0)}));
        }
        c.push_back(stop());
        return c;
    }
    // A range holding the named register.
    LRA_LR *holder(TN *t, CGINS *def, CGINS *last_use, const char *reg, uint16_t flags = LLR_COMPLETE, uint16_t uses = 1) {
        LRA_LR *lr = range(t, def, last_use, flags, uses);
        LRA_Reserve_Register(lr, Row(reg), def, t->TN_number);
        return lr;
    }
};

// Every term of the class: each row's value is worked out from the steps by hand. The main
// current range is defined at 3 and last used at 12 in a block whose exit cycle is 20.
TEST_F(LraSpillSelect, SpillClassesWorkedOutByHand) {
    TN *a = tn(), *g = tn(), *b = tn(), *c = tn(), *c2 = tn(), *r = tn(), *r2 = tn(), *stored = tn(), *v = tn();
    stored->TN_flags |= TN_STORE;
    auto k = make_block(20, {
                                {1, {MOP_l, a, {Sp_TN, lit(8)}}},          // a loaded from the frame
                                {2, {MOP_l, g, {b, lit(0)}}},              // g loaded through b
                                {3, {MOP_addi, c, {lit(1), lit(0)}}},      // the current range
                                {5, {MOP_or, tn(), {g, lit(0)}}},          // g used inside it
                                {6, {MOP_addi, r, {lit(2), lit(0)}}},      // easy to recompute
                                {7, {MOP_addi, r2, {lit(3), lit(0)}}},     // forced
                                {9, {MOP_or, stored, {r, lit(0)}}},        // r's use, result to be stored
                                {10, {MOP_or, tn(), {r2, lit(0)}}},
                                {12, {MOP_or, tn(), {c, lit(0)}}},
                                {14, {MOP_or, tn(), {g, lit(0)}}},
                                {15, {MOP_addi, c2, {lit(4), lit(0)}}},    // a current range near the exit
                                {16, {MOP_or, tn(), {a, lit(0)}}},
                                {17, {MOP_or, tn(), {c2, lit(0)}}},
                            });
    ASSERT_EQ(LRA_Block.exit_cycle, 20u);
    LRA_LR *cur = range(c, k[3], k[12], LLR_COMPLETE);
    LRA_LR *late = range(c2, k[15], k[17], LLR_COMPLETE);
    LRA_LR *la = range(a, k[1], k[16], LLR_COMPLETE);
    LRA_LR *lg = range(g, k[2], k[14], LLR_COMPLETE, 2);
    LRA_LR *lv = range(v, nullptr, nullptr, LLR_COMPLETE | LLR_LIVE_IN | LLR_LIVE_OUT);
    LRA_LR *lr = range(r, k[6], k[9], LLR_COMPLETE | LLR_RECOMPUTE);
    LRA_LR *lr2 = range(r2, k[7], k[10], LLR_COMPLETE | LLR_FORCED);
    lr2->reg = Row("r20");
    LRA_LR *early = range(tn(), k[1], k[4], LLR_COMPLETE);
    // r20 is kept for a live-out value that starts inside the current range.
    BV_Set_All(&LRA_Sets.liveout_excl);
    BV_Clear_Bit(&LRA_Sets.liveout_excl, Row("r20"));
    LRA_Sets.liveout_excl_on = 1;

    struct Case {
        const char *what;
        LRA_LR *p, *cur;
        int16_t cls;
    } const rows[] = {
        // not needed after F: never
        {"ends at F", early, cur, LLR_NO_SPILL},
        // loaded local, next use 16 after the range: 16 (not recomputable) + 20 - 16
        {"loaded local used after", la, cur, 20},
        // loaded through a register, used at 5 inside: 16 + 16 + 8 + (20 - 5) + 4
        {"loaded used inside", lg, cur, 59},
        // live in and out, no uses: 24 + 16
        {"live through far from exit", lv, cur, 40},
        // the same against a range starting 15 (exit 20 < 15 + 8): 31767 more
        {"live through near exit", lv, late, 31767 + 40},
        // recomputable, one use into a stored value: 24 + 8 - 4 + (20 - 9)
        {"use stored", lr, cur, 39},
        // forced, reg kept for a live-out value: 24 + 16 + 16 + 8 + (20 - 10)
        {"forced conflicting live out", lr2, cur, 74},
    };
    for (const Case &row : rows) {
        LRA_Block.trace = 0x8;
        int16_t got = 0;
        std::string text = traced([&] { got = lr_spill_class(row.p, row.cur, row.cur->def->CGINS_next); });
        EXPECT_EQ(got, row.cls) << row.what;
        if (row.p == lr2) EXPECT_NE(text.find("increase sp_class (64) because conf-live-out"), std::string::npos) << text;
    }
}

// A class is held below 0x7fff: in a block longer than 32,767 cycles the distance to the exit
// would otherwise wrap the class negative and make the costliest holder the cheapest.
TEST_F(LraSpillSelect, LongBlockClassIsCappedBelowNever) {
    TN *c = tn(), *p = tn(), *q = tn();
    auto k = make_block(20, {
                                {2, {MOP_addi, p, {lit(1), lit(0)}}},
                                {3, {MOP_addi, c, {lit(2), lit(0)}}},
                                {4, {MOP_or, tn(), {p, lit(0)}}},
                                {5, {MOP_addi, q, {lit(3), lit(0)}}},
                                {10, {MOP_or, tn(), {c, lit(0)}}},
                                {17, {MOP_or, tn(), {q, lit(0)}}},
                                {18, {MOP_or, tn(), {p, lit(0)}}},
                            });
    LRA_LR *cur = range(c, k[3], k[10], LLR_COMPLETE);
    // p is used right after the current range's start and again near the exit.
    LRA_LR *lp = holder(p, k[2], k[18], "r5", LLR_COMPLETE, 2);
    // q is next used near the exit: cheap, 24 + 16 + 3.
    LRA_LR *lq = holder(q, k[5], k[17], "r6");
    // The block's tail 40,000 cycles on (the ranges read cycle words, not list positions).
    k[17]->CGINS_seq = 39998;
    k[18]->CGINS_seq = 39999;
    k[19]->CGINS_seq = 40000;
    LRA_Block.last_cycle = 40000;
    LRA_Block.exit_cycle = 40001;
    EXPECT_EQ(lr_spill_class(lp, cur, k[4]), int16_t(0x7ffe));
    EXPECT_EQ(lr_spill_class(lq, cur, k[4]), 43);
    EXPECT_EQ(select_spill_lr(cur), lq);
    EXPECT_EQ(lp->spill_class, int16_t(0x7ffe));
    EXPECT_TRUE(lp->flags & LLR_CLASS_VALID);
}

// The victim: class 0 ends the search (the ranges after it in the block's list, older ones,
// get no class), of equal classes the one met first (the newest) is taken, a range read by the
// current range's first use is never a victim, and a register kept for a parameter is taken
// back when nothing else can be spilled.
TEST_F(LraSpillSelect, VictimByClassInBlockListOrder) {
    TN *c = tn(), *z = tn(), *x = tn(), *y = tn(), *w = tn();
    auto k = make_block(20, {
                                {1, {MOP_l, z, {Sp_TN, lit(16)}}},
                                {2, {MOP_addi, x, {lit(1), lit(0)}}},
                                {3, {MOP_addi, y, {lit(2), lit(0)}}},
                                {4, {MOP_addi, w, {lit(3), lit(0)}}},
                                {5, {MOP_addi, c, {lit(4), lit(0)}}},
                                {6, {MOP_or, tn(), {c, w}}},  // the current range's first use
                                {14, {MOP_or, tn(), {x, lit(0)}}},
                                {15, {MOP_or, tn(), {y, lit(0)}}},
                                {16, {MOP_or, tn(), {w, lit(0)}}},
                            });
    LRA_LR *cur = range(c, k[5], k[6], LLR_COMPLETE);

    {  // equal classes: y (newer) before x
        LRA_LR *lx = holder(x, k[2], k[14], "r5");
        LRA_LR *ly = holder(y, k[3], k[14], "r6");
        ly->last_use = k[15];
        ly->end = &k[15]->CGINS_seq;
        lx->last_use = k[15];
        lx->end = &k[15]->CGINS_seq;
        LRA_LR *lw = holder(w, k[4], k[16], "r7");
        LRA_Block.trace = 0x8;
        LRA_LR *victim = nullptr;
        std::string text = traced([&] { victim = select_spill_lr(cur); });
        EXPECT_EQ(victim, ly);
        EXPECT_EQ(lx->spill_class, ly->spill_class);
        EXPECT_EQ(lw->spill_class, LLR_NO_SPILL);  // read by the first use
        EXPECT_NE(text.find("<lra special> skip first use conflict (TN" + std::to_string(c->TN_number) + " and TN" +
                            std::to_string(w->TN_number) + ")"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("selected LR for TN" + std::to_string(y->TN_number) + " as sp_lr:"), std::string::npos);
        EXPECT_NE(text.find("SPC:"), std::string::npos);
    }
    {  // a class-0 holder, newer than the others: nothing older is looked at
        LRA_Block.trace = 0;
        LRA_LR *lz = holder(z, k[1], nullptr, "r8", LLR_COMPLETE | LLR_LIVE_OUT | LLR_RECOMPUTE, 0);
        for (LRA_LR *o = LRA_Block.lrs; o; o = o->next) o->flags &= uint16_t(~LLR_CLASS_VALID);
        LRA_LR *victim = select_spill_lr(cur);
        EXPECT_EQ(victim, lz);
        EXPECT_EQ(lz->spill_class, 0);
        for (LRA_LR *o = lz->next; o; o = o->next) EXPECT_FALSE(o->flags & LLR_CLASS_VALID) << o->tn->TN_number;
    }
}

TEST_F(LraSpillSelect, ParameterRegisterIsTakenBackWhenNothingElseCanBeSpilled) {
    TN *c = tn(), *x = tn(), *p = fixed("r5");
    auto k = make_block(12, {
                                {1, {MOP_addi, x, {lit(1), lit(0)}}},
                                {2, {MOP_addi, c, {lit(2), lit(0)}}},
                                {4, {MOP_addi, p, {lit(3), lit(0)}}},
                                {6, {MOP_or, tn(), {p, c}}},
                                {9, {MOP_or, tn(), {x, lit(0)}}},
                            });
    // Every other register of the class is busy without a range to spill.
    LRA_LR *cur = range(c, k[2], k[6], LLR_COMPLETE);
    LRA_LR *lx = holder(x, k[1], k[9], "r5");
    LRA_LR *lp = range(p, k[4], k[6], LLR_COMPLETE | LLR_FORCED | LLR_PARM_DEF | LLR_REG_FIXED);
    lp->reg = Row("r5");
    LRA_Block.forced.push_back(lp);
    EXPECT_EQ(select_spill_lr(cur), lx);
}

// The register freed by force is the one whose holders are needed again last; a holder that
// must not be spilled rules its register out.
TEST_F(LraSpillSelect, ForcedChoiceTakesTheRegisterWhoseNextUseIsFarthest) {
    TN *c = tn(), *a = tn(), *b = tn(), *d = tn(), *e = tn();
    auto k = make_block(20, {
                                {1, {MOP_addi, a, {lit(1), lit(0)}}},
                                {2, {MOP_addi, b, {lit(2), lit(0)}}},
                                {3, {MOP_addi, d, {lit(3), lit(0)}}},
                                {4, {MOP_addi, e, {lit(4), lit(0)}}},
                                {5, {MOP_addi, c, {lit(5), lit(0)}}},
                                {8, {MOP_or, tn(), {a, lit(0)}}},
                                {10, {MOP_or, tn(), {d, lit(0)}}},
                                {14, {MOP_or, tn(), {b, lit(0)}}},
                                {17, {MOP_or, tn(), {c, e}}},
                            });
    LRA_LR *cur = range(c, k[5], k[17], LLR_COMPLETE);
    holder(a, k[1], k[8], "r4");
    holder(b, k[2], k[14], "r5");
    holder(d, k[3], k[10], "r6");
    LRA_LR *le = holder(e, k[4], k[17], "r7");
    le->flags |= LLR_CLASS_VALID;
    le->spill_class = LLR_NO_SPILL;  // its next use (17) is farthest, yet it stays
    REGSET cands;
    REGSET_Init(&cands);
    for (const char *r : {"r4", "r5", "r6", "r7"}) BV_Set_Bit(&cands, Row(r));
    LRA_Block.trace = 0x80;
    int32_t got = 0;
    std::string text = traced([&] { got = choose_reg_for_lr(cur, &cands); });
    EXPECT_EQ(got, Row("r5")) << text;
    EXPECT_NE(text.find("<lra special> specially chose register " + std::to_string(Row("r5")) + " => "), std::string::npos);
    BV_Free_Words(&cands);
}

// An unaligned load writes part of its result before it reads the rest through its address:
// the address register, free once the load has read it, is never the one chosen for it.
TEST_F(LraSpillSelect, ForcedChoiceForAnUnalignedLoadKeepsOffItsAddress) {
    TN *c = tn(), *a = tn(), *b = tn();
    auto k = make_block(14, {
                                {1, {MOP_addi, a, {lit(1), lit(0)}}},
                                {2, {MOP_addi, b, {lit(2), lit(0)}}},
                                {3, {MOP_l, c, {a, lit(0)}, CGF_UNALIGNED}},
                                {8, {MOP_or, tn(), {b, lit(0)}}},
                                {10, {MOP_or, tn(), {c, lit(0)}}},
                            });
    LRA_LR *cur = range(c, k[3], k[10], LLR_COMPLETE);
    holder(a, k[1], k[3], "r5");  // dies at the load: nothing holds r5 over the load's value
    holder(b, k[2], k[8], "r6");
    REGSET cands;
    REGSET_Init(&cands);
    BV_Set_Bit(&cands, Row("r5"));
    BV_Set_Bit(&cands, Row("r6"));
    LRA_Block.trace = 0x80;
    int32_t got = 0;
    std::string text = traced([&] { got = choose_reg_for_lr(cur, &cands); });
    EXPECT_EQ(got, Row("r6")) << text;
    EXPECT_NE(text.find("<lra special> careful re. smash addr reg in unaligned load"), std::string::npos);
    BV_Free_Words(&cands);
}

// The internal stops of the forced choice name module lra; a register held by no range is
// simply freed.
TEST_F(LraSpillSelect, ForcedChoiceStopsWithoutARegister) {
    TN *c = tn();
    auto k = make_block(6, {{2, {MOP_addi, c, {lit(1), lit(0)}}}, {3, {MOP_or, tn(), {c, lit(0)}}}});
    LRA_LR *cur = range(c, k[2], k[3], LLR_COMPLETE);
    REGSET none;
    REGSET_Init(&none);
    struct Case {
        const char *what, *text;
        std::function<void()> run;
    } const rows[] = {
        {"no candidate", "choose_reg_for_lr: unable to find a register (BB:", [&] { choose_reg_for_lr(cur, &none); }},
        {"no register", "internal compiler error: no register selected", [&] { make_reg_available(cur, 0); }},
        {"negative register", "internal compiler error: no register selected", [&] { make_reg_available(cur, -1); }},
    };
    for (const Case &row : rows) {
        mdtest::ShowInternalText module_named;
        mdtest::StopResult stop = mdtest::run_stopping(row.run);
        EXPECT_NE(stop.status, -1) << row.what;
        EXPECT_NE(stop.err.find(row.text), std::string::npos) << row.what << ": " << stop.err;
        EXPECT_NE(stop.err.find("lra"), std::string::npos) << row.what << ": " << stop.err;
    }
    BV_Free_Words(&none);

    // r9 busy with no range holding it: freed for the current range.
    int32_t r9 = Row("r9");
    LRA_Reserve_Register(nullptr, r9, nullptr, 0);
    ASSERT_TRUE(BV_Bit(&LRA_Sets.busy, r9));
    LRA_Block.trace = 0x80;
    std::string text = traced([&] { make_reg_available(cur, r9); });
    EXPECT_FALSE(BV_Bit(&LRA_Sets.busy, r9));
    EXPECT_NE(text.find("make_reg_available: needed reg normally not used by LRA"), std::string::npos) << text;
}

}  // namespace
