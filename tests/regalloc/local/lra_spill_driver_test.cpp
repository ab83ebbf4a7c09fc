// Where spill code goes, over hand-built blocks: the live-out restore points before a block's
// final branches (moved back to the condition setter a branch reads), the restore point of a
// victim for the current range, and the spill point after the victim's last use before it.
#include <gtest/gtest.h>

#include <string>

#include "core/md/md_unit_setup.h"
#include "regalloc/shared/gra.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::Ins;
using lratest::LraBlock;
using lratest::Row;

struct LraSpillDriver : LraBlock {
    void SetUp() override {
        LraBlock::SetUp();
        LRA_Sets_Init();
        BV_Not(&LRA_Sets.busy, &Allocatable_Regs);
        BV_Clear_All(&LRA_Sets.temp_reserved);
    }
    TN *cr() { return Gen_TN(4, 0); }
};

// The plain point is the earliest branch after the last call, label or trap; the lock-aware one
// goes back from a branch reading a condition to the instruction that set it.
TEST_F(LraSpillDriver, LiveOutRestorePointsBeforeTheFinalBranches) {
    struct Case {
        const char *what;
        std::vector<Ins> body;  // between the start and stop markers
        int32_t plain, lock;    // positions in the block (0 is the start marker)
        int32_t search;         // the lock search flag afterwards
    };
    TN *a = tn(), *c0 = cr();
    TN *fixed_cr = fixed("c0");
    const Case rows[] = {
        {"goto", {{MOP_addi, a, {lit(1), lit(0)}}, {MOP_b, nullptr, {lit(0)}}}, 2, 2, 1},
        {"compare and branch",
         {{MOP_cmp, c0, {a, lit(0)}}, {MOP_addi, tn(), {lit(1), lit(0)}}, {MOP_bc, nullptr, {c0, lit(12), lit(2), lit(0)}}},
         3, 1, 1},
        {"conditional branch, setter in another block",
         {{MOP_addi, tn(), {lit(1), lit(0)}}, {MOP_bc, nullptr, {c0, lit(12), lit(2), lit(0)}}}, 2, 2, 0},
        {"two branches: the first",
         {{MOP_cmp, c0, {a, lit(0)}}, {MOP_bc, nullptr, {c0, lit(12), lit(2), lit(0)}}, {MOP_b, nullptr, {lit(0)}}}, 2, 1, 1},
        {"label between setter and branch",
         {{MOP_cmp, c0, {a, lit(0)}}, {MOP_label, nullptr, {lit(7)}}, {MOP_bc, nullptr, {c0, lit(12), lit(2), lit(0)}}},
         3, 1, 1},
        {"branch on a dedicated register",
         {{MOP_cmp, fixed_cr, {a, lit(0)}}, {MOP_bc, nullptr, {fixed_cr, lit(12), lit(2), lit(0)}}}, 2, 2, 1},
        {"no branch after the call: the last instruction",
         {{MOP_b, nullptr, {lit(0)}}, {MOP_bl, nullptr, {lit(0)}, CGF_CALL}, {MOP_addi, tn(), {lit(1), lit(0)}}}, 4, 4, 1},
    };
    for (const Case &row : rows) {
        bb = fg::Make_BB();
        LRA_Block.bb = bb;
        start();
        block(row.body);
        stop();
        std::vector<CGINS *> k = list();
        LRA_Block.trace = 0x8;
        std::string text = traced([] { Liveout_Restore_Point(); });
        EXPECT_EQ(LRA_Block.liveout_restore, k.at(size_t(row.plain))) << row.what;
        EXPECT_EQ(LRA_Block.liveout_restore_lock, k.at(size_t(row.lock))) << row.what;
        EXPECT_EQ(LRA_Block.lock_search, row.search) << row.what;
        EXPECT_NE(text.find("Liveout_Restore_Point:\n"), std::string::npos) << row.what;
        EXPECT_NE(text.find("Lock_Liveout_Restore_Point:\n"), std::string::npos) << row.what;
    }
}

