// Constant leaves: shared symbols, TO_TAS looked through, zeros, comparisons over the condition
// table, "Nst" names, and the trees of literal and defined TNs.
#include <gtest/gtest.h>

#include <cstring>

#include "core/md/branch_cond.h"
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "core/ir/type_codes.h"

namespace {

// Lends a test twelve scalar types in Be_Type_Tbl, slot i holding basic type i, and puts the old
// pointers and the kq setting back at the end. All of this state is global, so the scope has to be
// the first local of a test: nodes and symbols made under it point at types that die with it.
struct ConstScope {
    TY types[12]{};
    TY *saved[12];
    int32_t saved_kq = Tcon_Settings.kq;
    ConstScope() {
        pu_release();
        Init_Tree_Statics();
        Const_Nodes_Reset();
        // Constants interned by an earlier test carry that test's (now gone) types.
        Literal_Hash_Reset();
        // The old pointer is saved before its slot is overwritten; the destructor relies on all
        // twelve having been filled.
        for (int32_t i = 0; i < 12; ++i) {
            saved[i] = Be_Type_Tbl[i];
            types[i].TY_kind = KIND_SCALAR;
            types[i].TY_btype = uint8_t(i);
            Be_Type_Tbl[i] = &types[i];
        }
    }
    ~ConstScope() {
        // The table must stop pointing into this object before it goes. The resets that follow
        // drop constants that still refer to these types.
        for (int32_t i = 0; i < 12; ++i) Be_Type_Tbl[i] = saved[i];
        Tcon_Settings.kq = saved_kq;
        Const_Nodes_Reset();
        Literal_Hash_Reset();
        pu_release();
    }
};

TEST(ConstNode, SharedSymbolsAndOperators) {
    ConstScope scope;
    ND *a = Make_Int_Const_Node(5, BETYPE_I4);
    ND *b = Make_Int_Const_Node(5, BETYPE_I4);
    // Sharing happens at the symbol, not the node: two calls give two nodes whose ND_val is the
    // same ST.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->ND_val, b->ND_val);
    const ST *s = static_cast<const ST *>(a->ND_val);
    EXPECT_EQ(ST_Class(s), CLASS_CONST);
    EXPECT_EQ(s->STC_csz, 24);
    EXPECT_EQ(s->ST_type, Be_Type_Tbl[BETYPE_I4]);
    // Same value, other type: another symbol.
    EXPECT_NE(Make_Int_Const_Node(5, BETYPE_U4)->ND_val, a->ND_val);

    // Indexed by type code, so the order matters. Slot 0 is filler, as the loop starts at 1.
    const int32_t ops[12] = {0, TK_I1_CONST, TK_I2_CONST, TK_INT_CONST, TK_I8_CONST, TK_L1_CONST, TK_L2_CONST,
                             TK_LOG_CONST, TK_U8_CONST, TK_REAL_CONST, TK_DOUBLE_CONST, TK_QUAD_CONST};
    for (int32_t t = 1; t <= 11; ++t) {
        ND *z = Make_Zero_Const_Node(t);
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->ND_op, ops[t]) << t;
        TCON c;
        // The result is the constant's type code, which leaves 0 free to mean "not a constant".
        EXPECT_EQ(Is_Const_Node(z, &c), t);
        EXPECT_EQ(c.type, t);
        if (t == BETYPE_R16) EXPECT_EQ(memcmp(&c, &Tcon_R16_Zero, sizeof c), 0);
        else EXPECT_EQ(Targ_Is_Zero(c), 1) << t;
    }
    TCON bad{};
    // 12 is one past the last type code and 0 one before the first; either gives a null node.
    bad.type = 12;
    EXPECT_EQ(Make_Const_Node(bad), nullptr);
    bad.type = 0;
    EXPECT_EQ(Make_Const_Node(bad), nullptr);

