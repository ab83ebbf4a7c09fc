// Alias analysis on small units built in memory: the mode the controls select, the unit size
// that sends a unit down the quick path, the XAR hash tables, and the accesses that must never
// end up "touching nothing": stores without a source tree or under a byte operator of an
// arithmetic base, a store sharing the XTN of the value it stores, accesses and calls without
// XTNs, and the quick path with a single load.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/run/controls.h"
#include "core/support/bitvec.h"
#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/alias/alias_state.h"
#include "tests/core/ir_unit_fixture.h"

namespace alias_analysis_test {

// The controls the mode reads, restored after each test.
struct Controls {
    int32_t rows[7] = {CTRL_alias, CTRL_callmod, CTRL_mopt, CTRL_reg, CTRL_sched, CTRL_fcm, CTRL_check};
    intptr_t saved[7];
    int32_t vol_seen, cd, cp, ca;
    Controls() {
        for (int32_t i = 0; i < 7; i++) saved[i] = Control_Table[rows[i]].current;
        vol_seen = Volatile_Type_Seen;
        cd = Check_Divide_Flag, cp = Check_Ptr_Flag, ca = Check_Array_Flag;
    }
    ~Controls() {
        for (int32_t i = 0; i < 7; i++) Control_Table[rows[i]].current = saved[i];
        Volatile_Type_Seen = vol_seen;
        Check_Divide_Flag = cd, Check_Ptr_Flag = cp, Check_Array_Flag = ca;
    }
    void set(int32_t alias, int32_t callmod, int32_t mopt = 0, int32_t reg = 0, int32_t sched = 0, int32_t fcm = 0) {
        Control_Table[CTRL_alias].current = alias;
        Control_Table[CTRL_callmod].current = callmod;
        Control_Table[CTRL_mopt].current = mopt;
        Control_Table[CTRL_reg].current = reg;
        Control_Table[CTRL_sched].current = sched;
        Control_Table[CTRL_fcm].current = fcm;
    }
};

TEST(AliasMode, TableOfControls) {
    Controls c;
    struct Row {
        int32_t alias, callmod, mopt, reg, sched, fcm, vol, mode;
    } rows[] = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 2, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 0, 1},
        {0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 1, 1}, {0, 0, 1, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 1, 1, 1},
        {0, 0, 0, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 0, 0, 3}, {0, 2, 0, 0, 0, 0, 0, 0}, {0, 2, 2, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 0, 0, 0, 3}, {1, 1, 0, 0, 0, 0, 0, 3}, {1, 2, 0, 0, 0, 0, 0, 2}, {4, 2, 0, 0, 0, 0, 0, 2},
        {7, 5, 0, 0, 0, 0, 0, 2}, {3, 0, 0, 0, 0, 0, 0, 3},
    };
    for (const Row &r : rows) {
        c.set(r.alias, r.callmod, r.mopt, r.reg, r.sched, r.fcm);
        Volatile_Type_Seen = r.vol;
        Check_Divide_Flag = Check_Ptr_Flag = Check_Array_Flag = 0;
        EXPECT_EQ(Alias_Set_Mode(), r.mode) << r.alias << "," << r.callmod << " mopt " << r.mopt << " reg " << r.reg
                                            << " sched " << r.sched << " fcm " << r.fcm << " vol " << r.vol;
        EXPECT_LE(control_alias, 4);
        EXPECT_LE(control_callmod, 2);
        EXPECT_EQ(control_defvol, 0);
    }
    // A check control counts as a volatile seen.
    c.set(0, 0, 0, 0, 1);
    Volatile_Type_Seen = 0;
    Check_Ptr_Flag = 1;
    EXPECT_EQ(Alias_Set_Mode(), 1);
    c.set(7, 5);
    Alias_Set_Mode();
    EXPECT_EQ(control_alias, 4);
    EXPECT_EQ(control_callmod, 2);
}

