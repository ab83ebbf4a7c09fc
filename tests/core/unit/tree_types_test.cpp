// Types of trees: the operator rule table, TO_TN by size, SPLIT, KQ, Return_Type, the conversion
// table and Promote_Type, qualified copies, and the volatile-reference test with each defvol mask.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/ir/aux_syms.h"
#include "core/ir/aux_types.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/ir/ir_file.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_codes.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

// The basic types of the IR header, made here: one scalar per machine type.
struct BasicTypes {
    // Indexed by machine type code: 0 is the bad type, 1 to 4 are I1 to I8, 5 to 8 are U1 to U8,
    // and 9 to 11 are R4, R8 and R16.
    TY types[12]{};
    TY *saved[12];
    // These initializers run before the constructor body, so they hold the globals as they were
    // before this fixture or its test changes them.
    int32_t saved_lang = IR_Language;
    int32_t saved_kq = Tcon_Settings.kq;
    int32_t saved_vol = Default_Volatile_Bits;
    // Trees, made types and literals left from before are dropped first, so the test starts with
    // nodes and constants that refer to the twelve types installed here.
    BasicTypes() {
        static const int32_t sizes[12] = {0, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 16};
        pu_release();
        Init_Tree_Statics();
        Aux_Reset();
        Tree_Types_Reset();
        Literal_Hash_Reset();
        for (int32_t i = 0; i < 12; ++i) {
            // The old entry is kept before its slot is overwritten. The destructor must put all
            // twelve back, because the table would otherwise point into a fixture that is gone.
            saved[i] = Be_Type_Tbl[i];
            types[i].TY_kind = KIND_SCALAR;
            types[i].TY_btype = uint8_t(i);
            types[i].TY_size = sizes[i];
            // Alignment follows size up to 8: R16 has size 16 but alignment 8, and code 0 has zero
            // for both.
            types[i].TY_align = uint8_t(sizes[i] > 8 ? 8 : sizes[i]);
            Be_Type_Tbl[i] = &types[i];
        }
        // RuleTable changes this to 1 near its end to get the FORTRAN answer for TO_ADDR.
        IR_Language = 2;
    }
    // The switches go back before Tree_Types_Reset, because the conversion table depends on kq and
    // one formed under a test's setting must not reach the next test.
    ~BasicTypes() {
        for (int32_t i = 0; i < 12; ++i) Be_Type_Tbl[i] = saved[i];
        IR_Language = saved_lang;
        Tcon_Settings.kq = saved_kq;
        Default_Volatile_Bits = saved_vol;
        Tree_Types_Reset();
        // The constants made here point at this scope's types.
        Literal_Hash_Reset();
        Aux_Reset();
        pu_release();
    }
    // Hands out the address of the fixture's own object. Tests that compare pointers therefore
    // demand this very type, and an equal copy would fail.
    TY *b(int32_t code) { return &types[code]; }
};

// Builds a leaf on the stack and returns what Copy_Node makes of it, since the local node ends
// with the call. The meaning of val depends on op: a symbol for TK_ID, a field for TO_FLD. The
// node keeps the pointer, so the symbol or field must outlive it, and later changes to that object
// show through the node.
ND *leaf_node(int32_t op, void *val) {
    ND n{};
    n.ND_op = int16_t(op);
    n.ND_val = val;
    return Copy_Node(&n);
}

// A null type becomes -1, which is no type code, so a missing type shows up as a failed comparison
// and not as a crash.
int32_t code_of(const TY *t) { return t ? int32_t(t->TY_btype) : -1; }

// Every row has the same I4 kid, so an answer such as R8 for OP_FADDDDD comes from the operator
// and not from the kid. Setting kq to 1 turns OP_FADDDDD and TK_DOUBLE_CONST into R4, while
// TO_BYTE8F stays R8.
TEST(TreeType, FixedResultsAndKq) {
    BasicTypes bt;
    ND *k = Make_Int_Const_Node(5, BETYPE_I4);
    struct Row {
        int32_t op;
        int32_t kq;
        int32_t want;
    } rows[] = {
        {OP_ILT, 0, BETYPE_I4},          {OP_FADDDDD, 0, BETYPE_R8}, {OP_FADDDDD, 1, BETYPE_R4},
        {TK_DOUBLE_CONST, 1, BETYPE_R4}, {TO_BYTE8F, 1, BETYPE_R8},  {OP_ZEXT48, 0, BETYPE_U8},
        {OP_FLOATQS, 0, BETYPE_R16},     {OP_LOADADDR, 0, BETYPE_U4},
    };
    for (const Row &r : rows) {
        // The switch is set before the type is asked for, row by row, so the rows do not depend on
        // their order.
        Tcon_Settings.kq = r.kq;
        EXPECT_EQ(code_of(Tree_Type(Make_Node1(r.op, k))), r.want) << Op_Name(r.op) << " kq " << r.kq;
    }
}

