// Globals bound before colouring: a register variable that takes over the parameter register it
// is copied from at the entry, a dedicated TN in a register that calls change copied to a fresh
// global at the entry, the zero and link TNs, and a dedicated TN bound wherever it lives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ir/symtab.h"
#include "core/md/dedicated_regs.h"
#include "core/md/md_unit_setup.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_prebound.h"
#include "regalloc/shared/reg_usage.h"
#include "tests/regalloc/global/prebound_fixture.h"

namespace {

using Strings = std::vector<std::string>;
using prebound::Row;

// The register and its overlaps are out of the set, or all of them are in it.
void expect_reg_out(BV *set, int32_t reg, bool out, const std::string &what) {
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (Regs_Overlap(r, reg)) EXPECT_EQ(BV_Bit(set, r) == 0, out) << what << ": row " << r;
}

TEST(GraPrebound, AParameterCopiedIntoItsVariableAtTheEntryLendsItsRegister) {
    enum Variant {
        TAKEN, COPY_TN_NAMED, PARM_USED_AFTER, CALL_LATER, VAR_USED_AFTER, VAR_DEFINED_BEFORE, MEMORY_FORM, PARM_LIVE_OUT,
        REG_TAKEN_LATER,
    };
    struct Case {
        const char *what;
        Variant variant;
        bool takes;         // the variable gets the parameter's register
        bool copy_deleted;  // the copy goes and the parameter's entry binding becomes the variable's
    };
    const Case cases[] = {
        {"copied once, used in a later block", TAKEN, true, true},
        {"the variable's copy TN is the parameter itself", COPY_TN_NAMED, true, true},
        {"the parameter is read again after the copy", PARM_USED_AFTER, true, false},
        {"a later block calls (the parameter register does not survive it)", CALL_LATER, false, false},
        {"the variable is read after the copy at the entry", VAR_USED_AFTER, false, false},
        {"the variable is set before the copy at the entry", VAR_DEFINED_BEFORE, false, false},
        {"the variable lives in memory", MEMORY_FORM, false, false},
        {"the parameter leaves the entry in its register", PARM_LIVE_OUT, false, false},
        {"a later block keeps the register for its own values", REG_TAKEN_LATER, false, false},
    };
    for (const Case &c : cases) {
        prebound::Unit u(3);
        u.dedicated();
        int32_t r3 = Row("r3");
        TN *parm = u.reg_tn("p", "r3");
        TN *x = u.tn("x"), *y = u.tn("y"), *z = u.tn("z");
        x->TN_flags |= TN_RADICAL;
        ST var{};
        var.ST_name = const_cast<char *>("v");
        var.ST_moreflags = CLASS_VAR;
        var.ST_flags = uint32_t(c.variant == MEMORY_FORM ? FORM_MEM : FORM_REG) << 8;
        var.ST_type = Be_Type_Tbl[3];
        // As the debug-mode copies of parameters leave it: the variable's own TN is its copy TN and
        // its offset names the register formal.
        var.STV_copy_TN = c.variant == COPY_TN_NAMED ? parm : x;
        var.ST_ofst = c.variant == COPY_TN_NAMED ? ST_OFST_UNASSIGNED : parm->TN_number;
        if (c.variant == VAR_DEFINED_BEFORE) {
            fg::Copy_Lit(u[1], x, 5);
            fg::Add(u[1], z, x, fg::Lit(1));
        }
        INS *copy = fg::Ins(u[1], OP_COPY, x, {parm}, 1, Make_Id_Node(&var));
        if (c.variant == PARM_USED_AFTER) fg::Add(u[1], z, parm, fg::Lit(1));
        if (c.variant == VAR_USED_AFTER) fg::Add(u[1], z, x, fg::Lit(1));
        if (c.variant == CALL_LATER) fg::Call(u[2]);
        fg::Add(u[2], y, x, fg::Lit(1));
        Build_GRB(parm, r3, u[1], 1, c.variant == PARM_LIVE_OUT);
        u.detect();
        int32_t g = TN_Gtn(x);
        ASSERT_GE(g, 0) << c.what;
        if (c.variant == REG_TAKEN_LATER) BV_Clear_Bit(u.colors(2), r3);

        bind_prebound_global(g, x);

        EXPECT_EQ((x->TN_flags & TN_PARM) != 0, c.takes) << c.what;
        EXPECT_EQ(TN_Gtn(x), c.takes ? -1 : g) << c.what;
        bool copy_there = false;
        for (INSCH *cell = u[1]->BB_firstINSCH; cell; cell = cell->INSCH_next) copy_there |= cell->INSCH_ins == copy;
        EXPECT_EQ(copy_there, !c.copy_deleted) << c.what;
        GRB *entry_x = Find_GRB(x, u[1]), *entry_p = Find_GRB(parm, u[1]);
        if (!c.takes) {
            EXPECT_EQ(entry_x, nullptr) << c.what;
            EXPECT_EQ(Find_GRB(x, u[2]), nullptr) << c.what;
            expect_reg_out(u.colors(3), r3, false, c.what);
            continue;
        }
        EXPECT_EQ(x->TN_reg, r3) << c.what;
        ASSERT_NE(entry_x, nullptr) << c.what;
        EXPECT_EQ(entry_x->GRB_reg, r3) << c.what;
        // Taken over, the binding is the parameter's own cell: in on entry, and out now as well.
        EXPECT_EQ(entry_x->GRB_flags, c.copy_deleted ? GRB_LIVE_IN | GRB_LIVE_OUT : GRB_LIVE_OUT) << c.what;
        EXPECT_EQ(entry_p == nullptr, c.copy_deleted) << c.what;
        GRB *later = Find_GRB(x, u[2]);
        ASSERT_NE(later, nullptr) << c.what;
        EXPECT_EQ(later->GRB_reg, r3) << c.what;
        EXPECT_EQ(later->GRB_flags, GRB_LIVE_IN) << c.what;
        EXPECT_EQ(Find_GRB(x, u[3]), nullptr) << c.what;
        expect_reg_out(u.colors(1), r3, true, c.what);
        expect_reg_out(u.colors(2), r3, true, c.what);
        expect_reg_out(u.colors(3), r3, false, c.what);
    }
}

TEST(GraPrebound, AVolatileDedicatedTnLiveAcrossACountingCallMovesToAFreshGlobal) {
    struct Case {
        int32_t call_bb;
        bool redefined;  // the entry sets d again after its call
        Strings entry;   // the entry's instructions after the copy
    };
    const Case cases[] = {
        {1, false, {"copy n = d", "init", "call"}},
        {2, false, {"copy n = d"}},
        // The entry's own value leaves in the copy too, not only the one that arrived.
        {1, true, {"copy n = d", "init", "call", "add y = n, 1", "add n = a, 2"}},
    };
    for (const Case &c : cases) {
        int32_t call_bb = c.call_bb;
        std::string what = "call in block " + std::to_string(call_bb) + (c.redefined ? ", entry sets d" : "");
        prebound::Unit u(2);
        TN *d = u.reg_tn("d", "r3");
        u.dedicated();
        TN *y = u.tn("y"), *a = u.tn("a");
        fg::Call(u[call_bb]);
        if (c.redefined) {
            fg::Add(u[1], y, d, fg::Lit(1));
            fg::Ins(u[1], OP_IADD, d, {a, fg::Lit(2)}, 0);
        }
        fg::Add(u[2], y, d, fg::Lit(1));
        u.detect();
        int32_t g = TN_Gtn(d);
        ASSERT_GE(g, 0);
        ASSERT_TRUE(u.in(LIVEIN, 1, g) && u.in(LIVEOUT, 1, g) && u.in(LIVEIN, 2, g));
        Gra.sw.t4 = 1;

        std::string trace = prebound::Traced([&] { bind_prebound_global(g, d); });

        TN *n = Gtn_TN(g);
        ASSERT_NE(n, nullptr);
        ASSERT_NE(n, d);
        u.names[n] = "n";
        EXPECT_EQ(trace, "<gra> copying dedicated TN" + std::to_string(d->TN_number) + " (r3) to TN" +
                             std::to_string(n->TN_number) + " (call interference)\n")
            << what;
        EXPECT_EQ(TN_Gtn(d), -1);
        EXPECT_EQ(TN_Gtn(n), g);
        Strings entry = u.cells(1), later = u.cells(2);
        for (std::string &s : entry)
            if (s.rfind("init", 0) == 0 || s.rfind("call", 0) == 0) s = s.substr(0, 4);
        EXPECT_EQ(entry, c.entry) << what;
        EXPECT_EQ(later.back(), "add y = n, 1") << what;
        // The dedicated TN is bound only where it arrives, and only on entry.
        GRB *at_entry = Find_GRB(d, u[1]);
        ASSERT_NE(at_entry, nullptr);
        EXPECT_EQ(at_entry->GRB_reg, Row("r3"));
        EXPECT_EQ(at_entry->GRB_flags, GRB_LIVE_IN);
        EXPECT_EQ(Find_GRB(d, u[2]), nullptr);
        // The copy is defined at the entry: no longer live in or exposed-used there.
        EXPECT_FALSE(u.in(LIVEIN, 1, g));
        EXPECT_FALSE(u.in(EUSE, 1, g));
        EXPECT_TRUE(u.in(EDEF, 1, g));
        EXPECT_TRUE(u.in(LIVEIN, 2, g));
        expect_reg_out(u.colors(1), Row("r3"), true, what);
        expect_reg_out(u.colors(2), Row("r3"), false, what);
    }
}

TEST(GraPrebound, ZeroAndReturnAddressTnsAndAUnitWideDedicatedTn) {
    struct Saved {
        TN *rp = Rp_TN, *rp_actual = Rp_Actual_TN;
        int32_t pic = PIC_Flag, pic_ret = MD_Dedicated.rp_actual;
        ~Saved() {
            Rp_TN = rp;
            Rp_Actual_TN = rp_actual;
            PIC_Flag = pic;
            MD_Dedicated.rp_actual = pic_ret;
        }
    } saved;
    enum Which { ZERO, RP_ACTUAL, STACK };
    for (Which which : {ZERO, RP_ACTUAL, STACK}) {
        prebound::Unit u(3);
        TN *t = which == ZERO ? Zero_TN : which == STACK ? Sp_TN : (Rp_Actual_TN = u.reg_tn("rpa", "l8"));
        u.dedicated();
        TN *y = u.tn("y");
        fg::Add(u[2], y, t, fg::Lit(1));
        if (which == RP_ACTUAL) {
            PIC_Flag = 1;
            MD_Dedicated.rp_actual = Row("r12");
        }
        u.detect();
        int32_t g = TN_Gtn(t);
        ASSERT_GE(g, 0) << which;
        ASSERT_TRUE(u.in(LIVEIN, 2, g)) << which;

        bind_prebound_global(g, t);

        for (int32_t b = 1; b <= 3; b++) {
            GRB *grb = Find_GRB(t, u[b]);
            switch (which) {
            case ZERO:
                EXPECT_FALSE(u.in(LIVEIN, b, g) || u.in(LIVEOUT, b, g)) << "zero, block " << b;
                EXPECT_EQ(grb, nullptr) << "zero, block " << b;
                break;
            case RP_ACTUAL:
                // Only the entry keeps it, in the PIC return register, on entry.
                EXPECT_EQ(u.in(LIVEIN, b, g), b == 1) << "rp actual, block " << b;
                EXPECT_FALSE(u.in(LIVEOUT, b, g)) << "rp actual, block " << b;
                ASSERT_EQ(grb != nullptr, b == 1) << "rp actual, block " << b;
                if (grb) {
                    EXPECT_EQ(grb->GRB_reg, Row("r12"));
                    EXPECT_EQ(grb->GRB_flags, GRB_LIVE_IN);
                }
                break;
            case STACK:
                // The frame-base TN lives everywhere, in its own register.
                ASSERT_NE(grb, nullptr) << "sp, block " << b;
                EXPECT_EQ(grb->GRB_reg, Sp_TN->TN_reg);
                EXPECT_EQ(grb->GRB_flags, GRB_LIVE_IN | GRB_LIVE_OUT);
                expect_reg_out(u.colors(b), Sp_TN->TN_reg, true, "sp");
                break;
            }
        }
        EXPECT_EQ(TN_Gtn(t), which == STACK ? g : -1) << which;
        EXPECT_EQ(Glb.gtn_tn[g], which == STACK ? t->TN_number : 0) << which;
    }
}

// The set-up binds a zero TN whose register the machine names in every block, and the zero TN
// leaves every live set; with position-independent data and profiling the PIC return register
// leaves the entry's colours. A return-address TN in a register that calls change leaves every
// live set in a unit with calls, and, after that reservation, in a unit without them too.
TEST(GraPrebound, SetUpBindsZeroTnsEverywhereAndWithholdsThePicReturnRegisterAtTheEntry) {
    struct Saved {
        TN *rp = Rp_TN;
        int32_t zero = MD_Dedicated.zero, pic_ret = MD_Dedicated.rp_actual;
        int32_t pidreg = Ctrl_Int(CTRL_pidreg), prof = Ctrl_Int(CTRL_prof);
        ~Saved() {
            Rp_TN = rp;
            MD_Dedicated.zero = zero;
            MD_Dedicated.rp_actual = pic_ret;
            Set_Control_Value(CTRL_pidreg, pidreg);
            Set_Control_Value(CTRL_prof, prof);
        }
    } saved;
    struct Case {
        const char *what;
        bool withhold;  // pidreg and prof
        bool calls;     // the unit has calls
    };
    for (const Case &c : {Case{"neither", false, false}, Case{"pidreg and prof", true, false},
                          Case{"a unit with calls", false, true}}) {
        bool withhold = c.withhold, link_leaves = c.withhold || c.calls;
        std::string what = c.what;
        prebound::Unit u(3);
        int32_t r0 = Row("r0"), r9 = Row("r9"), r5 = Row("r5");
        // The unit's own zero TN, given the register a machine with a zero register names.
        Zero_TN->TN_flags |= TN_PARM;
        Zero_TN->TN_reg = int16_t(r0);
        MD_Dedicated.zero = r0;
        MD_Dedicated.rp_actual = r9;
        Rp_TN = u.reg_tn("rp", "r5");
        u.dedicated();
        TN *y = u.tn("y"), *w = u.tn("w");
        fg::Add(u[2], y, Zero_TN, fg::Lit(1));
        fg::Add(u[3], w, Rp_TN, fg::Lit(1));
        u.detect();
        GRA_Leaf_Flag = c.calls ? 0 : 1;
        Set_Control_Value(CTRL_pidreg, withhold ? 1 : 0);
        Set_Control_Value(CTRL_prof, withhold ? 1 : 0);
        int32_t gz = TN_Gtn(Zero_TN), grp = TN_Gtn(Rp_TN);
        ASSERT_GE(gz, 0) << what;
        ASSERT_GE(grp, 0) << what;

        gra_setup();
        // Detection of the next unit would put profiling calls in.
        Set_Control_Value(CTRL_pidreg, 0);
        Set_Control_Value(CTRL_prof, 0);

        EXPECT_EQ(Gra.pic_ret_reserved, withhold ? 1 : 0) << what;
        EXPECT_EQ(TN_Gtn(Zero_TN), -1) << what;
        EXPECT_EQ(TN_Gtn(Rp_TN), link_leaves ? -1 : grp) << what;
        for (int32_t b = 1; b <= 3; b++) {
            std::string where = what + ", block " + std::to_string(b);
            GRB *zero = Find_GRB(Zero_TN, u[b]);
            ASSERT_NE(zero, nullptr) << where;
            EXPECT_EQ(zero->GRB_reg, r0) << where;
            EXPECT_EQ(zero->GRB_flags, GRB_LIVE_IN | GRB_LIVE_OUT) << where;
            EXPECT_FALSE(u.in(LIVEIN, b, gz) || u.in(LIVEOUT, b, gz)) << where;
            expect_reg_out(u.colors(b), r9, withhold && b == 1, where);
            // Without the reservation the link TN is bound where it lives, in its own register.
            GRB *rp = Find_GRB(Rp_TN, u[b]);
            EXPECT_EQ(rp != nullptr, !link_leaves) << where;
            if (rp) {
                EXPECT_EQ(rp->GRB_reg, r5) << where;
            }
            if (link_leaves) {
                EXPECT_FALSE(u.in(LIVEIN, b, grp) || u.in(LIVEOUT, b, grp)) << where;
            }
        }
        gra_finish();
    }
}

}  // namespace
