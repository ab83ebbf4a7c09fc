// The shared instruction and tree queries: instruction identity, the rebuild with replaced
// operands and its refusals, and the home TN and simple variable leaf of trees.
#include <gtest/gtest.h>

#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/support/memory.h"
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/local/ins_compare.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/optimizer/flow_graph.h"

namespace ins_compare_test {

// Checks queries on instructions and expression trees against small inputs built by hand. Each
// test opens a UnitScope before it makes TNs, symbols or nodes, then compares results mostly by
// pointer, so it matters which object comes back and not just an equal one. Syms supplies the
// symbols behind the identifier leaves: one scalar, one pointer and one structure type, combined
// with a storage form and an optional home TN. Symbols point at the types inside the Syms object,
// which must therefore outlive the trees built on them.
struct Syms {
    TY scalar{}, pointer{}, record{};
    Syms() {
        scalar.TY_kind = KIND_SCALAR;
        scalar.TY_size = 4;
        pointer.TY_kind = KIND_POINTER;
        pointer.TY_size = 4;
        record.TY_kind = KIND_STRUCT;
        record.TY_size = 8;
    }
    ST *var(TY *type, int32_t form, TN *copy = nullptr, int32_t cls = CLASS_VAR) {
        ST *s = static_cast<ST *>(pu_alloc(sizeof(ST)));
        *s = ST{};
        // Class and form live in different words: the class is stored as it is, while the form is
        // shifted above the low eight bits of ST_flags.
        s->ST_moreflags = uint32_t(cls);
        s->ST_flags = uint32_t(form) << 8;
        s->ST_type = type;
        // The copy TN is written for variables only; a symbol of another class drops the argument.
        if (cls == CLASS_VAR) s->STV_copy_TN = copy;
        return s;
    }
};

TEST(SameIns, IdentityOpcodeCountTreeAndOperands) {
    irtest::UnitScope scope;
    TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0), *t = Gen_TN(4, 0), *u = Gen_TN(4, 0);
    ND *tree = nullptr;
    Syms sy;
    ND *leaf = Make_Id_Node(sy.var(&sy.scalar, FORM_MEM));
    // The base for the comparisons below, each of which changes one property, so a wrong answer
    // points at the property that caused it.
    INS *base = fg::Make_Ins(OP_IADD, t, {a, b}, leaf);
    EXPECT_EQ(Same_INS(base, base), 1);
    EXPECT_EQ(Same_INS(base, fg::Make_Ins(OP_IADD, u, {a, b}, leaf)), 1) << "the result does not count";
    EXPECT_EQ(Same_INS(base, fg::Make_Ins(OP_ISUB, t, {a, b}, leaf)), 0);
    // Addition gives the same sum either way round, yet swapped operands count as a different
    // instruction.
    EXPECT_EQ(Same_INS(base, fg::Make_Ins(OP_IADD, t, {b, a}, leaf)), 0) << "operands compare in order";
    EXPECT_EQ(Same_INS(base, fg::Make_Ins(OP_IADD, t, {a, b}, tree)), 0) << "the source tree compares by pointer";
    EXPECT_EQ(Same_INS(base, fg::Make_Ins(OP_IADD, t, {a}, leaf)), 0);
    EXPECT_EQ(Same_INS(base, nullptr), 0);
}

TEST(CopyInsWithOperands, RebuildsOrRefusesWhatCannotBeEncoded) {
    irtest::UnitScope scope;
    TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0), *c = Gen_TN(4, 0), *t = Gen_TN(4, 0);
    Syms sy;
    ND *old_tree = Make_Id_Node(sy.var(&sy.scalar, FORM_MEM));
    ND *new_tree = Make_Id_Node(sy.var(&sy.scalar, FORM_MEM));
    INS *add = fg::Make_Ins(OP_IADD, t, {a, b}, old_tree);
    add->INS_mark = 77;
    TN *five = Gen_Literal_TN(5, 4, 0);
    // Both operands and the tree are replaced at once, while the opcode and the result TN must
    // carry over from the original.
    INS *copy = Copy_INS_With_Operands(new_tree, add, c, five);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, add);
    EXPECT_EQ(copy->INS_opcode, OP_IADD);
    EXPECT_EQ(copy->INS_TN, t);
    EXPECT_EQ(copy->INS_AST, new_tree);
    EXPECT_EQ(copy->INS_opnd[0], c);
    EXPECT_EQ(copy->INS_opnd[1], five);
    EXPECT_EQ(add->INS_opnd[0], a) << "the original is left alone";
    EXPECT_EQ(add->INS_AST, old_tree);

    // Each row offers a new operand pair for an instruction that starts as {a, b}. The immediate
    // limits are those of a signed 16-bit field: -32768 fits and 70000 does not. Subtracting
    // -32768 means adding 32768, one more than the highest value, 32767, so that row is refused
    // although the same literal passes in the addition.
    struct Row {
        const char *what;
        int32_t opcode;
        TN *o0, *o1;
        bool refused;
    } rows[] = {
        {"literal first operand", OP_IADD, five, b, true},
        {"literal without a value", OP_IADD, a, Gen_String_Literal_TN("sym", 1), true},
        {"immediate too wide", OP_IADD, a, Gen_Literal_TN(70000, 4, 0), true},
        {"widest signed immediate", OP_IADD, a, Gen_Literal_TN(-32768, 4, 0), false},
        {"subtraction of the lowest immediate is an addition that does not fit", OP_ISUB, a, Gen_Literal_TN(-32768, 4, 0), true},
        {"shift count out of range", OP_LSHL, a, Gen_Literal_TN(32, 4, 0), true},
        {"register operands", OP_IADD, b, a, false},
    };
    for (const Row &r : rows) {
        // A fresh instruction for each row, so no row depends on what an earlier one did.
        INS *ins = fg::Make_Ins(r.opcode, t, {a, b});
        INS *out = Copy_INS_With_Operands(nullptr, ins, r.o0, r.o1);
        EXPECT_EQ(out == nullptr, r.refused) << r.what;
    }

    // One operand: a literal is fine (a copy of a constant loads it).
    INS *mov = fg::Make_Ins(OP_COPY, t, {a});
    INS *out = Copy_INS_With_Operands(nullptr, mov, five);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->INS_opnd[0], five);
    // Three operands: every one replaced, no immediate rule.
    INS *three = fg::Make_Ins(OP_STORE, t, {a, b, c});
    // The literal now stands first, which the two-operand addition above refuses.
    out = Copy_INS_With_Operands(nullptr, three, five, c, a);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->INS_nopnds, 3);
    EXPECT_EQ(out->INS_opnd[0], five);
    EXPECT_EQ(out->INS_opnd[1], c);
    EXPECT_EQ(out->INS_opnd[2], a);
}