// Compares type addresses, not codes, and gives the kids of one node different types where it can,
// so the expected type shows which kid the rule follows.
TEST(TreeType, RuleTable) {
    BasicTypes bt;
    ST var{}, fn{};
    var.ST_moreflags = CLASS_VAR;
    TY arr{}, ptr{}, ftype{}, st{}, fld_ty{};
    // For an array, TY_info points to a vector whose first word is the element type; the other
    // five words stay null.
    void *arr_info[6] = {bt.b(BETYPE_I2)};
    arr.TY_kind = KIND_ARRAY;
    arr.TY_info = arr_info;
    ptr.TY_kind = KIND_POINTER;
    ptr.TY_size = 4;
    // For a pointer there is no vector: TY_info is itself the pointed-to type, hence the cast.
    ptr.TY_info = reinterpret_cast<void **>(bt.b(BETYPE_U2));
    // For a function the first word is the result type, and the null after it ends the list.
    void *f_info[2] = {bt.b(BETYPE_R4), nullptr};
    ftype.TY_kind = KIND_FUNCTION;
    ftype.TY_info = f_info;
    // A function symbol's type is its result type (the function type is ST_func_type).
    fn.ST_moreflags = CLASS_FUNC;
    fn.ST_type = bt.b(BETYPE_R4);
    fn.ST_func_type = &ftype;
    fn.ST_name = const_cast<char *>("fn");
    st.TY_kind = KIND_STRUCT;
    // A copy of U1 has its own address, so a row that expects &fld_ty passes when the type is
    // taken from the field and fails when it is looked up by code.
    fld_ty = *bt.b(BETYPE_U1);
    FLD fld{};
    fld.FLD_type = &fld_ty;

    ND *ivar = leaf_node(TK_ID, &var);
    ND *k = Make_Int_Const_Node(1, BETYPE_I4);
    ND *r8 = Make_Zero_Const_Node(BETYPE_R8);
    ND *l8 = Make_Int_Const_Node(1, BETYPE_U8);
    ND *fid = leaf_node(TK_ID, &fn);
    ND *ty_u2 = Make_Ty_Node(bt.b(BETYPE_U2));
    ND *ty_i8 = Make_Ty_Node(bt.b(BETYPE_I8));
    ND *fldleaf = leaf_node(TO_FLD, &fld);

    struct Row {
        const char *what;
        ND *tree;
        TY *want;
    };
    // ivar was made while var had no type. Both ivar and varr hold &var, so setting the type here
    // is enough for the TO_VAL row to find I8.
    var.ST_type = bt.b(BETYPE_I8);
    ND *varr = leaf_node(TK_ID, &var);
    ST arr_sym{};
    arr_sym.ST_moreflags = CLASS_VAR;
    arr_sym.ST_type = &arr;
    ST ptr_sym{};
    ptr_sym.ST_moreflags = CLASS_VAR;
    ptr_sym.ST_type = &ptr;
    ST st_sym{};
    st_sym.ST_moreflags = CLASS_VAR;
    st_sym.ST_type = &st;
    // A symbol written without a type: what is reached through it has none either.
    ST untyped{};
    untyped.ST_moreflags = CLASS_VAR;
    // Read the mixed rows by kid: OP_IADD of U8 and I4 gives U8 and OP_BXORN of I4 and U8 gives
    // I4, both the first kid; TO_SELECT of I4, U8, R8 gives the second; TO_JAVA_ARRAYELT and
    // TO_COMMA give the third. OP_MERGE of two I4 kids gives I8, but U8 when the first kid is a
    // TO_BYTE4 of a U8.
    Row rows[] = {
        {"TK_ID", varr, bt.b(BETYPE_I8)},
        {"TK_LABEL", leaf_node(TK_LABEL, &var), bt.b(BETYPE_U4)},
        {"TO_CALL", Make_Node1(TO_CALL, fid), bt.b(BETYPE_R4)},
        {"TO_VAL", Make_Node1(TO_VAL, ivar), bt.b(BETYPE_I8)},
        {"OP_IADD", Make_Node2(OP_IADD, l8, k), bt.b(BETYPE_U8)},
        {"OP_BXORN", Make_Node2(OP_BXORN, k, l8), bt.b(BETYPE_I4)},
        {"OP_MOV_NE0", Make_Node2(OP_MOV_NE0, r8, k), bt.b(BETYPE_R8)},
        {"TO_SELECT", Make_Node3(TO_SELECT, k, l8, r8), bt.b(BETYPE_U8)},
        {"TO_JAVA_ARRAYELT", Make_Node3(TO_JAVA_ARRAYELT, k, k, r8), bt.b(BETYPE_R8)},
        {"TO_COMMA", Make_Node3(TO_COMMA, k, r8, l8), bt.b(BETYPE_U8)},
        {"TO_ARRAYELT", Make_Node2(TO_ARRAYELT, leaf_node(TK_ID, &arr_sym), k), bt.b(BETYPE_I2)},
        {"TO_DEREF", Make_Node1(TO_DEREF, leaf_node(TK_ID, &ptr_sym)), bt.b(BETYPE_U2)},
        {"OP_CLOAD", Make_Node1(OP_CLOAD, leaf_node(TK_ID, &ptr_sym)), bt.b(BETYPE_U2)},
        {"TO_ARRAYELT untyped", Make_Node2(TO_ARRAYELT, leaf_node(TK_ID, &untyped), k), nullptr},
        {"TO_ARRAYELT of a scalar", Make_Node2(TO_ARRAYELT, varr, k), nullptr},
        {"TO_DEREF untyped", Make_Node1(TO_DEREF, leaf_node(TK_ID, &untyped)), nullptr},
        {"OP_CLOAD untyped", Make_Node1(OP_CLOAD, leaf_node(TK_ID, &untyped)), nullptr},
        {"TO_MOS plain", Make_Node2(TO_MOS, leaf_node(TK_ID, &st_sym), fldleaf), &fld_ty},
        {"TO_GETFIELD", Make_Node2(TO_GETFIELD, k, fldleaf), &fld_ty},
        {"TO_FLD", fldleaf, &fld_ty},
        {"TO_STRUCT", Make_Node2(TO_STRUCT, k, ty_u2), bt.b(BETYPE_U2)},
        {"TO_TY", ty_u2, bt.b(BETYPE_U2)},
        {"TO_TAS", Make_Node2(TO_TAS, ty_i8, k), bt.b(BETYPE_I8)},
        {"TO_TN_INSCH_TY", Make_Node2(TO_TN_INSCH_TY, k, ty_i8), bt.b(BETYPE_I8)},
        {"TO_BYTE8 float", Make_Node1(TO_BYTE8, r8), bt.b(BETYPE_R8)},
        {"TO_BYTE8 int", Make_Node1(TO_BYTE8, k), bt.b(BETYPE_I8)},
        {"OP_MERGE float", Make_Node2(OP_MERGE, r8, k), bt.b(BETYPE_R8)},
        {"OP_MERGE int", Make_Node2(OP_MERGE, k, k), bt.b(BETYPE_I8)},
        {"OP_MERGE of BYTE4", Make_Node2(OP_MERGE, Make_Node1(TO_BYTE4, l8), k), bt.b(BETYPE_U8)},
        {"OP_SPLIT R8", Make_Node1(OP_SPLIT, r8), bt.b(BETYPE_R4)},
        {"OP_SPLIT I8", Make_Node1(OP_SPLIT, varr), bt.b(BETYPE_I4)},
        {"OP_SPLIT U8", Make_Node1(OP_SPLIT, l8), bt.b(BETYPE_U4)},
        {"OP_NEW", Make_Node1(OP_NEW, k), bt.b(BETYPE_I4)},
        {"TK_CHAR_LIT", leaf_node(TK_CHAR_LIT, nullptr), bt.b(BETYPE_I1)},
        {"OP_UCOPY", Make_Node1(OP_UCOPY, l8), bt.b(BETYPE_U8)},
    };
    // A null in the want column is a real expectation: a tree reached through an untyped symbol
    // must yield null without stopping.
    for (const Row &r : rows) EXPECT_EQ(Tree_Type(r.tree), r.want) << r.what;

    // The address of a variable is a pointer to its type, made once; of a function a pointer to
    // a function type; under FORTRAN plain I4.
    TY *p = Tree_Type(Make_Node1(TO_ADDR, varr));
    // An assertion and not an expectation, because the next line follows the pointer type's
    // TY_info.
    ASSERT_EQ(p->TY_kind, KIND_POINTER);
    EXPECT_EQ(TY_pointed(p), bt.b(BETYPE_I8));
    // TO_REF must find the pointer type already made for TO_ADDR, which is why p itself is
    // expected.
    EXPECT_EQ(Tree_Type(Make_Node1(TO_REF, varr)), p);
    TY *pf = Tree_Type(Make_Node1(TO_ADDR, fid));
    ASSERT_EQ(pf->TY_kind, KIND_POINTER);
    ASSERT_EQ(TY_pointed(pf)->TY_kind, KIND_FUNCTION);
    EXPECT_EQ(TY_ret_type(TY_pointed(pf)), bt.b(BETYPE_R4));
    // Asked again: the same made types.
    EXPECT_EQ(Tree_Type(Make_Node1(TO_ADDR, fid)), pf);
    // Done last, since every earlier row relies on language 2. The same tree as for p now gives
    // I4, so the pointer type made before must not be returned.
    IR_Language = 1;
    EXPECT_EQ(Tree_Type(Make_Node1(TO_ADDR, varr)), bt.b(BETYPE_I4));
}

