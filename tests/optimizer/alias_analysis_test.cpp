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

// x = f(): the front end makes the call's result the value of x (a load TN sharing the store's
// XTN). The call still writes what it may write, whatever path the analysis takes: its
// sequence's XTN goes on a result of its own, copied into the stored value.
TEST(AliasAnalysis, CallWhoseResultIsStoredKeepsItsEffects) {
    for (int32_t level = 0; level <= 4; level++) {
        Unit u;
        u.controls.set(level, 1, 2);
        ST *g = u.global("g", false), *x = u.global("x", false);
        TN *a = u.load(g);
        TN *init = u.tn(TN_DUMMY);
        u.ins(OP_INITCALL, init, nullptr, {});
        TN *res = u.tn(TN_CALL);
        INS *call = u.ins(OP_CALL, res, nullptr, {});
        TN *s = u.store(Make_Id_Node(x), res);
        TN *b = u.load(g);
        Alias_Analysis();
        TN *own = call->INS_TN;
        ASSERT_NE(own, res) << level;
        EXPECT_EQ(own->TN_xtn, init->TN_xtn) << level;
        EXPECT_TRUE(own->TN_flags & TN_CALL) << level;
        EXPECT_FALSE(own->TN_flags & (TN_LOAD | TN_STORE)) << level;
        EXPECT_EQ(own->TN_def, call) << level;
        EXPECT_EQ(Call_Mods_TN(own, a), 1u) << level;
        EXPECT_EQ(Call_Mods_TN(own, b), 1u) << level;
        // The stored value: copied from the call right after it, still the value of x.
        INS *copy = res->TN_def;
        ASSERT_NE(copy, call) << level;
        EXPECT_EQ(copy->INS_opcode, OP_COPY) << level;
        ASSERT_EQ(copy->INS_nopnds, 1) << level;
        EXPECT_EQ(copy->INS_opnd[0], own) << level;
        EXPECT_FALSE(res->TN_flags & TN_CALL) << level;
        EXPECT_TRUE(res->TN_flags & TN_LOAD) << level;
        EXPECT_EQ(s->TN_xtn, res->TN_xtn) << level;
        INSCH *c = u.bb->BB_firstINSCH;
        while (c && c->INSCH_ins != call) c = c->INSCH_next;
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->INSCH_next, nullptr);
        EXPECT_EQ(c->INSCH_next->INSCH_ins, copy) << level;
    }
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

// Types a test builds in memory: an array of elements, a structure of int members.
struct Types {
    std::vector<TY *> made;
    std::vector<FLD *> flds;
    ~Types() {
        for (TY *t : made) {
            free(t->TY_info);
            free(t);
        }
        for (FLD *f : flds) free(f);
    }
    TY *array(TY *elem, int32_t count) {
        TY *t = static_cast<TY *>(calloc(1, sizeof(TY)));
        t->TY_kind = KIND_ARRAY;
        t->TY_size = elem->TY_size * count;
        t->TY_info = static_cast<void **>(calloc(6, sizeof(void *)));
        TY_AR_etype(t) = elem;
        TY_AR_ndims(t) = 1;
        made.push_back(t);
        return t;
    }
    TY *structure(TY *member, int32_t n) {
        TY *t = static_cast<TY *>(calloc(1, sizeof(TY)));
        t->TY_kind = KIND_STRUCT;
        t->TY_size = member->TY_size * n;
        t->TY_info = static_cast<void **>(calloc(4, sizeof(void *)));
        FLD *prev = nullptr;
        for (int32_t k = 0; k < n; k++) {
            FLD *f = static_cast<FLD *>(calloc(1, sizeof(FLD)));
            f->FLD_kind = FLD_FIELD;
            f->FLD_ofst = k * member->TY_size;
            f->FLD_type = member;
            if (prev) prev->FLD_next = f;
            else TY_first_fld(t) = f;
            prev = f;
            flds.push_back(f);
        }
        made.push_back(t);
        return t;
    }
    static FLD *field(TY *st, int32_t k) {
        FLD *f = TY_first_fld(st);
        while (k-- > 0) f = f->FLD_next;
        return f;
    }
};

ND *fld_node(FLD *f) {
    ND *n = Alloc_Unit_Tree_Nodes(1);
    n->ND_op = TO_FLD;
    n->ND_val = f;
    return n;
}

ND *int_node(int32_t v) { return Make_Int_Const_Node(v, 3); }

// An address argument pushed to a call: its TN an ARG with an XTN of its own, no match TN.
TN *address_arg(Unit &u, ND *tree) {
    TN *init = u.tn(TN_DUMMY);
    u.ins(OP_INITCALL, init, nullptr, {});
    TN *a = u.tn(TN_ARG | TN_DUMMY);
    Gen_XTN(a, nullptr)->XTN_flags = XTN_ARG;
    u.ins(OP_PUSHARG, a, tree, {});
    TN *res = u.tn(TN_DUMMY);
    u.ins(OP_VCALL, res, nullptr, {});
    return a;
}