TEST(AliasLookup, FoundAgainNextTableAndOverflow) {
    irtest::UnitScope scope;
    Reset_XAR_Tables();
    // No table yet: the shared empty slot.
    ST syms[3]{};
    XAR **s0 = lookup_XAR(&syms[0], 0, 0);
    ASSERT_NE(s0, nullptr);
    EXPECT_EQ(*s0, nullptr);
    EXPECT_EQ(XAR_Tables_In_Use(), 0);
    // Keys entered are found again; a different signature is a different key.
    std::vector<XAR> xars(2000);
    for (int32_t i = 0; i < 2000; i++) {
        xars[i].XAR_st = &syms[i % 3];
        xars[i].XAR_sig = uint32_t(i);
        XAR **s = lookup_XAR(&syms[i % 3], uint32_t(i), 1);
        ASSERT_EQ(*s, nullptr);
        *s = &xars[i];
    }
    // 2,000 keys do not fit in one table counted full at 1,783.
    EXPECT_EQ(XAR_Tables_In_Use(), 2);
    for (int32_t i = 0; i < 2000; i++) EXPECT_EQ(*lookup_XAR(&syms[i % 3], uint32_t(i), 0), &xars[i]);
    EXPECT_EQ(*lookup_XAR(&syms[0], 5000, 0), nullptr);
    // All 50 tables full: the next insert is an internal error.
    Fill_XAR_Tables_For_Test(XAR_TABLES);
    EXPECT_EQ(*lookup_XAR(&syms[1], 1, 0), &xars[1]);
    // An internal error: the report names the place, not the text.
    EXPECT_DEATH(lookup_XAR(&syms[2], 7777, 1), "\\(F\\)");
    Reset_XAR_Tables();
}

// A unit built in memory: symbols, TNs, one block of instructions.
struct Unit {
    irtest::UnitScope scope;
    Controls controls;
    TY int_ty{};
    std::vector<ST *> syms;
    BB *bb = nullptr;
    INSCH *last = nullptr;

    explicit Unit(int32_t current_tn = 2) : scope(current_tn) {
        int_ty.TY_size = 4;
        int_ty.TY_kind = KIND_SCALAR;
        bb = static_cast<BB *>(calloc(1, sizeof(BB)));
        First_BB = bb;
    }
    ~Unit() {
        First_BB = nullptr;
        free(bb);
        for (ST *s : syms) free(s);
    }
    // A global int variable, address taken or not.
    ST *global(const char *name, bool taken) {
        ST *s = static_cast<ST *>(calloc(1, sizeof(ST)));
        s->ST_name = const_cast<char *>(name);
        s->ST_moreflags = CLASS_VAR;
        s->ST_flags = uint32_t(SC_STATIC) << 4 | (taken ? 0x80u : 0u);
        s->ST_type = &int_ty;
        syms.push_back(s);
        return s;
    }
    TN *tn(uint32_t flags) {
        TN *t = Gen_TN(4, 0);
        t->TN_flags |= flags;
        return t;
    }
    INS *ins(int32_t op, TN *result, ND *tree, std::initializer_list<TN *> opnds) {
        INS *i = Gen_INS(int32_t(opnds.size()));
        i->INS_opcode = int16_t(op);
        i->INS_nopnds = int16_t(opnds.size());
        i->INS_TN = result;
        i->INS_AST = tree;
        int32_t k = 0;
        for (TN *o : opnds) i->INS_opnd[k++] = o;
        if (result) result->TN_def = i;
        INSCH *c = gen_insch(i, 1, 0);
        c->INSCH_next = nullptr;
        c->INSCH_prev = last;
        if (last) last->INSCH_next = c;
        else bb->BB_firstINSCH = c;
        bb->BB_lastINSCH = c;
        last = c;
        return i;
    }
    // A load of the variable, its TN with an XTN matching itself (or none).
    TN *load(ST *var, bool xtn = true) {
        TN *t = tn(TN_LOAD);
        if (xtn) Gen_XTN(t, t)->XTN_flags = XTN_LD_ST;
        ins(OP_LOAD, t, var ? Make_Id_Node(var) : nullptr, {});
        return t;
    }
    // A store of value to the target tree, sharing the value's XTN as the front end writes it.
    TN *store(ND *target, TN *value) {
        TN *m = tn(TN_DUMMY | TN_STORE);
        if (!(value->TN_flags & TN_HAS_XTN)) Gen_XTN(value, value)->XTN_flags = XTN_LD_ST;
        value->TN_flags |= TN_LOAD;
        m->TN_xtn = value->TN_xtn;
        m->TN_flags |= TN_HAS_XTN;
        ND *tree = target ? Make_Node2(TO_LET, target, Make_TN_Node(value)) : nullptr;
        ins(OP_STORE, m, tree, {value});
        return m;
    }
};