// The size alone does not settle the type. An integer TN of size 1 gives I8 just as size 8 does, a
// float TN of size 16 gives R8, and a float of size 8 gives R8 or, with kq set, R4.
TEST(TreeType, TnLeavesBySize) {
    BasicTypes bt;
    struct Row {
        int32_t size;
        bool is_float;
        int32_t kq;
        int32_t want;
    } rows[] = {
        {1, false, 0, BETYPE_I8}, {2, false, 0, BETYPE_I2}, {4, false, 0, BETYPE_I4}, {8, false, 0, BETYPE_I8},
        {4, true, 0, BETYPE_R4},  {8, true, 0, BETYPE_R8},  {8, true, 1, BETYPE_R4},  {16, true, 0, BETYPE_R8},
    };
    for (const Row &r : rows) {
        // The node refers to this local TN, so the node is made and asked for its type within one
        // turn of the loop.
        TN tn{};
        tn.TN_size = int16_t(r.size);
        tn.TN_flags = r.is_float ? uint32_t(TN_FLOAT) : 0u;
        Tcon_Settings.kq = r.kq;
        EXPECT_EQ(code_of(Tree_Type(Make_TN_Node(&tn))), r.want) << r.size << (r.is_float ? " float" : "");
    }
}

// Each row must stop and leave its text in the captured error output. The texts are matched as
// parts of the output: the one for Return_Type ends at 0x because the digits after it change from
// run to run.
TEST(TreeType, StopsWithText) {
    BasicTypes bt;
    mdtest::ShowInternalText show;
    ST var{};
    var.ST_moreflags = CLASS_VAR;
    var.ST_type = bt.b(BETYPE_I4);
    // The name is needed because the message for a non-function callee quotes it, as in 'v'.
    var.ST_name = const_cast<char *>("v");
    ND *k = Make_Int_Const_Node(1, BETYPE_I4);
    struct Row {
        ND *tree;
        bool return_type;
        const char *text;
    } rows[] = {
        {Make_Node1(OP_SPLIT, k), false, "kid of SPLIT expected to be R8. Is BETYPE_I4"},
        {Make_Node1(TO_CALL, leaf_node(TK_ID, &var)), false, "Non func class ST 'v' as func ? "},
        {k, true, "Bad node TK_INT_CONST in Return_Type(0x"},
        {Make_Node1(OP_LOAD, k), false, "OP_LOAD not yet implemented in Aux_Tree_Type"},
    };
    for (const Row &r : rows) {
        // The call runs inside run_stopping so that a stop ends this row and not the whole test
        // program; status and err then tell how it went.
        auto res = mdtest::run_stopping([&] {
            if (r.return_type) Return_Type(r.tree);
            else Tree_Type(r.tree);
        });
        EXPECT_NE(res.status, -1) << r.text;
        EXPECT_NE(res.err.find(r.text), std::string::npos) << res.err;
    }
}