TEST(TreeHomeTn, RegisterFormScalarsAndPointersOnly) {
    irtest::UnitScope scope;
    Syms sy;
    TN *home = Gen_TN(4, 0), *home2 = Gen_TN(4, 0), *home3 = Gen_TN(8, 0);
    ND *reg_scalar = Make_Id_Node(sy.var(&sy.scalar, FORM_REG, home));
    ND *reg_pointer = Make_Id_Node(sy.var(&sy.pointer, FORM_REG, home2));
    // This symbol has the register form and a home TN, so only its structure type can make the
    // query return null.
    ND *reg_record = Make_Id_Node(sy.var(&sy.record, FORM_REG, home3));
    // Shares its home TN with reg_scalar and differs only in form, so a null answer must come from
    // the memory form.
    ND *mem_scalar = Make_Id_Node(sy.var(&sy.scalar, FORM_MEM, home));
    ND *constant = Make_Int_Const_Node(3, BETYPE_I4);
    EXPECT_EQ(Tree_Home_TN(reg_scalar), home);
    EXPECT_EQ(Tree_Home_TN(reg_pointer), home2);
    EXPECT_EQ(Tree_Home_TN(reg_record), nullptr);
    EXPECT_EQ(Tree_Home_TN(mem_scalar), nullptr);
    EXPECT_EQ(Tree_Home_TN(constant), nullptr);
    // The operand alone yields a home TN, as checked above; wrapping it in a dereference must lose
    // it.
    EXPECT_EQ(Tree_Home_TN(Make_Node1(TO_DEREF, reg_scalar)), nullptr) << "only the leaf itself";
    EXPECT_EQ(Tree_Home_TN(nullptr), nullptr);
}

TEST(SimpleVarLeaf, ThroughDerefAndTasToScalarOrPointerLeaf) {
    irtest::UnitScope scope;
    Syms sy;
    ND *p = Make_Id_Node(sy.var(&sy.pointer, FORM_REG));
    ND *r = Make_Id_Node(sy.var(&sy.record, FORM_MEM));
    ND *k = Make_Int_Const_Node(3, BETYPE_I4);
    ND *deref = Make_Node1(TO_DEREF, p);
    // A bare leaf must come back as the very same node.
    EXPECT_EQ(Simple_Var_Leaf(p), p);
    const ND *leaf = Simple_Var_Leaf(deref);
    ASSERT_NE(leaf, nullptr);
    // Through a dereference only the ND_val is compared, so the test does not require the returned
    // node to be p itself.
    EXPECT_EQ(leaf->ND_val, p->ND_val);
    // The TAS node holds a type node first and the variable second, so the search has to go down
    // its second operand.
    ND *tas = Make_Node2(TO_TAS, Make_Ty_Node(&sy.pointer), p);
    leaf = Simple_Var_Leaf(Make_Node1(TO_DEREF, tas));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->ND_val, p->ND_val);
    EXPECT_EQ(Simple_Var_Leaf(Make_Node1(TO_DEREF, r)), nullptr) << "a structure is not simple";
    EXPECT_EQ(Simple_Var_Leaf(Make_Node1(TO_DEREF, k)), nullptr) << "a constant is not a variable";
    // The pointer under the addition would qualify alone, but the search must not pass through
    // arithmetic to reach it.
    EXPECT_EQ(Simple_Var_Leaf(Make_Node1(TO_DEREF, Make_Node2(OP_IADD, p, k))), nullptr);
}

}  // namespace ins_compare_test