// One block for the spill and restore points:
//   0 start  1 s :=  2 t1 :=  3 .. s  4 t2 :=  5 cr5 := cmp s  6 c :=  7 .. c  8 .. s
//   9 cr9 := cmp c  10 bc cr9  11 stop
struct LraSpillPoints : LraSpillDriver {
    TN *s = nullptr, *t1 = nullptr, *t2 = nullptr, *c = nullptr, *cr5 = nullptr, *cr9 = nullptr;
    std::vector<CGINS *> k;
    void SetUp() override {
        LraSpillDriver::SetUp();
        s = tn();
        t1 = tn();
        t2 = tn();
        c = tn();
        cr5 = cr();
        cr9 = cr();
        start();
        block({
            {MOP_addi, s, {lit(1), lit(0)}},
            {MOP_addi, t1, {lit(2), lit(0)}},
            {MOP_or, tn(), {s, lit(0)}},
            {MOP_addi, t2, {lit(3), lit(0)}},
            {MOP_cmp, cr5, {s, lit(0)}},
            {MOP_addi, c, {lit(4), lit(0)}},
            {MOP_or, tn(), {c, lit(0)}},
            {MOP_or, tn(), {s, lit(0)}},
            {MOP_cmp, cr9, {c, lit(0)}},
            {MOP_bc, nullptr, {cr9, lit(12), lit(2), lit(0)}},
        });
        stop();
        k = list();
        Liveout_Restore_Point();
    }
};

TEST_F(LraSpillPoints, RestorePointOfTheVictim) {
    ASSERT_EQ(LRA_Block.liveout_restore, k[10]);
    ASSERT_EQ(LRA_Block.liveout_restore_lock, k[9]);
    LRA_LR *cur = range(c, k[6], k[9], LLR_COMPLETE, 2);
    LRA_LR *momentary = range(t2, k[4], nullptr, LLR_COMPLETE | LLR_MOMENTARY);
    struct Case {
        const char *what;
        LRA_LR *s, *cur;
        CGINS *restore;
    } const rows[] = {
        {"next use after the current definition", range(s, k[1], k[8], LLR_COMPLETE, 3), cur, k[8]},
        {"live out, last use before: the plain point", range(s, k[1], k[5], LLR_COMPLETE | LLR_LIVE_OUT, 2), cur, k[10]},
        // Recomputing a compare between the setter and the branch would change the condition.
        {"live out, recomputed by a lock setter: before the setter",
         range(cr5, k[5], nullptr, LLR_COMPLETE | LLR_LIVE_OUT | LLR_RECOMPUTE), cur, k[9]},
        {"live in and out, recomputed: before the setter",
         range(t1, nullptr, k[2], LLR_COMPLETE | LLR_LIVE_IN | LLR_LIVE_OUT | LLR_RECOMPUTE), cur, k[9]},
        {"live out, used after the current range starts", range(s, k[1], k[8], LLR_COMPLETE | LLR_LIVE_OUT, 3), cur, k[8]},
        {"momentary current range, no later use: the plain point", range(t1, k[2], k[3], LLR_COMPLETE), momentary, k[10]},
        {"no later use: the block end", range(t1, k[2], k[3], LLR_COMPLETE), cur, nullptr},
    };
    for (const Case &row : rows) EXPECT_EQ(find_liveout_restore_point(row.s, row.cur), row.restore) << row.what;
}

TEST_F(LraSpillPoints, SpillPointAfterTheLastUseBeforeTheCurrentRange) {
    LRA_LR *cur = range(c, k[6], k[9], LLR_COMPLETE, 2);
    LRA_LR *cmp9 = range(cr9, k[9], k[10], LLR_COMPLETE);
    struct Case {
        const char *what;
        LRA_LR *s, *cur;
        CGINS *point;
    } const rows[] = {
        {"last use before the current definition", range(s, k[1], k[8], LLR_COMPLETE, 3), cur, k[5]},
        {"no use before: two steps past the definition", range(t1, k[2], nullptr, LLR_COMPLETE | LLR_LIVE_OUT), cur, k[4]},
        {"a lock setter stops the steps", range(t2, k[4], nullptr, LLR_COMPLETE | LLR_LIVE_OUT), cmp9, k[4]},
        {"live in, no use before: the block start", range(t1, nullptr, k[8], LLR_COMPLETE | LLR_LIVE_IN), cur, k[0]},
    };
    for (const Case &row : rows) EXPECT_EQ(Spill_Point(row.s, row.cur), row.point) << row.what;
}

// A victim whose register is no longer busy needs nothing.
TEST_F(LraSpillPoints, VictimWithoutABusyRegisterIsLeftAlone) {
    LRA_LR *cur = range(c, k[6], k[9], LLR_COMPLETE, 2);
    LRA_LR *victim = range(s, k[1], k[8], LLR_COMPLETE, 3);
    victim->reg = Row("r5");
    victim->flags |= LLR_HAS_REG;
    size_t before = list().size();
    LRA_spill_driver(cur, victim);
    EXPECT_EQ(list().size(), before);
    EXPECT_EQ(victim->last_use, k[8]);
}

}  // namespace