// Asks for the result type of a callee written as a plain function, its address, a dereferenced
// address, the last kid of a comma, and a dereferenced pointer variable.
TEST(TreeType, ReturnTypeForms) {
    BasicTypes bt;
    TY ftype{};
    void *f_info[2] = {bt.b(BETYPE_U1), nullptr};
    ftype.TY_kind = KIND_FUNCTION;
    ftype.TY_info = f_info;
    ST fn{};
    fn.ST_moreflags = CLASS_FUNC;
    // The symbol's own type and the first word of its function type are both U1, so either way of
    // finding the result satisfies the first four checks.
    fn.ST_type = bt.b(BETYPE_U1);
    fn.ST_func_type = &ftype;
    TY fptr{};
    fptr.TY_kind = KIND_POINTER;
    fptr.TY_info = reinterpret_cast<void **>(&ftype);
    ST pv{};
    // This symbol is a variable, so its result type has to be found through its type: pointer,
    // then function, then f_info[0], which is U1.
    pv.ST_moreflags = CLASS_VAR;
    pv.ST_type = &fptr;
    ND *f = leaf_node(TK_ID, &fn);
    EXPECT_EQ(Return_Type(f), bt.b(BETYPE_U1));
    EXPECT_EQ(Return_Type(Make_Node1(TO_ADDR, f)), bt.b(BETYPE_U1));
    EXPECT_EQ(Return_Type(Make_Node1(TO_DEREF, Make_Node1(TO_ADDR, f))), bt.b(BETYPE_U1));
    EXPECT_EQ(Return_Type(Make_Node2(TO_COMMA, Make_Int_Const_Node(0, BETYPE_I4), f)), bt.b(BETYPE_U1));
    // A call through a pointer variable: the result word of the pointed-to function type.
    EXPECT_EQ(Return_Type(Make_Node1(TO_DEREF, leaf_node(TK_ID, &pv))), bt.b(BETYPE_U1));
}

