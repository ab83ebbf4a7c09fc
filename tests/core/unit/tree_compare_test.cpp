// Comparison of trees and types: Same_Tree over a table of pairs (symbols by class, labels,
// interned constants, member selection, types through Similar_Types, named leaves), the call
// and label queries, and Similar_Types / Similar_Params over their flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/unit/expr_tree.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/tcon/tcon.h"
#include "core/ir/type_codes.h"
#include "core/ir/type_similar.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/core/unit/tree_unit.h"

namespace {

// A small symbol world: variables, a function, labels, interned constants, fields and types.
struct World {
    TCON c0{}, c5{}, c9{}, c4{}, c8{};
    ST a{}, b{}, fn{}, lab{}, lab_other_class{}, k0{}, k5{}, k5_again{}, k9{}, k4{}, k8{}, unk{};
    // A label symbol points at this number through ST_name instead of at text, so the number must
    // live as long as the label does.
    int32_t label_no = 7;
    TY i4{}, i4_copy{}, i4_const{}, r8{}, arr_a{}, arr_b{}, arr_c{};
    // Slots that TY_info of the three array types points at. They and the bound nodes below hold
    // nothing usable until make_arrays has run; a test that compares no arrays can skip that call.
    void *arr_a_info[6], *arr_b_info[6], *arr_c_info[6];
    FLD f1{}, f2{}, f3{}, bits{};
    TN t1{}, t2{};
    ND *bound0, *bound9, *bound9b, *stride4, *stride8;

    // A constant symbol has no text: its ST_name carries the address of a TCON, which Host_To_Targ
    // fills with v. The TCON is pointed at rather than copied here, so it must outlive the symbol.
    // Two symbols may be given one TCON, as k5 and k5_again are with c5.
    void constant(ST *s, TCON *c, int32_t v) {
        Host_To_Targ(c, BETYPE_I4, v);
        s->ST_moreflags = CLASS_CONST;
        s->ST_name = reinterpret_cast<char *>(c);
        s->STC_csz = int32_t(sizeof(TCON));
    }

    // Many members hold addresses of other members of the same object, such as ST_name, TY_unq and
    // FLD_type. A copied World would therefore still point into the first one, so the tests use it
    // in place.
    World() {
        a.ST_moreflags = b.ST_moreflags = CLASS_VAR;
        fn.ST_moreflags = CLASS_FUNC;
        lab.ST_moreflags = CLASS_LABEL;
        lab.ST_name = reinterpret_cast<char *>(&label_no);
        unk.ST_moreflags = CLASS_UNK;
        constant(&k0, &c0, 0);
        constant(&k5, &c5, 5);
        constant(&k5_again, &c5, 5);  // same value, not interned: another symbol
        constant(&k9, &c9, 9);
        constant(&k4, &c4, 4);
        constant(&k8, &c8, 8);
        for (TY *t : {&i4, &i4_copy, &i4_const}) {
            t->TY_kind = KIND_SCALAR;
            t->TY_btype = BETYPE_I4;
        }
        // This type has the same kind and machine code as i4 and also links to it. A comparison
        // could thus stop at the qualifier or go on through TY_unq, and the rows with const fix
        // which of the two happens.
        i4_const.TY_qual = TQ_CONST;
        i4_const.TY_unq = &i4;
        r8.TY_kind = KIND_SCALAR;
        r8.TY_btype = BETYPE_R8;
        // The fields are set up to differ from f1 in one respect at a time: f2 has another type
        // object at the same offset 4, f3 moves to offset 8, and bits stays at 4 but is a
        // bit-field.
        f1.FLD_ofst = f2.FLD_ofst = bits.FLD_ofst = 4;
        f3.FLD_ofst = 8;
        f1.FLD_type = &i4;
        f2.FLD_type = &i4_copy;  // another record, the same machine type
        f3.FLD_type = &i4;
        bits.FLD_type = &i4;
        bits.FLD_kind = FLD_BITFIELD;
        t1.TN_number = 2;
        t2.TN_number = 3;
    }