// What the code generator asks: may the store touch the load (both through their match TNs)?
uint32_t store_kills(const TN *store, const TN *load) {
    const TN *s = store->TN_xtn && store->TN_xtn->XTN_match ? store->TN_xtn->XTN_match : store;
    return may_alias_load(s, load);
}

TEST(AliasAnalysis, StoresThatReachAnUnknownPlaceKillAddressTakenLoads) {
    for (int32_t level = 0; level <= 4; level++) {
        Unit u;
        u.controls.set(level, 1);
        ST *g = u.global("g", true);
        TN *a = u.load(g);
        TN *v1 = u.tn(0), *v2 = u.tn(0);
        u.ins(OP_IADD, v1, nullptr, {a, a});
        u.ins(OP_IADD, v2, nullptr, {a, a});
        // A store without a source tree, and one under a byte operator of an arithmetic base.
        TN *s1 = u.store(nullptr, v1);
        ND *sum = Make_Node2(OP_IADD, Make_TN_Node(a), Make_TN_Node(a));
        ND *byte = Make_Node2(TO_BYTE4, sum, Make_Int_Const_Node(0, 3));
        TN *s2 = u.store(byte, v2);
        TN *b = u.load(g);
        Alias_Analysis();
        for (TN *s : {s1, s2}) {
            ASSERT_TRUE(s->TN_xtn->XTN_flags & XTN_VDNE) << level;
            EXPECT_NE(store_kills(s, a), 0u) << "level " << level;
            EXPECT_NE(store_kills(s, b), 0u) << "level " << level;
        }
    }
}

TEST(AliasAnalysis, StoreSharingAComputedValueIsDescribedByItsTarget) {
    for (int32_t level = 1; level <= 4; level++) {
        Unit u;
        u.controls.set(level, 1);
        ST *x = u.global("x", false), *y = u.global("y", false);
        TN *lx = u.load(x);
        TN *ly = u.load(y);
        TN *v = u.tn(0);
        u.ins(OP_IADD, v, nullptr, {lx, lx});
        TN *s = u.store(Make_Id_Node(x), v);  // x = x + x
        TN *lx2 = u.load(x);
        Alias_Analysis();
        EXPECT_NE(store_kills(s, lx), 0u) << level;
        EXPECT_NE(store_kills(s, lx2), 0u) << level;
        EXPECT_EQ(store_kills(s, ly), 0u) << level;
        ASSERT_NE(s->TN_xtn->XTN_ar, nullptr);
        EXPECT_EQ(s->TN_xtn->XTN_ar->AR_xar->XAR_st, x);
    }
}

TEST(AliasAnalysis, StoreSharingALoadOfAnotherGlobalAliasesBoth) {
    for (int32_t level = 1; level <= 4; level++) {
        Unit u;
        u.controls.set(level, 1);
        ST *a = u.global("a", false), *b = u.global("b", false), *c = u.global("c", false);
        TN *la = u.load(a);
        TN *lb = u.load(b);
        TN *lc = u.load(c);
        TN *s = u.store(Make_Id_Node(b), la);  // b = a
        TN *lb2 = u.load(b);
        TN *la2 = u.load(a);
        Alias_Analysis();
        EXPECT_NE(store_kills(s, lb), 0u) << level;
        EXPECT_NE(store_kills(s, lb2), 0u) << level;
        EXPECT_NE(store_kills(s, la2), 0u) << level;
        (void)lc;
    }
}

TEST(AliasAnalysis, AccessesAndCallsWithoutXTNsGetOne) {
    Unit u;
    u.controls.set(1, 1);
    ST *g = u.global("g", true);
    TN *a = u.load(g, false);
    TN *init = u.tn(TN_DUMMY);
    u.ins(OP_INITCALL, init, nullptr, {});
    TN *res = u.tn(TN_CALL);
    u.ins(OP_CALL, res, nullptr, {});
    TN *b = u.load(g, false);
    Alias_Analysis();
    for (TN *t : {a, b, init, res}) {
        ASSERT_TRUE(t->TN_flags & TN_HAS_XTN);
        EXPECT_TRUE(t->TN_xtn->XTN_flags & XTN_VDNE);
    }
    EXPECT_EQ(res->TN_xtn, init->TN_xtn);
    // The call may write the address-taken global.
    EXPECT_EQ(Call_Mods_TN(res, a), 1u);
    EXPECT_EQ(Call_Mods_TN(res, b), 1u);
}