TEST(TreeType, FloatTypes) {
    BasicTypes bt;
    // Codes 9 to 11 (R4, R8, R16) are float and 1 to 8 are not; code 0 is left out.
    for (int32_t c = 1; c <= 11; ++c)
        EXPECT_EQ(Is_Float_Type(bt.b(c)), c >= BETYPE_R4 ? 1 : 0) << c;
    // The kind stays KIND_STRUCT throughout and TY_fetype alone changes, so the different answers
    // for 27 and 40 come from that field.
    TY cx{};
    cx.TY_kind = KIND_STRUCT;
    for (int32_t fe : {25, 26, 27}) {
        cx.TY_fetype = uint8_t(fe);
        EXPECT_EQ(Is_Float_Type(&cx), 1);
    }
    cx.TY_fetype = 40;
    EXPECT_EQ(Is_Float_Type(&cx), 0);
    EXPECT_EQ(Is_Float_Tree(Make_Zero_Const_Node(BETYPE_R16)), 1);
    EXPECT_EQ(Is_Float_Tree(Make_Zero_Const_Node(BETYPE_U8)), 0);
}

TEST(TreeType, QualifiedTypes) {
    BasicTypes bt;
    // A copy, so that the const qualifier and the name do not alter the fixture's shared I4.
    TY field = *bt.b(BETYPE_I4);
    field.TY_qual = TQ_CONST;
    field.TY_name = const_cast<char *>("int");
    TY vol_struct{};
    vol_struct.TY_kind = KIND_STRUCT;
    vol_struct.TY_qual = TQ_VOLATILE;
    vol_struct.TY_flags = 0x20;
    // The qualifiers of both arguments are joined: const from the field and volatile from the
    // struct. Size, code and name come from the field, which must itself stay unchanged, so a new
    // type is returned.
    TY *q = Make_Qualified_Type(&field, &vol_struct);
    EXPECT_NE(q, &field);
    EXPECT_EQ(q->TY_unq, &field);  // field has no unqualified type of its own
    EXPECT_EQ(q->TY_qual & (TQ_CONST | TQ_VOLATILE), TQ_CONST | TQ_VOLATILE);
    EXPECT_EQ(q->TY_flags & TYF_AQ, 0x20);
    EXPECT_EQ(q->TY_btype, BETYPE_I4);
    EXPECT_EQ(q->TY_size, 4);
    EXPECT_STREQ(q->TY_name, "int");
    // A qualified type of a qualified type links to the first one's unqualified type.
    TY plain{};
    // The chain of unqualified types stays one link long: q already points to field, so qq points
    // to field as well and not to q.
    TY *qq = Make_Qualified_Type(q, &plain);
    EXPECT_EQ(qq->TY_unq, &field);
    EXPECT_EQ(qq->TY_u, 0);
    // Made types are on the list of made types.
    EXPECT_EQ(Aux_Made_Types->type, qq);

    // TO_MOS of a volatile struct: a volatile copy of the field type linked to it.
    TY st{};
    st.TY_kind = KIND_STRUCT;
    st.TY_qual = TQ_VOLATILE;
    ST s{};
    s.ST_moreflags = CLASS_VAR;
    s.ST_type = &st;
    FLD f{};
    f.FLD_type = bt.b(BETYPE_I2);
    // The field type I2 is not volatile itself; the qualifier comes from the struct that holds the
    // field. The shared I2 must not be marked, so a linked copy is expected. With a plain struct,
    // as in RuleTable, the field's own type comes back.
    TY *m = Tree_Type(Make_Node2(TO_MOS, leaf_node(TK_ID, &s), leaf_node(TO_FLD, &f)));
    EXPECT_NE(m, bt.b(BETYPE_I2));
    EXPECT_EQ(m->TY_unq, bt.b(BETYPE_I2));
    EXPECT_TRUE(m->TY_qual & TQ_VOLATILE);
    // The same struct is changed in place, so TY_u alone now calls for a copy; the trees are built
    // again for the new question.
    st.TY_qual = 0;
    st.TY_u = 1;
    m = Tree_Type(Make_Node2(TO_MOS, leaf_node(TK_ID, &s), leaf_node(TO_FLD, &f)));
    EXPECT_EQ(m->TY_u, 1);
    EXPECT_EQ(m->TY_unq, bt.b(BETYPE_I2));
}