    // The low word comes first: (1, 2) is 2 * 2^32 + 1 = 8589934593.
    ND *big = Make_Int64_Const_Node(1, 2, BETYPE_U8);
    TCON c;
    ASSERT_EQ(Is_Const_Node(big, &c), BETYPE_U8);
    EXPECT_EQ(Tcon_Int64(c), (uint64_t(2) << 32) | 1);
}

TEST(ConstNode, LooksThroughTas) {
    ConstScope scope;
    ND *seven = Make_Int_Const_Node(7, BETYPE_U4);
    ND *tas = Make_Node2(TO_TAS, Make_Ty_Node(Be_Type_Tbl[BETYPE_U4]), seven);
    ND *tas2 = Make_Node2(TO_TAS, Make_Ty_Node(Be_Type_Tbl[BETYPE_U4]), tas);
    // c and d both start zeroed because memcmp below looks at every byte, also those that a call
    // might leave unwritten.
    TCON c{};
    EXPECT_EQ(Is_Const_Node(tas2, &c), BETYPE_U4);
    EXPECT_EQ(Targ_To_Host(c), 7);
    TCON d{};
    Const_Node_Tcon(&d, tas);
    EXPECT_EQ(memcmp(&c, &d, sizeof c), 0);
    // Not constants: other leaves and the constant operators without a table row.
    ST v{};
    v.ST_moreflags = CLASS_VAR;
    EXPECT_EQ(Is_Const_Node(Make_Id_Node(&v), nullptr), 0);
    // A copy of a good constant leaf with just the operator changed, so a result of 0 can come
    // only from the operator.
    ND other = *seven;
    for (int32_t op : {TK_CHAR_LIT, TK_UINT_CONST, TK_U16_CONST, TK_I16_CONST}) {
        other.ND_op = int16_t(op);
        EXPECT_EQ(Is_Const_Node(&other, nullptr), 0) << op;
    }
}

TEST(ConstNode, CompareOverTheConditionTable) {
    ConstScope scope;
    for (int32_t kq = 0; kq <= 1; ++kq) {
        Tcon_Settings.kq = kq;
        for (int32_t cond = 0; cond < COND_OPCODE_COUNT; ++cond) {
            // Looked up inside the kq loop, so the expected and the actual result are taken under
            // the same setting.
            int32_t op = Cond_Opcode(cond);
            if (op == 0) continue;
            // Operands of the operator's own kind: I4 for the integer compares, the float
            // types by the compare's letters.
            int32_t type = BETYPE_I4;
            // These range tests lean on the numbering of the opcodes: an operator added between
            // the first and last of a family is given that family's operand type.
            if (op >= OP_ULT && op <= OP_UGE) type = BETYPE_U4;
            else if (op >= OP_FLTSS && op <= OP_FNESS) type = BETYPE_R4;
            else if (op >= OP_FLTDD && op <= OP_FNEDD) type = BETYPE_R8;
            else if (op >= OP_FLTSD && op <= OP_FNEDS) continue;  // mixed widths: not in the table's use
            else if (op >= OP_FLTQQ && op <= OP_FNEQQ) type = BETYPE_R16;
            TCON two, three;
            if (type >= BETYPE_R4) {
                Host_To_Targ_Float(&two, type, 2.0);
                Host_To_Targ_Float(&three, type, 3.0);
            } else {
                Host_To_Targ(&two, type, 2);
                Host_To_Targ(&three, type, 3);
            }
            ND *a = Make_Const_Node(two), *b = Make_Const_Node(three);
            TCON expect;
            // Targ_Op is the reference. Its result is reduced to 0 or 1, the form Const_Compare
            // must return.
            Targ_Op(&expect, op, two, three, nullptr);
            EXPECT_EQ(Const_Compare(a, cond, b), Targ_To_Host(expect) != 0 ? 1 : 0) << Branch_Cond_Name(cond);
            // Equal operands tell strict from non-strict: 2 against 3 satisfies both < and <=, 2
            // against 2 only <=.
            Targ_Op(&expect, op, two, two, nullptr);
            EXPECT_EQ(Const_Compare(a, cond, a), Targ_To_Host(expect) != 0 ? 1 : 0) << Branch_Cond_Name(cond);
        }
    }
    // Direct cases: 2 < 3 holds, 3 < 2 does not.
    Tcon_Settings.kq = 0;
    // Stays -1 if no condition maps to OP_ILT; the assertion then ends the test before -1 is used
    // as a condition.
    int32_t lt = -1;
    for (int32_t cond = 0; cond < COND_OPCODE_COUNT; ++cond)
        if (Cond_Opcode(cond) == OP_ILT) lt = cond;
    ASSERT_GE(lt, 0);
    ND *two = Make_Int_Const_Node(2, BETYPE_I4), *three = Make_Int_Const_Node(3, BETYPE_I4);
    EXPECT_EQ(Const_Compare(two, lt, three), 1);
    EXPECT_EQ(Const_Compare(three, lt, two), 0);
}