TEST(AliasAnalysis, UnitSizeThresholdAndCallVectorsOnTheQuickPath) {
    for (int32_t last : {ALIAS_QUICK_TN_LIMIT, ALIAS_QUICK_TN_LIMIT + 1}) {
        Unit u(last - 4);
        u.controls.set(1, 1);
        ST *g = u.global("g", false);
        TN *a = u.load(g);
        TN *init = u.tn(TN_DUMMY);
        u.ins(OP_INITCALL, init, nullptr, {});
        TN *res = u.tn(TN_CALL);
        u.ins(OP_CALL, res, nullptr, {});
        TN *b = u.load(g);
        ASSERT_EQ(Current_TN, last);
        Alias_Analysis();
        bool quick = last > ALIAS_QUICK_TN_LIMIT;
        // The full path gives the load its region; the quick path none.
        EXPECT_EQ(a->TN_xtn->XTN_ar != nullptr, !quick) << last;
        EXPECT_EQ(Call_Mods_TN(res, a), 1u) << last;
        EXPECT_EQ(Call_Mods_TN(res, b), 1u) << last;
    }
}

TEST(AliasAnalysis, QuickPathWithOneLoadGivesThePointerStoreAVector) {
    Unit u;
    u.controls.set(0, 0, 0, 0, 1);
    TN *p = u.tn(0);
    TN *l = u.tn(TN_LOAD);
    Gen_XTN(l, l)->XTN_flags = XTN_LD_ST;
    u.ins(OP_LOAD, l, nullptr, {p});
    TN *one = u.tn(0);
    u.ins(OP_IADD, one, nullptr, {p, p});
    TN *s = u.store(nullptr, one);
    Alias_Analysis();
    EXPECT_EQ(alias_processing_order, 0);
    EXPECT_NE(store_kills(s, l), 0u);
}

// A structure nested 7 deep with 31 fields per level: signatures that overflow are described as
// unknown, so two deep members never share an XAR and overlapping ones alias.
TEST(AliasAnalysis, DeepWideStructureNeverMergesShapes) {
    Unit u;
    u.controls.set(3, 1);
    constexpr int32_t LEVELS = 7, FIELDS = 31;
    std::vector<TY> types(LEVELS + 1);
    std::vector<std::vector<FLD>> flds(LEVELS + 1, std::vector<FLD>(FIELDS));
    types[0] = u.int_ty;
    for (int32_t l = 1; l <= LEVELS; l++) {
        TY &t = types[l];
        t = TY{};
        t.TY_kind = KIND_STRUCT;
        t.TY_size = types[l - 1].TY_size * FIELDS;
        t.TY_info = static_cast<void **>(calloc(4, sizeof(void *)));
        for (int32_t k = 0; k < FIELDS; k++) {
            FLD &f = flds[l][k];
            f = FLD{};
            f.FLD_kind = FLD_FIELD;
            f.FLD_ofst = k * types[l - 1].TY_size;
            f.FLD_type = &types[l - 1];
            f.FLD_next = k + 1 < FIELDS ? &flds[l][k + 1] : nullptr;
        }
        TY_first_fld(&t) = &flds[l][0];
    }
    ST *s = u.global("deep", false);
    s->ST_type = &types[LEVELS];
    // Member k at every level, and member k2 at the last.
    auto path = [&](int32_t k, int32_t last) {
        ND *n = Make_Id_Node(s);
        for (int32_t l = LEVELS; l >= 1; l--) {
            ND leaf{};
            leaf.ND_op = TO_FLD;
            leaf.ND_val = &flds[l][l == 1 ? last : k];
            n = Make_Node2(TO_MOS, n, &leaf);
        }
        return n;
    };
    TN *l1 = u.load(nullptr);
    l1->TN_def->INS_AST = path(30, 30);
    TN *l2 = u.load(nullptr);
    l2->TN_def->INS_AST = path(30, 29);
    TN *v = u.tn(0);
    u.ins(OP_IADD, v, nullptr, {l1, l2});
    TN *st = u.store(path(30, 30), v);
    Alias_Analysis();
    EXPECT_NE(store_kills(st, l1), 0u);
    if (l1->TN_xtn->XTN_ar && l2->TN_xtn->XTN_ar) {
        EXPECT_NE(l1->TN_xtn->XTN_ar->AR_xar, l2->TN_xtn->XTN_ar->AR_xar);
    }
    for (int32_t l = 1; l <= LEVELS; l++) free(types[l].TY_info);
}

}  // namespace alias_analysis_test