// Every entry of the conversion table, with and without KQ.
TEST(Promote, ConversionTable) {
    BasicTypes bt;
    // Short local names for the type codes, in code order, so that they can serve both as indexes
    // and, negated, as entries of the table below.
    enum { I1 = 1, I2, I4, I8, U1, U2, U4, U8, R4, R8, R16 };
    // Indexed by source, then target. Zero means nothing to do, a positive entry is the operator
    // that converts directly, and a negative entry is the negated code of a type to go through
    // first. R8 to U1 is -U4: OP_TRUNCUSD gives U4, then TO_TAS_L1 gives U1. I4 to U8 is -I8, so
    // the value is sign-extended before its signedness changes. Both halves of each such route are
    // direct entries, so no conversion needs more than two operators.
    const int32_t want[12][12] = {
        {},
        {0, 0, OP_SEXT12, OP_SEXT14, OP_SEXT18, TO_TAS_L1, -I2, -I4, -I8, -I4, -I4, -I4},
        {0, TO_TAS_I1, 0, OP_SEXT24, OP_SEXT28, TO_TAS_L1, TO_TAS_L2, -I4, -I8, -I4, -I4, -I4},
        {0, TO_TAS_I1, TO_TAS_I2, 0, OP_SEXT48, TO_TAS_L1, TO_TAS_L2, TO_TAS_LOG, -I8, OP_FLOATSS, OP_FLOATDS, OP_FLOATQS},
        {0, TO_TAS_I1, TO_TAS_I2, TO_TAS_INT, 0, TO_TAS_L1, TO_TAS_L2, TO_TAS_LOG, TO_TAS_L8, OP_FLOATSD, OP_FLOATDD,
         OP_FLOATQD},
        {0, TO_TAS_I1, -U2, -U4, -U8, 0, OP_ZEXT12, OP_ZEXT14, OP_ZEXT18, -U4, -U4, -U4},
        {0, TO_TAS_I1, TO_TAS_I2, -U4, -U8, TO_TAS_L1, 0, OP_ZEXT24, OP_ZEXT28, -U4, -U4, -U4},
        {0, TO_TAS_I1, TO_TAS_I2, TO_TAS_INT, -U8, TO_TAS_L1, TO_TAS_L2, 0, OP_ZEXT48, OP_FLOATSUS, OP_FLOATDUS,
         OP_FLOATQUS},
        {0, TO_TAS_I1, TO_TAS_I2, TO_TAS_INT, TO_TAS_I8, TO_TAS_L1, TO_TAS_L2, TO_TAS_LOG, 0, OP_FLOATSUD, OP_FLOATDUD,
         OP_FLOATQUD},
        {0, -I4, -I4, OP_TRUNCSS, OP_TRUNCDS, -U4, -U4, OP_TRUNCUSS, OP_TRUNCUDS, 0, OP_FSTOD, OP_FSTOQ},
        {0, -I4, -I4, OP_TRUNCSD, OP_TRUNCDD, -U4, -U4, OP_TRUNCUSD, OP_TRUNCUDD, OP_FDTOS, 0, OP_FDTOQ},
        {0, -I4, -I4, OP_TRUNCSQ, OP_TRUNCDQ, -U4, -U4, OP_TRUNCUSQ, OP_TRUNCUDQ, OP_FQTOS, OP_FQTOD, 0},
    };
    // Both indexes start at 1 because row 0 and column 0 belong to the bad type and hold no
    // conversions.
    for (int32_t f = 1; f <= 11; ++f)
        for (int32_t t = 1; t <= 11; ++t) EXPECT_EQ(Conv_Table_Entry(f, t), want[f][t]) << f << " -> " << t;

    // Under KQ the double-precision entries take the single operators.
    Tcon_Settings.kq = 1;
    // The lookups above used the table under kq 0, so it is reset after the switch changes and
    // before the next lookups.
    Tree_Types_Reset();
    // With kq set, R8 takes the entries of R4: I4 to R8 gives OP_FLOATSS, which is the I4 to R4
    // entry above, and R8 to U8 gives OP_TRUNCUDS, the R4 to U8 entry.
    struct Kq {
        int32_t from, to, op;
    } kq_rows[] = {
        {I4, R8, OP_FLOATSS},   {I8, R8, OP_FLOATSD},   {U4, R8, OP_FLOATSUS},  {U8, R8, OP_FLOATSUD},
        {R8, I4, OP_TRUNCSS},   {R8, I8, OP_TRUNCDS},   {R8, U4, OP_TRUNCUSS},  {R8, U8, OP_TRUNCUDS},
    };
    for (const Kq &r : kq_rows) EXPECT_EQ(Conv_Table_Entry(r.from, r.to), r.op) << r.from << " -> " << r.to;
}