// An address operator over a computed value names no variable: an internal error, not a crash.
TEST(AliasAnalysisDeathTest, AddressOfAnExpressionIsBadTree) {
    EXPECT_DEATH(
        {
            Unit u;
            u.controls.set(1, 1);
            ST *g = u.global("g", false);
            TN *a = u.load(g);
            address_arg(u, Make_Node1(TO_ADDR, Make_Node2(OP_IMPY, Make_TN_Node(a), Make_TN_Node(a))));
            Alias_Analysis();
        },
        // An internal error: the report names the place, not the text.
        "\\(F\\).*alias_access");
}

// Shapes of the access walk, each as the AR or XAR of the access shows it (alias level 2).
TEST(AliasAnalysis, AccessShapesOfTheWalk) {
    enum Shape { SUBSTR_EQUAL, SUBSTR_UNEQUAL, BYTE_ALONE, BYTE_BELOW_BYTE, ELT_IN_MOS };
    struct Row {
        Shape shape;
        const char *what;
        uint32_t spat_bits;   // constant subscript positions
        bool var_sub;         // AR_HAS_VAR_SUB
        int32_t b_sz, b_ofst; // AR_B_SZ part of the flags and the byte offset
        bool noncntig;        // XAR_NONCNTIG
    };
    const Row rows[] = {
        {SUBSTR_EQUAL, "substring with equal constant bounds is a constant position", 1, false, 0, 0, false},
        {SUBSTR_UNEQUAL, "substring with unequal bounds is a variable position", 0, true, 0, 0, false},
        {BYTE_ALONE, "one byte operator at a constant offset gives size and offset", 0, false, 2, 2, false},
        {BYTE_BELOW_BYTE, "a second byte operator below the first: position unknown", 0, false, 0, 0, false},
        {ELT_IN_MOS, "an element inside a member access is not contiguous", 1, false, 0, 0, true},
    };
    for (const Row &r : rows) {
        Unit u;
        u.controls.set(2, 1);
        Types ty;
        ST *g = u.global("g", false);
        ND *tree = nullptr;
        switch (r.shape) {
        case SUBSTR_EQUAL:
        case SUBSTR_UNEQUAL:
            g->ST_type = ty.array(&u.int_ty, 10);
            tree = Make_Node3(TO_SUBSTR, Make_Id_Node(g), int_node(3), int_node(r.shape == SUBSTR_EQUAL ? 3 : 5));
            break;
        case BYTE_ALONE:
            tree = Make_Node2(TO_BYTE2, Make_Id_Node(g), int_node(2));
            break;
        case BYTE_BELOW_BYTE:
            tree = Make_Node2(TO_BYTE2, Make_Node2(TO_BYTE4, Make_Id_Node(g), int_node(0)), int_node(2));
            break;
        case ELT_IN_MOS: {
            TY *st = ty.structure(&u.int_ty, 2);
            g->ST_type = ty.array(st, 4);
            tree = Make_Node2(TO_MOS, Make_Node2(TO_ARRAYELT, Make_Id_Node(g), int_node(1)), fld_node(Types::field(st, 1)));
            break;
        }
        }
        TN *l = u.load(nullptr);
        l->TN_def->INS_AST = tree;
        TN *other = u.load(g);
        Alias_Analysis();
        const AR *ar = l->TN_xtn->XTN_ar;
        ASSERT_NE(ar, nullptr) << r.what;
        EXPECT_EQ(ar->AR_spat_bits, r.spat_bits) << r.what;
        EXPECT_EQ((ar->AR_flags & AR_HAS_VAR_SUB) != 0, r.var_sub) << r.what;
        EXPECT_EQ(ar->AR_flags & AR_B_SZ, r.b_sz) << r.what;
        if (r.b_sz) {
            EXPECT_EQ(ar->AR_b_ofst, r.b_ofst) << r.what;
        }
        EXPECT_EQ((ar->AR_xar->XAR_flags & XAR_NONCNTIG) != 0, r.noncntig) << r.what;
        EXPECT_EQ(ar->AR_xar->XAR_st, g) << r.what;
        // Every shape lies inside g: the whole of g overlaps it.
        EXPECT_NE(may_alias_load(other, l), 0u) << r.what;
    }
}

