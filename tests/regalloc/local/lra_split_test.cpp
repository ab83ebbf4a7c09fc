// Splitting a local range: the second half takes over a live-out or dedicated-register value's
// fixed register, and a reload that directly follows the store it reloads, with one use left,
// goes together with the store while the first half keeps the value.
#include <gtest/gtest.h>

#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::LraBlock;
using lratest::Row;

struct LraSplit : LraBlock {};

TEST_F(LraSplit, SecondHalfTakesTheFixedRegister) {
    struct Case {
        const char *name;
        uint16_t flags;
        bool parm;
        bool live_out;
    } const cases[] = {
        {"live out", LLR_LIVE_OUT | LLR_FORCED, false, true},
        {"parameter register", LLR_PARM_DEF | LLR_FORCED | LLR_REG_FIXED, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lratest::Forget_LRA_State();
        LRA_Block.bb = bb;
        while (bb->BB_firstCG) Remove_CGINS(bb, bb->BB_firstCG, 1);
        TN *x = c.parm ? fixed("r3") : tn();
        TN *y = tn();
        CGINS *d = put(MOP_addi, x, {Sp_TN, lit(1)});
        CGINS *e = put(MOP_addi, y, {x, lit(2)});
        CGINS *b = put(MOP_addi, y, {y, lit(3)});
        CGINS *u2 = put(MOP_addi, y, {x, lit(4)});
        LRA_LR *s = range(x, d, u2, c.flags, 2);
        s->reg = Row("r3");
        LRA_LR *n = Split_LRA_LR(s, nullptr, e, b);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->def, b);
        EXPECT_EQ(n->last_use, u2);
        EXPECT_EQ(n->uses, 1);
        EXPECT_EQ(s->last_use, e);
        EXPECT_EQ(s->uses, 1);
        EXPECT_EQ(n->reg, Row("r3"));
        EXPECT_TRUE(n->flags & LLR_FORCED);
        EXPECT_TRUE(n->flags & LLR_REG_FIXED);
        EXPECT_EQ((n->flags & LLR_LIVE_OUT) != 0, c.live_out);
        EXPECT_EQ((n->flags & LLR_PARM_DEF) != 0, c.parm);
        EXPECT_FALSE(s->flags & LLR_LIVE_OUT);
        bool listed = false;
        for (LRA_LR *f : LRA_Block.forced) listed |= f == n;
        EXPECT_TRUE(listed);
        if (c.live_out) EXPECT_EQ(LR_End(n), int32_t(LRA_Block.exit_cycle));
    }
}

// The interfering definition reads the value: the first half lives until it.
TEST_F(LraSplit, FirstHalfExtendedToAReadingInterferingDefinition) {
    TN *x = tn(), *y = tn();
    CGINS *d = put(MOP_addi, x, {Sp_TN, lit(1)});
    CGINS *p = put(MOP_addi, tn(), {x, lit(2)});
    CGINS *cd = put(MOP_addi, y, {x, lit(3)});
    CGINS *b = put(MOP_addi, tn(), {y, lit(0)});
    CGINS *u = put(MOP_addi, tn(), {x, y});
    LRA_LR *s = range(x, d, u, 0, 3);
    LRA_LR *cur = range(y, cd, u);
    std::string out = traced([&] {
        LRA_Block.trace = 0x10;
        Split_LRA_LR(s, cur, p, b);
    });
    EXPECT_EQ(s->last_use, cd);
    EXPECT_EQ(s->uses, 2);
    EXPECT_NE(out.find("first 1/2-life extended to def of interf LR"), std::string::npos);
}

// The spill store lands right before the reload: both go, and the first half keeps the value
// up to its one remaining use.
TEST_F(LraSplit, ReloadRightAfterItsStoreDeletedWithTheStore) {
    TN *x = tn();
    CGINS *d = put(MOP_addi, x, {Sp_TN, lit(1)});
    CGINS *u = put(MOP_addi, tn(), {x, lit(2)});
    LRA_LR *s = range(x, d, u);
    std::string out = traced([&] {
        LRA_Block.trace = 0x8;
        spill_lr_to_memory(s, nullptr, u, d);
    });
    EXPECT_NE(out.find("has LR w/ only spill/restore -- delete"), std::string::npos) << out;
    EXPECT_EQ(list(), (std::vector<CGINS *>{d, u}));
    EXPECT_EQ(s->last_use, u);
    EXPECT_EQ(s->uses, 1);
    EXPECT_EQ(LRA_Block.loads, 0);
    EXPECT_EQ(LRA_Block.stores, 0);
    EXPECT_EQ(LRA_Block.split_removed, 1);
    int32_t ranges = 0;
    for (LRA_LR *lr = LRA_TN_Chain(x); lr; lr = lr->tn_next) ranges++;
    EXPECT_EQ(ranges, 1);
}

// A second half nobody uses goes with its definition.
TEST_F(LraSplit, UnusedSecondHalfLosesItsDefinition) {
    TN *x = tn();
    CGINS *d = put(MOP_addi, x, {Sp_TN, lit(1)});
    CGINS *u = put(MOP_addi, tn(), {x, lit(2)});
    CGINS *b = put(MOP_addi, x, {Sp_TN, lit(5)});
    put(MOP_addi, tn(), {Sp_TN, lit(6)});
    LRA_LR *s = range(x, d, u);
    EXPECT_EQ(Split_LRA_LR(s, nullptr, u, b), nullptr);
    EXPECT_EQ(LRA_Block.deleted, 1);
    EXPECT_EQ(list().size(), 3u);
    for (CGINS *c : list()) EXPECT_NE(c, b);
}

}  // namespace