// The node v is reused with different source types by changing c.ST_type between steps, so each
// step depends on the last type stored there.
TEST(Promote, InsertsConversions) {
    BasicTypes bt;
    ST c{};
    c.ST_moreflags = CLASS_VAR;
    c.ST_type = bt.b(BETYPE_I1);
    ND *v = leaf_node(TK_ID, &c);

    // Unchanged type: the same node.
    EXPECT_EQ(Promote_Type(v, bt.b(BETYPE_I1)), v);

    // I1 to R8: sign extension to I4, then the float conversion.
    ND *r = Promote_Type(v, bt.b(BETYPE_R8));
    // Assertions guard the path downwards: the kids are looked at after the operator above them is
    // known to be the expected one.
    ASSERT_EQ(r->ND_op, OP_FLOATDS);
    ASSERT_EQ(ND_Kid(r, 0)->ND_op, OP_SEXT14);
    EXPECT_EQ(ND_Kid(ND_Kid(r, 0), 0)->ND_val, &c);

    // U1 to I4 goes through U4: zero extension, then the TAS.
    c.ST_type = bt.b(BETYPE_U1);
    r = Promote_Type(v, bt.b(BETYPE_I4));
    ASSERT_EQ(r->ND_op, TO_TAS_INT);
    EXPECT_EQ(ND_Kid(r, 0)->ND_op, OP_ZEXT14);

    // A constant I1 becomes an R8 constant.
    ND *k = Make_Int_Const_Node(-3, BETYPE_I1);
    // The same two steps as for the variable, I1 to I4 to R8, but with a constant kid they are
    // folded away and a constant node is left.
    r = Promote_Type(k, bt.b(BETYPE_R8));
    TCON out;
    // Is_Const_Node returns the type code and fills out with the value; the code must be R8 before
    // the value is read as a double.
    ASSERT_EQ(Is_Const_Node(r, &out), BETYPE_R8);
    EXPECT_EQ(Tcon_Double(out, BETYPE_R8), -3.0);

    // A pointer-typed tree to I2: TO_TAS_INT, then TO_TAS_I2, which folding makes one narrowing cast.
    TY ptr{};
    ptr.TY_kind = KIND_POINTER;
    ptr.TY_size = 4;
    ptr.TY_info = reinterpret_cast<void **>(bt.b(BETYPE_I4));
    ST p{};
    p.ST_moreflags = CLASS_VAR;
    p.ST_type = &ptr;
    r = Promote_Type(leaf_node(TK_ID, &p), bt.b(BETYPE_I2));
    ASSERT_EQ(r->ND_op, TO_TAS_I2);
    EXPECT_EQ(ND_Kid(r, 0)->ND_val, &p);

    // To a pointer: an I4 is wrapped at once; an I1 is first widened to I4.
    c.ST_type = bt.b(BETYPE_I1);
    r = Promote_Type(v, &ptr);
    ASSERT_EQ(r->ND_op, TO_TAS);
    // Kid 0 of a TO_TAS is the type node, whose ND_val is the target type, and kid 1 is the
    // converted operand.
    EXPECT_EQ(ND_Kid(r, 0)->ND_val, &ptr);
    EXPECT_EQ(ND_Kid(r, 1)->ND_op, OP_SEXT14);

    // A struct to a similar struct: an unfolded TAS.
    TY s1{}, s2{};
    // Two separate objects of the same kind, so the addresses show whether the result carries the
    // target type or the source type.
    s1.TY_kind = s2.TY_kind = KIND_STRUCT;
    ST sv{};
    sv.ST_moreflags = CLASS_VAR;
    sv.ST_type = &s1;
    ND *svn = leaf_node(TK_ID, &sv);
    r = Promote_Type(svn, &s2);
    ASSERT_EQ(r->ND_op, TO_TAS);
    EXPECT_EQ(ND_Kid(r, 0)->ND_val, &s2);
    EXPECT_EQ(ND_Kid(r, 1)->ND_val, &sv);
    EXPECT_EQ(Tree_Type(r), &s2);
}

