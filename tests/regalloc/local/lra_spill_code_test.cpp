// Spill code of the local allocator: what goes after the spill point and before the restore
// point for a plain value, a value memory already holds and a value easy to recompute; the
// stop for a restore point at or before the current range's start; the register spill's
// refusals that need no instruction.
#include <gtest/gtest.h>

#include <string>

#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/tree_node.h"
#include "codegen/expand/expand_map.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/regset.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::LraBlock;
using lratest::Row;

struct LraSpillCode : LraBlock {};

const OPDT *row(const CGINS *c) { return Opdt_Row(c->CGINS_ins->INS_opcode); }

TEST_F(LraSpillCode, StoreAndRestoreByTheValuesKind) {
    struct Case {
        const char *name;
        uint16_t flags;
        bool store;
        const char *trace;
    } const cases[] = {
        {"plain", 0, true, "<lra> insert LOAD of tn"},
        {"memory image", LLR_MEM_IMAGE, false, "<lra> insert LOAD of tn"},
        {"easy to recompute", LLR_RECOMPUTE, false, "<lra> insert re-compute for tn"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lratest::Forget_LRA_State();
        LRA_Block.bb = bb;
        int32_t current = Current_TN;
        Current_TN = 4096;
        lra_grow_tn_tables();
        Current_TN = current;
        while (bb->BB_firstCG) Remove_CGINS(bb, bb->BB_firstCG, 1);
        TN *x = tn(), *y = tn();
        CGINS *d;
        if (c.flags & LLR_MEM_IMAGE) {
            // A variable kept in a register, loaded from its home: the home is the spill home.
            ND *var = u.home(BETYPE_I4, 8, nullptr, "v");
            x->TN_flags |= TN_RADICAL;
            x->TN_def = Make_INS(var, OP_LOAD, x, 4, 1, 0, 0);
            d = put(MOP_l, x, {Sp_TN, lit(8)});
            d->CGINS_ins->INS_AST = var;
        } else {
            d = put(MOP_addi, x, {Sp_TN, lit(16)});
        }
        CGINS *p = put(MOP_addi, tn(), {x, lit(1)});
        CGINS *cd = put(MOP_addi, y, {Sp_TN, lit(2)});
        put(MOP_addi, tn(), {y, lit(3)});
        CGINS *r = put(MOP_addi, tn(), {x, lit(4)});
        LRA_LR *s = range(x, d, r, c.flags, 2);
        LRA_LR *cur = range(y, cd, cd->CGINS_next);
        std::string out = traced([&] {
            LRA_Block.trace = 0x8;
            spill_lr_to_memory(s, cur, r, p);
        });
        EXPECT_NE(out.find(c.trace), std::string::npos) << out;
        EXPECT_EQ(out.find("insert STORE") != std::string::npos, c.store);
        CGINS *after_p = p->CGINS_next;
        if (c.store) {
            ASSERT_TRUE(row(after_p)->OPDT_props & OPP_STORE);
            EXPECT_EQ(after_p->CGINS_ins->INS_opnd[0], x);
            EXPECT_TRUE(after_p->CGINS_flags & CGF_SPILL);
            EXPECT_TRUE(after_p->CGINS_flags & LRA_CG_PROCESSED);
            EXPECT_EQ(s->last_use, after_p);
        } else {
            EXPECT_EQ(after_p, cd);
            EXPECT_EQ(s->last_use, p);
        }
        CGINS *restore = r->CGINS_prev;
        EXPECT_EQ(restore->CGINS_ins->INS_TN, x);
        EXPECT_TRUE(restore->CGINS_flags & CGF_SPILL);
        EXPECT_FALSE(restore->CGINS_flags & LRA_CG_PROCESSED);
        if (c.flags & LLR_RECOMPUTE)
            EXPECT_EQ(restore->CGINS_ins->INS_opcode, d->CGINS_ins->INS_opcode);
        else
            EXPECT_TRUE(row(restore)->OPDT_props & OPP_LOAD);
        LRA_LR *n = Find_LRA_LR_Of_Def(restore, x);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->last_use, r);
        EXPECT_EQ(LRA_Block.loads, (c.flags & LLR_RECOMPUTE) ? 0 : 1);
        EXPECT_EQ(LRA_Block.stores, c.store ? 1 : 0);
        // Cycles stay consecutive after the insertions.
        uint32_t k = 0;
        for (CGINS *i = bb->BB_firstCG; i; i = i->CGINS_next) EXPECT_EQ(i->CGINS_seq, k++);
    }
}

TEST_F(LraSpillCode, RestorePointAtOrBeforeTheCurrentStartStops) {
    TN *x = tn(), *y = tn();
    CGINS *d = put(MOP_addi, x, {Sp_TN, lit(16)});
    CGINS *r = put(MOP_addi, tn(), {x, lit(1)});
    CGINS *cd = put(MOP_addi, y, {Sp_TN, lit(2)});
    CGINS *u = put(MOP_addi, tn(), {y, x});
    LRA_LR *s = range(x, d, u, 0, 2);
    LRA_LR *cur = range(y, cd, u);
    // The stop names the module; under the diagnostic-dump switch it says why and shows the
    // ranges and the block first.
    for (CGINS *bad : {r, cd}) {
        mdtest::StopResult res = mdtest::run_stopping([&] { spill_lr_to_memory(s, cur, bad, d); });
        EXPECT_NE(res.status, -1);
        EXPECT_NE(res.err.find("lra.0"), std::string::npos) << res.err;
    }
    Set_Trace(TK_WORD4, 4);
    mdtest::StopResult res;
    std::string dump = traced([&] { res = mdtest::run_stopping([&] { spill_lr_to_memory(s, cur, r, d); }); });
    EXPECT_NE(res.status, -1);
    EXPECT_NE((res.err + dump).find("LRA spill: unable to find suitable restore point"), std::string::npos) << res.err;
    EXPECT_NE(dump.find("bad restore point:"), std::string::npos) << dump;
    EXPECT_NE(dump.find("at error condition during LRA"), std::string::npos);
    EXPECT_TRUE(list().size() == 4u);  // nothing was inserted
}

// Refusals decided before any copy is made: a victim living through a call, a register of
// another class.
TEST_F(LraSpillCode, RegisterSpillRefusals) {
    TN *x = tn(), *y = tn();
    CGINS *d = put(MOP_addi, x, {Sp_TN, lit(16)});
    CGINS *cd = put(MOP_addi, y, {Sp_TN, lit(2)});
    CGINS *u = put(MOP_addi, tn(), {y, x});
    LRA_LR *cur = range(y, cd, u);
    REGSET cands;
    REGSET_Init(&cands);
    struct Case {
        const char *name;
        uint16_t flags;
        const char *reg;
    } const cases[] = {
        {"lives through a call", LLR_THRU_CALL, "r6"},
        {"floating register for an integer", 0, "f1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LRA_LR *s = range(x, d, u, c.flags, 1);
        s->reg = Row("r5");
        BV_Set_Bit(&cands, Row(c.reg));
        size_t before = list().size();
        EXPECT_EQ(spill_lr_to_register(s, cur, Row(c.reg), u, &cands), 0);
        EXPECT_EQ(list().size(), before);
    }
    BV_Free_Words(&cands);
}

}  // namespace