    // Bounds live in the unit pool, so World is made inside a TreeUnit.
    void make_arrays() {
        bound0 = Make_Id_Node(&k0);
        bound0->ND_op = TK_INT_CONST;
        bound9 = Make_Id_Node(&k9);
        bound9->ND_op = TK_INT_CONST;
        // This bound rests on k5, so arr_c ends at 5 where arr_a and arr_b end at 9.
        bound9b = Make_Id_Node(&k5);
        bound9b->ND_op = TK_INT_CONST;
        stride4 = Make_Id_Node(&k4);
        stride4->ND_op = TK_INT_CONST;
        stride8 = Make_Id_Node(&k8);
        stride8->ND_op = TK_INT_CONST;
        // The three types get the same i4 and the same bound0, so a pair can differ in nothing but
        // the upper bound in slot 4 or the stride in slot 5. The info array is stored by address
        // and must stay alive with the type.
        auto fill = [&](TY *t, void **info, ND *upper, ND *stride) {
            t->TY_kind = KIND_ARRAY;
            t->TY_info = info;
            info[0] = &i4;
            info[1] = reinterpret_cast<void *>(intptr_t(1));
            // A plain integer kept in a pointer slot; it is not an address and must not be
            // followed.
            info[2] = nullptr;
            info[3] = bound0;
            info[4] = upper;
            info[5] = stride;
        };
        fill(&arr_a, arr_a_info, bound9, stride4);
        fill(&arr_b, arr_b_info, bound9, stride8);    // only the stride differs
        fill(&arr_c, arr_c_info, bound9b, stride4);   // another upper bound
    }
};

// Gives a new leaf on each call, so k(&w.k5) twice yields two nodes with one symbol. When such a
// pair compares equal, the answer comes from the symbol and not from the node's address.
ND *k(ST *s) {
    ND *n = Make_Id_Node(s);
    n->ND_op = TK_INT_CONST;
    return n;
}

ND *label(ST *s) {
    ND *n = Make_Id_Node(s);
    n->ND_op = TK_LABEL;
    return n;
}

// The null symbol is a placeholder: both the operator and the value are replaced before the leaf
// is used.
ND *fld(FLD *f) {
    ND *n = Make_Id_Node(nullptr);
    n->ND_op = TO_FLD;
    n->ND_val = f;
    return n;
}

// The node builder copies its kids by value, so one base such as pa can serve in many rows without
// the trees sharing that leaf.
ND *mos(ND *base, FLD *f) { return Make_Node2(TO_MOS, base, fld(f)); }

// Rows with a 1 that are built from separate nodes show what counts as equal beyond one address.
// Constants go by symbol: k5 and k5_again hold the same TCON and still differ. Labels are
// stricter, since two leaves of one label differ even though they name one symbol.
TEST(SameTree, TableOfPairs) {
    TreeUnit unit;
    World w;
    w.make_arrays();
    ND *shared = Make_Node2(OP_IADD, Make_Id_Node(&w.a), k(&w.k5));
    ND *pa = Make_Id_Node(&w.a);
    struct Row {
        const char *what;
        ND *x, *y;
        int32_t same;
    } rows[] = {
        {"one pointer", shared, shared, 1},
        {"one label node", label(&w.lab), nullptr, 1},  // filled below with itself
        {"missing", shared, nullptr, 0},
        {"both missing", nullptr, nullptr, 1},
        {"variable", Make_Id_Node(&w.a), Make_Id_Node(&w.a), 1},
        {"two variables", Make_Id_Node(&w.a), Make_Id_Node(&w.b), 0},
        {"function", Make_Id_Node(&w.fn), Make_Id_Node(&w.fn), 1},
        {"symbol of another class", Make_Id_Node(&w.unk), Make_Id_Node(&w.unk), 0},
        {"two leaves of one label", label(&w.lab), label(&w.lab), 0},
        {"interned constant", k(&w.k5), k(&w.k5), 1},
        {"equal values, two symbols", k(&w.k5), k(&w.k5_again), 0},
        {"different constants", k(&w.k5), k(&w.k9), 0},
        {"equal trees", Make_Node2(OP_IADD, Make_Id_Node(&w.a), k(&w.k5)), shared, 1},
        {"other operator", Make_Node2(OP_ISUB, Make_Id_Node(&w.a), k(&w.k5)), shared, 0},
        {"other kid count", Make_Node1(OP_INEGATE, Make_Id_Node(&w.a)), Make_Node2(OP_INEGATE, pa, pa), 0},
        {"kids differ deep down", Make_Node1(OP_INEGATE, Make_Node2(OP_IADD, pa, k(&w.k9))),
         Make_Node1(OP_INEGATE, shared), 0},
        {"member: one field", mos(pa, &w.f1), mos(Make_Id_Node(&w.a), &w.f1), 1},
        {"member: plain fields alike at one offset", mos(pa, &w.f1), mos(pa, &w.f2), 1},
        {"member: alike fields over other bases", mos(pa, &w.f1), mos(Make_Id_Node(&w.b), &w.f2), 0},
        {"member: another offset", mos(pa, &w.f1), mos(pa, &w.f3), 0},
        {"member: a bit-field", mos(pa, &w.f1), mos(pa, &w.bits), 0},
        {"member chain", mos(mos(pa, &w.f1), &w.f3), mos(mos(pa, &w.f2), &w.f3), 1},
        {"type: one machine type", Make_Ty_Node(&w.i4), Make_Ty_Node(&w.i4_copy), 1},
        {"type: const differs", Make_Ty_Node(&w.i4), Make_Ty_Node(&w.i4_const), 0},
        {"type: arrays differing in stride", Make_Ty_Node(&w.arr_a), Make_Ty_Node(&w.arr_b), 1},
        {"type: arrays differing in a bound", Make_Ty_Node(&w.arr_a), Make_Ty_Node(&w.arr_c), 0},
        {"field leaves", fld(&w.f1), fld(&w.f1), 1},
        {"two field leaves", fld(&w.f1), fld(&w.f2), 0},
        {"empty statements", Copy_Node(Empty_Stmt_Node), Empty_Stmt_Node, 1},
        {"one TN", Make_TN_Node(&w.t1), Make_TN_Node(&w.t1), 1},
        {"two TNs", Make_TN_Node(&w.t1), Make_TN_Node(&w.t2), 0},
    };
    // The row needs the same label node on both sides, and the initializer calls label() afresh,
    // so y is set here. One node equals itself by address, while the later row with two leaves of
    // the same label expects 0.
    rows[1].y = rows[1].x;
    for (const Row &r : rows) {
        EXPECT_EQ(Same_Tree(r.x, r.y), r.same) << r.what;
        // Swapping the arguments checks that the answer does not depend on the order, including
        // the rows where one side is null.
        EXPECT_EQ(Same_Tree(r.y, r.x), r.same) << r.what << " (swapped)";
    }
}

// Unlike the TK_INT_CONST rows above, these leaves match by what their value points at: s1 and s2
// are two arrays with the same characters, and c1 and c2 are two TCONs that both hold 3.
TEST(SameTree, StringAndValueLeavesCompareByContents) {
    TreeUnit unit;
    char s1[] = "pragma one", s2[] = "pragma one", s3[] = "pragma two";
    TCON c1{}, c2{}, c3{};
    Host_To_Targ(&c1, BETYPE_I4, 3);
    Host_To_Targ(&c2, BETYPE_I4, 3);
    Host_To_Targ(&c3, BETYPE_I4, 4);
    auto make = [](int32_t op, void *v) {
        ND *n = Make_Id_Node(nullptr);
        n->ND_op = int16_t(op);
        n->ND_val = v;
        return n;
    };
    EXPECT_TRUE(Same_Tree(make(TK_PRAGMA, s1), make(TK_PRAGMA, s2)));
    EXPECT_FALSE(Same_Tree(make(TK_PRAGMA, s1), make(TK_PRAGMA, s3)));
    EXPECT_TRUE(Same_Tree(make(TK_SINT_CONST, &c1), make(TK_SINT_CONST, &c2)));
    EXPECT_FALSE(Same_Tree(make(TK_SINT_CONST, &c1), make(TK_SINT_CONST, &c3)));
    // With no value on either side there are no contents to read, and the equal operators decide.
    EXPECT_TRUE(Same_Tree(make(TO_STAR, nullptr), make(TO_STAR, nullptr)));
}

// A call is found at any depth tried here, and the three call operators count alike. A label
// directly under a goto does not count as a label in the tree, yet the same label elsewhere does:
// in the last row the goto adds nothing and the TO_VAL kid gives the 1.
TEST(TreeQueries, CallsAndLabels) {
    TreeUnit unit;
    World w;
    ND *a = Make_Id_Node(&w.a);
    ND *l = label(&w.lab);
    struct Row {
        const char *what;
        ND *tree;
        int32_t call, label;
    } rows[] = {
        {"none", nullptr, 0, 0},
        {"leaf", a, 0, 0},
        {"call", Make_Node2(TO_CALL, Make_Id_Node(&w.fn), a), 1, 0},
        {"inline call deep down", Make_Node2(TO_LET, a, Make_Node1(OP_INEGATE, Make_Node1(TO_INLINE_CALL, a))), 1, 0},
        {"virtual call", Make_Node1(TO_VIRTCALL, a), 1, 0},
        {"label leaf", l, 0, 1},
        {"label as a value", Make_Node2(TO_LET, a, l), 0, 1},
        {"goto target", Make_Node1(TO_GOTO, l), 0, 0},
        {"goto inside a block", Make_Node2(TO_BLOCK, Make_Node1(TO_GOTO, l), a), 0, 0},
        {"goto and a label", Make_Node2(TO_BLOCK, Make_Node1(TO_GOTO, l), Make_Node1(TO_VAL, l)), 0, 1},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(Tree_Has_Call(r.tree), r.call) << r.what;
        EXPECT_EQ(Tree_Has_Label(r.tree), r.label) << r.what;
    }
}

TEST(SimilarTypes, QualifiersCodesAndKinds) {
    TreeUnit unit;
    World w;
    // Copies of i4 keep its scalar kind and machine code, so each one can then be changed in a
    // single aspect and a 0 can be put down to the flag that asks about it.
    TY vol = w.i4, u_q = w.i4, fe_a = w.i4, fe_b = w.i4, en_a = w.i4, en_b = w.i4, en_c = w.i4;
    vol.TY_qual = TQ_VOLATILE;
    vol.TY_unq = &w.i4;
    u_q.TY_u = 1;
    fe_a.TY_fetype = 20;
    fe_b.TY_fetype = 32;
    ENUM_CONST e1{}, e2{};
    // Three separate arrays, of which the first and third start with the same constant. The
    // enumeration check must therefore look at the first slot and not at the array's address: en_a
    // matches en_c but not en_b.
    void *info1[4] = {&e1}, *info2[4] = {&e2}, *info1b[4] = {&e1};
    en_a.TY_flags = en_b.TY_flags = en_c.TY_flags = TYF_ENUM;
    en_a.TY_info = info1;
    en_b.TY_info = info2;
    en_c.TY_info = info1b;
    TY ptr_a{}, ptr_b{}, ref{}, func_a{}, func_b{}, st_a{}, st_b{}, tmpl{}, odd{};
    ptr_a.TY_kind = ptr_b.TY_kind = ref.TY_kind = KIND_POINTER;
    ptr_a.TY_info = reinterpret_cast<void **>(&w.i4);
    ptr_b.TY_info = reinterpret_cast<void **>(&w.i4_copy);
    ref.TY_info = reinterpret_cast<void **>(&w.i4);
    ref.TY_fetype = 44;  // a reference
    FLD first{};
    void *st_info[4] = {&first}, *st_info2[4] = {&first};
    st_a.TY_kind = st_b.TY_kind = KIND_STRUCT;
    st_a.TY_info = st_info;
    st_b.TY_info = st_info2;
    // The const on st_b is ignored with flags 0 and makes the pair differ with SIM_CONST, although
    // both structs start with the same member.
    st_b.TY_qual = TQ_CONST;
    PARAM p1{}, p2{};
    p1.PARAM_flags = p2.PARAM_flags = PARAMINFO;
    p1.PARAM_type = &w.i4;
    p2.PARAM_type = &w.i4_copy;
    void *fa[4] = {&w.i4, &p1}, *fb[4] = {&w.i4_copy, &p2};
    func_a.TY_kind = func_b.TY_kind = KIND_FUNCTION;
    func_a.TY_info = fa;
    func_b.TY_info = fb;
    tmpl.TY_kind = KIND_TMPL_PARAM;
    struct Row {
        const char *what;
        TY *a, *b;
        int32_t flags, similar;
    } rows[] = {
        {"same type", &w.i4, &w.i4, 0xF, 1},
        {"one machine type", &w.i4, &w.i4_copy, 0xF, 1},
        {"other machine type", &w.i4, &w.r8, 0, 0},
        {"other kind", &w.i4, &ptr_a, 0, 0},
        {"const ignored", &w.i4_const, &w.i4, 0, 1},
        {"const asked", &w.i4_const, &w.i4_copy, SIM_CONST, 0},
        {"const asked, unqualified link not followed", &w.i4_const, &w.i4, SIM_CONST, 0},
        {"volatile asked", &vol, &w.i4_copy, SIM_VOLATILE, 0},
        {"volatile not asked", &vol, &w.i4_copy, SIM_CONST, 1},
        {"U asked", &u_q, &w.i4_copy, SIM_U, 0},
        {"U not asked", &u_q, &w.i4_copy, SIM_CONST | SIM_VOLATILE, 1},
        {"front-end code asked", &fe_a, &fe_b, SIM_FETYPE, 0},
        {"front-end code not asked", &fe_a, &fe_b, 0, 1},
        {"enumerations with other constants", &en_a, &en_b, SIM_ENUM, 0},
        {"enumerations with one first constant", &en_a, &en_c, SIM_ENUM, 1},
        {"enumeration against a plain int", &en_a, &w.i4, SIM_ENUM, 0},
        {"enumeration not asked", &en_a, &en_b, 0, 1},
        {"pointers to alike types", &ptr_a, &ptr_b, 0xF, 1},
        {"reference and pointer, codes asked", &ptr_a, &ref, SIM_FETYPE, 0},
        {"reference and pointer, codes not asked", &ptr_a, &ref, 0, 1},
        {"structs with one member list", &st_a, &st_b, 0, 1},
        {"structs, const asked", &st_a, &st_b, SIM_CONST, 0},
        {"functions", &func_a, &func_b, 0, 1},
        {"template parameters", &tmpl, &tmpl, 0, 1},  // one type
        {"missing type", &w.i4, nullptr, 0, 0},
    };
    for (const Row &r : rows) EXPECT_EQ(Similar_Types(r.a, r.b, r.flags), r.similar) << r.what;
    // A copy has the same contents at another address. The row above gave 1 for tmpl against
    // itself, so the 0 here shows that template parameters match by identity.
    TY tmpl2 = tmpl;
    EXPECT_EQ(Similar_Types(&tmpl, &tmpl2, 0), 0);
    odd.TY_kind = 9;
    // Two objects are needed, because one type compared with itself could be answered before its
    // kind is looked at. Kind 9 makes the call stop the program, so it runs under run_stopping and
    // the low byte of the status is compared with 25.
    TY odd2 = odd;
    auto stop = mdtest::run_stopping([&] { Similar_Types(&odd, &odd2, 0); });
    EXPECT_EQ(stop.status & 0xFF, 25);
}

// The walk goes on until a type has no link: q2 leads to q1, then to base, whose TY_unq is null. A
// null type comes back as null.
TEST(SimilarTypes, UnqualifiedTypeFollowsTheLinks) {
    TY base{}, q1{}, q2{};
    q1.TY_unq = &base;
    q2.TY_unq = &q1;
    EXPECT_EQ(Unqualified_Type(&q2), &base);
    EXPECT_EQ(Unqualified_Type(&base), &base);
    EXPECT_EQ(Unqualified_Type(nullptr), nullptr);
}

// The checks build on each other: b2 keeps its changed type and flags from one step to the next,
// so their order matters. Two empty lists are alike.
TEST(SimilarParams, KindsFlagsAndTypes) {
    TY i4{}, r8{};
    i4.TY_kind = r8.TY_kind = KIND_SCALAR;
    i4.TY_btype = BETYPE_I4;
    r8.TY_btype = BETYPE_R8;
    PARAM a1{}, a2{}, b1{}, b2{};
    a1.PARAM_next = &a2;
    b1.PARAM_next = &b2;
    a1.PARAM_flags = b1.PARAM_flags = PARAMINFO;
    a2.PARAM_flags = b2.PARAM_flags = PARAMINFO;
    a1.PARAM_type = b1.PARAM_type = &i4;
    a2.PARAM_type = &i4;
    b2.PARAM_type = &i4;
    EXPECT_EQ(Similar_Params(&a1, &b1), 1);
    EXPECT_EQ(Similar_Params(nullptr, nullptr), 1);
    // Starting at b2 gives a list of one entry against the two that begin at a1.
    EXPECT_EQ(Similar_Params(&a1, &b2), 0);  // one list ends first
    b2.PARAM_type = &r8;
    EXPECT_EQ(Similar_Params(&a1, &b1), 0);
    b2.PARAM_flags |= 1u << 12;  // bit 12 differs: the types are not compared
    EXPECT_EQ(Similar_Params(&a1, &b1), 1);
    b2.PARAM_flags |= 1u << 3;   // bit 3 must agree
    EXPECT_EQ(Similar_Params(&a1, &b1), 0);
    // A plain assignment, which also clears bits 3 and 12 set above, so the kind is what makes
    // this pair differ.
    b2.PARAM_flags = TMPLINFO;
    EXPECT_EQ(Similar_Params(&a1, &b1), 0);  // kinds differ
    // Both second entries now have the same kind, and the result is 1 although their types are
    // still i4 and r8.
    a2.PARAM_flags = TMPLINFO;
    EXPECT_EQ(Similar_Params(&a1, &b1), 1);  // other kinds compare by kind alone
}

}  // namespace