TEST(ConstNode, NstSymbols) {
    ConstScope scope;
    ST *k = static_cast<ST *>(Make_Int_Const_Node(1, BETYPE_I4)->ND_val);
    ST *n0 = Make_Nst_Symbol(k);
    // The same constant again still gets a new symbol with the next number; nothing is shared
    // here.
    ST *n1 = Make_Nst_Symbol(k);
    EXPECT_STREQ(n0->ST_name, "Nst.0");
    EXPECT_STREQ(n1->ST_name, "Nst.1");
    EXPECT_EQ(ST_Class(n0), CLASS_VAR);
    EXPECT_EQ(ST_Sclass(n0), SC_STATIC);
    // Its own base at offset 0, so it does not lie inside another symbol.
    EXPECT_EQ(n0->ST_base, n0);
    EXPECT_EQ(n0->ST_ofst, 0);
    EXPECT_EQ(n0->ST_type, Be_Type_Tbl[BETYPE_I1]);
}

TEST(ConstNode, TreesOfTns) {
    ConstScope scope;
    TN small{}, wide{}, text{}, plain{};
    // With both flags set, the tree is built from TN_litvalue and the size picks the type: 4 gives
    // I4, 8 gives I8.
    small.TN_flags = wide.TN_flags = TN_LIT | TN_HAS_VALUE;
    small.TN_size = 4;
    small.TN_litvalue = -9;
    wide.TN_size = 8;
    wide.TN_litvalue = 12;
    // A literal without TN_HAS_VALUE has no number to build a constant from, hence the null tree.
    text.TN_flags = TN_LIT;
    TCON c;
    EXPECT_EQ(Is_Const_Node(TN_Tree(&small), &c), BETYPE_I4);
    EXPECT_EQ(Targ_To_Host(c), -9);
    EXPECT_EQ(Is_Const_Node(TN_Tree(&wide), &c), BETYPE_I8);
    EXPECT_EQ(TN_Tree(&text), nullptr);
    EXPECT_EQ(TN_Tree(&plain), nullptr);
    // A TN without a definition has no tree, and that counts as not constant.
    EXPECT_EQ(TN_Is_From_Const(&plain), 0);

    INS def{};
    def.INS_AST = Make_Int_Const_Node(4, BETYPE_I2);
    plain.TN_def = &def;
    // The tree is the defining instruction's own node, not a copy.
    EXPECT_EQ(TN_Tree(&plain), def.INS_AST);
    EXPECT_EQ(TN_Is_From_Const(&plain), 1);
    ST v{};
    v.ST_moreflags = CLASS_VAR;
    // Only the tree behind the definition changes, and the answer follows it: it is worked out
    // from the definition on each call.
    def.INS_AST = Make_Id_Node(&v);
    EXPECT_EQ(TN_Is_From_Const(&plain), 0);
}

}  // namespace