TEST(Promote, MissingConversionStops) {
    BasicTypes bt;
    mdtest::ShowInternalText show;
    TY st{};
    st.TY_kind = KIND_STRUCT;
    // Code 0 is what the message prints as BETYPE_BAD; the struct has no row in the conversion
    // table that could lead to I4.
    st.TY_btype = 0;
    ST s{};
    s.ST_moreflags = CLASS_VAR;
    s.ST_type = &st;
    // The expected text begins with the end of the target's name and runs on to the source type,
    // so both types of the failed request are checked.
    auto res = mdtest::run_stopping([&] { Promote_Type(leaf_node(TK_ID, &s), bt.b(BETYPE_I4)); });
    EXPECT_NE(res.status, -1);
    EXPECT_NE(res.err.find("BETYPE_I4). from_type=BETYPE_BAD can not handle"), std::string::npos) << res.err;
}

// Asks the same trees under four settings of Default_Volatile_Bits. A volatile type gives 1 under
// every mask; for the other trees the mask decides which kind of storage counts as volatile.
TEST(VolatileRef, ByDefvolMask) {
    BasicTypes bt;
    TY vol = *bt.b(BETYPE_I4);
    vol.TY_qual = TQ_VOLATILE;
    auto var = [&](ST *s, int32_t sclass, TY *t) {
        s->ST_moreflags = CLASS_VAR;
        // The storage class sits above the low four bits of ST_flags, and the assignment clears
        // all other flags.
        s->ST_flags = uint32_t(sclass) << 4;
        s->ST_type = t;
        return leaf_node(TK_ID, s);
    };
    // The nodes keep the addresses of these symbols, so they are declared here and not inside the
    // lambda.
    ST g{}, st{}, loc{}, vloc{}, p{}, vp{};
    ND *glob = var(&g, SC_EXTERN, bt.b(BETYPE_I4));
    ND *stat = var(&st, SC_SAVED, bt.b(BETYPE_I4));
    ND *local = var(&loc, SC_LOCAL, bt.b(BETYPE_I4));
    ND *vlocal = var(&vloc, SC_LOCAL, &vol);
    TY ptr{}, vptr{};
    ptr.TY_kind = vptr.TY_kind = KIND_POINTER;
    ptr.TY_info = reinterpret_cast<void **>(bt.b(BETYPE_I4));
    vptr.TY_info = reinterpret_cast<void **>(&vol);
    // The pointer variable is a local, so a 1 for this tree under mask 4 comes from the access
    // through a pointer and not from the variable's own class.
    ND *deref = Make_Node1(TO_DEREF, var(&p, SC_LOCAL, &ptr));
    ND *vderef = Make_Node1(TO_DEREF, var(&vp, SC_LOCAL, &vptr));
    FLD vf{};
    vf.FLD_type = &vol;
    FLD pf{};
    pf.FLD_type = bt.b(BETYPE_I4);
    // The base is a plain local, so the volatile field type alone makes this reference volatile.
    ND *mos_vol_field = Make_Node2(TO_MOS, local, leaf_node(TO_FLD, &vf));
    // The answer must pass through TO_BYTE2 and TO_MOS down to the global base, which gives 1
    // under mask 1 and 0 under the others.
    ND *mos_of_glob = Make_Node1(TO_BYTE2, Make_Node2(TO_MOS, glob, leaf_node(TO_FLD, &pf)));

    struct Row {
        const char *what;
        ND *tree;
        int32_t mask0, mask_glob, mask_stat, mask_ptr;
    } rows[] = {
        {"global", glob, 0, 1, 0, 0},
        {"saved", stat, 0, 0, 1, 0},
        {"local", local, 0, 0, 0, 0},
        {"volatile local", vlocal, 1, 1, 1, 1},
        {"deref", deref, 0, 0, 0, 1},
        {"deref of volatile", vderef, 1, 1, 1, 1},
        {"member volatile", mos_vol_field, 1, 1, 1, 1},
        {"member of global through BYTE2", mos_of_glob, 0, 1, 0, 0},
        {"constant", Make_Int_Const_Node(0, BETYPE_I4), 0, 0, 0, 0},
    };
    // In the order of the four result columns of Row. Bit 1 covers the extern symbol, bit 2 the
    // saved one and bit 4 the access through a pointer; combined bits are not tried.
    const int32_t masks[4] = {0, 1, 2, 4};
    for (const Row &r : rows) {
        const int32_t want[4] = {r.mask0, r.mask_glob, r.mask_stat, r.mask_ptr};
        for (int32_t m = 0; m < 4; ++m) {
            Default_Volatile_Bits = masks[m];
            EXPECT_EQ(Is_Volatile_Ref(r.tree), want[m]) << r.what << " mask " << masks[m];
        }
    }
}

}  // namespace