// A unit with a call and an address argument but no loads: every vector empty, every count 0,
// and the call without MOD and REF vectors.
TEST(AliasAnalysis, UnitWithoutLoads) {
    for (int32_t level = 0; level <= 3; level++) {
        Unit u;
        u.controls.set(level, 1);
        ST *g = u.global("g", false);
        TN *v = u.tn(0);
        u.ins(OP_COPY, v, nullptr, {});
        TN *arg = address_arg(u, Make_Node1(TO_ADDR, Make_Id_Node(g)));
        TN *init = u.tn(TN_DUMMY);
        u.ins(OP_INITCALL, init, nullptr, {});
        TN *res = u.tn(TN_CALL);
        u.ins(OP_CALL, res, nullptr, {v});
        Alias_Analysis();
        EXPECT_EQ(Alias_Unit.any_loads_count, 0) << level;
        EXPECT_EQ(Alias_Unit.complete_count, 0) << level;
        EXPECT_EQ(Alias_Unit.base_ptr_count, 0) << level;
        EXPECT_TRUE(arg->TN_xtn->XTN_flags & XTN_VDNE) << level;
        EXPECT_EQ(TN_Alias_Vector(arg), nullptr) << level;
        EXPECT_TRUE(res->TN_xtn->XTN_flags & XTN_VDNE) << level;
        EXPECT_EQ(TN_Alias_Vector(res), nullptr) << level;
    }
}

// Two members of a union, one of them volatile: the qualified variant of int carries no size of
// its own, and the member's region is still the int's four bytes, so the two overlap.
TEST(AliasAnalysis, VolatileUnionMemberOverlapsItsSibling) {
    for (int32_t level = 1; level <= 3; level++) {
        Unit u;
        u.controls.set(level, 1);
        Types ty;
        TY *un = ty.structure(&u.int_ty, 2);
        Types::field(un, 1)->FLD_ofst = 0;
        un->TY_size = 4;
        TY vol{};
        vol.TY_kind = KIND_SCALAR;
        vol.TY_qual = TQ_VOLATILE;
        vol.TY_unq = &u.int_ty;
        Types::field(un, 0)->FLD_type = &vol;
        ST *g = u.global("un", false);
        g->ST_type = un;
        TN *a = u.load(nullptr);
        a->TN_def->INS_AST = Make_Node2(TO_MOS, Make_Id_Node(g), fld_node(Types::field(un, 0)));
        TN *v = u.tn(0);
        u.ins(OP_IADD, v, nullptr, {a, a});
        TN *st = u.store(Make_Node2(TO_MOS, Make_Id_Node(g), fld_node(Types::field(un, 1))), v);
        Alias_Analysis();
        ASSERT_NE(a->TN_xtn->XTN_ar, nullptr) << level;
        EXPECT_EQ(a->TN_xtn->XTN_ar->AR_xar->XAR_map_len, 4) << level;
        EXPECT_NE(store_kills(st, a), 0u) << level;
    }
}

// Two units in one run over one global structure: the second maps the symbol again, and none of
// the first unit's regions is reachable from the second's.
TEST(AliasAnalysis, TwoUnitsMapTheSymbolAgain) {
    Types ty;
    TY int_ty{};
    int_ty.TY_size = 4;
    int_ty.TY_kind = KIND_SCALAR;
    TY *st = ty.structure(&int_ty, 2);
    ST *s = static_cast<ST *>(calloc(1, sizeof(ST)));
    s->ST_name = const_cast<char *>("s");
    s->ST_moreflags = CLASS_VAR;
    s->ST_flags = uint32_t(SC_STATIC) << 4;
    s->ST_type = st;
    auto member = [&](int32_t k) { return Make_Node2(TO_MOS, Make_Id_Node(s), fld_node(Types::field(st, k))); };
    for (int32_t unit = 0; unit < 2; unit++) {
        Unit u;
        u.controls.set(2, 1);
        TN *pad = nullptr;
        for (int32_t i = 0; i < unit * 3; i++) pad = u.tn(0);  // different TN numbers in each unit
        (void)pad;
        TN *b = u.load(nullptr);
        b->TN_def->INS_AST = member(1);
        TN *a = u.load(nullptr);
        a->TN_def->INS_AST = member(0);
        TN *v = u.tn(0);
        u.ins(OP_IADD, v, nullptr, {a, b});
        TN *whole = u.store(Make_Id_Node(s), v);
        Alias_Analysis();
        EXPECT_TRUE(s->ST_flags & 0x2) << unit;
        const XAR *xb = b->TN_xtn->XTN_ar->AR_xar;
        EXPECT_EQ(xb->XAR_map_start, 4) << unit;
        EXPECT_EQ(xb->XAR_map_len, 4) << unit;
        EXPECT_NE(store_kills(whole, b), 0u) << unit;
        EXPECT_NE(store_kills(whole, a), 0u) << unit;
        EXPECT_EQ(may_alias_load(a, b), 0u) << unit;
        // The unit's list holds its own three XARs, each region of them one of its own accesses.
        int32_t n = 0;
        for (const XAR *x = Alias_Unit.xar_list; x && n < 10; x = x->XAR_next, n++) {
            for (const AR *r = x->XAR_ar; r; r = r->AR_thrd)
                for (const AR_ACCESS *c = r->AR_accs; c; c = c->acc_next)
                    EXPECT_TRUE(c->acc_xtn == a->TN_xtn || c->acc_xtn == b->TN_xtn || c->acc_xtn == whole->TN_xtn)
                        << unit;
        }
        EXPECT_EQ(n, 3) << unit;
    }
    free(s);
}

}  // namespace alias_analysis_test
