// Conditions and selections as control flow: comparisons as values (branch-free against 0, else
// a selection), TO_SELECT through a spill temporary and three blocks, conditional branches with
// the condition table, and the choice between the value and control-flow forms of AND / OR.
// Every selection and branch works against the tops of the builder's true, false and join stacks.
#include <utility>

#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/ir/frame_slots.h"
#include "core/ir/ir_file.h"
#include "core/irb/irb_addr.h"
#include "core/irb/irb_expr.h"
#include "core/irb/irb_expr_parts.h"
#include "core/irb/irb_state.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/md/targ_imm.h"
#include "core/tcon/tcon.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/unit/tree_types.h"
#include "core/run/unit_loop.h"

namespace {

ND *kid(const ND *tree, int32_t i) { return ND_Kid(tree, i); }
ND *i4(int32_t v) { return Make_Int_Const_Node(v, BETYPE_I4); }
bool switch_on(int32_t n) { return Trace_On(TK_SWITCH, n) != 0; }

// An integer constant of at most 4 bytes whose value is 0.
bool is_int_zero(const ND *tree) {
    TCON c;
    return Irb_Is_Narrow_Int_Type(Is_Const_Node(tree, &c)) && Targ_Is_Zero(c);
}

bool is_int_compare(int32_t op) { return op >= OP_ILT && op <= OP_UGE; }
bool is_float_compare(int32_t op) { return op >= OP_FLTSS && op <= OP_FNEDD; }

// The branch-condition number of a comparison or bit test, 0 for any other operator.
int32_t condition_of(int32_t op) {
    static const int8_t Int[10] = {4, 3, 6, 5, 1, 2, 8, 7, 10, 9};
    static const int8_t Float[24] = {14, 13, 16, 15, 11, 12, 20, 19, 22, 21, 17, 18,
                                     26, 25, 28, 27, 23, 24, 32, 31, 34, 33, 29, 30};
    if (is_int_compare(op)) return Int[op - OP_ILT];
    if (is_float_compare(op)) return Float[op - OP_FLTSS];
    if (op == OP_BIT0) return 35;
    if (op == OP_BIT1) return 36;
    return 0;
}

// OP_BIT1 of the compare-to-condition operator on the comparison's kids, at its condition bit.
ND *bit_test(const ND *cmp) {
    static const int8_t Int_Bit[10] = {6, 4, 5, 7, 2, 3, 10, 8, 9, 11};
    static const int8_t Float_Bit[6] = {6, 4, 5, 7, 2, 3};
    static const int16_t Float_Cmp[4] = {OP_FCMPSS, OP_FCMPSD, OP_FCMPDS, OP_FCMPDD};
    int32_t op = cmp->ND_op;
    int32_t to_cond = OP_ICMP, bit;
    int32_t single = OP_FCMPSS;
    if (is_int_compare(op)) {
        bit = Int_Bit[op - OP_ILT];
    } else {
        int32_t i = op - OP_FLTSS;
        bit = Float_Bit[i % 6];
        to_cond = Ctrl_Int(CTRL_KQ) ? single : int32_t(Float_Cmp[i / 6]);
    }
    // Plain nodes: the folder would give the comparison back, and it is being replaced.
    return Make_Node2(OP_BIT1, Make_Node2(to_cond, kid(cmp, 0), kid(cmp, 1)), i4(bit));
}

ND *select_of(ND *c, ND *x, ND *y) { return Make_Node3(TO_SELECT, c, x, y); }

// A comparison with an integer zero computed without branches; null when the form needs its
// operand twice and the operand has side effects.
TN *compare_with_zero(int32_t op, ND *a) {
    auto band1 = [](ND *t) { return Make_Folded_Node2(OP_BAND, t, i4(1)); };
    auto flip = [](ND *t) { return Make_Folded_Node2(OP_BXOR, t, i4(1)); };
    auto lead0_bit = [&](ND *t) { return band1(Make_Node2(OP_LSHR, t, i4(5))); };
    switch (op) {
    case OP_ILT: return Irb_Expr(band1(Make_Node2(OP_LSHR, a, i4(31))));
    case OP_IGE: return Irb_Expr(flip(band1(Make_Node2(OP_LSHR, a, i4(31)))));
    case OP_ILE:
    case OP_IGT: {
        if (!Tree_Has_No_Side_Effects(a)) return nullptr;
        ND *t = lead0_bit(Make_Node2(OP_BOR, Make_Node1(OP_LEAD0, a), Make_Node2(OP_LSHR, a, i4(26))));
        return Irb_Expr(op == OP_ILE ? t : flip(t));
    }
    case OP_IEQ: case OP_ULE: return Irb_Expr(lead0_bit(Make_Node1(OP_LEAD0, a)));
    case OP_INE: case OP_UGT: return Irb_Expr(flip(lead0_bit(Make_Node1(OP_LEAD0, a))));
    default: break;
    }
    // Unsigned below 0 never holds and at-or-above always does; only side effects are built.
    if (!Tree_Has_No_Side_Effects(a)) Irb_Expr(a);
    return Gen_Literal_TN(op == OP_UGE ? 1 : 0, 4, 0);
}

// The arithmetic selection between two word constants; null when the selection has another form.
TN *arithmetic_select(ND *tree) {
    ND *c = kid(tree, 0), *x = kid(tree, 1), *y = kid(tree, 2);
    TCON tx, ty;
    int32_t kx = Is_Const_Node(x, &tx), ky = Is_Const_Node(y, &ty);
    if ((kx != BETYPE_I4 && kx != BETYPE_U4) || (ky != BETYPE_I4 && ky != BETYPE_U4)) return nullptr;
    if (!Can_Negate_Condition(c)) return nullptr;
    if (Targ_To_Host64(tx) < Targ_To_Host64(ty)) {
        c = Negate_Condition_Tree(c);
        std::swap(tx, ty);
        std::swap(x, y);
    }
    TCON d;
    Targ_Op(&d, OP_ISUB, tx, ty, nullptr);
    ND *dn = Make_Const_Node(d);
    if (Targ_To_Host(d) == 1) return Irb_Expr(Make_Folded_Node2(OP_IADD, c, y));
    ND *mask = Make_Folded_Node2(OP_BAND, Make_Folded_Node1(OP_INEGATE, c), dn);
    return Irb_Expr(Make_Folded_Node2(OP_IADD, mask, y));
}

// An arm that can be assigned before the branch: an integer constant, or a register variable
// that the condition does not assign.
bool simple_arm(const ND *arm, const ND *c) {
    int32_t k = Is_Const_Node(arm, nullptr);
    if (k && k != BETYPE_R4 && k != BETYPE_R8 && k != BETYPE_R16) return true;
    if (arm->ND_op != TK_ID || !Irb_Is_Reg_Var(arm)) return false;
    return !Tree_Assigns_ST(c, static_cast<const ST *>(arm->ND_val));
}

// The selection's temporary is read back from memory at the join, so its arms store it there.
void assign(ND *temp, ND *value) { Irb_Let_In_Memory(Make_Folded_Node2(TO_LET, temp, value)); }

// Pops the block on top of the stack and makes it current.
void enter(WORD_STACK *stack) { Start_New_BB(reinterpret_cast<BB *>(Word_Stack_Pop(stack))); }

BB *top_of(const WORD_STACK *stack) { return reinterpret_cast<BB *>(Word_Stack_Top(stack)); }

// The low word of an 8-byte tree under TO_TAS_INT / TO_TAS_LOG, else null.
ND *low_word_operand(const ND *tas) {
    ND *operand = kid(tas, 0);
    const TY *r = Tree_Type(tas);
    const TY *s = Tree_Type(operand);
    if (!r || !s || s->TY_size != 8 || r->TY_size >= 8) return nullptr;
    return operand;
}

// The literal TN of a constant right operand that fits the compare for this condition.
TN *compare_literal(const ND *left, const ND *right, int32_t condition) {
    TCON c;
    int32_t value = 0;
    if (!Irb_Is_Narrow_Int_Type(Is_Const_Node(right, &c)) || !Targ_Is_Full_Number(c, &value)) return nullptr;
    // An unsigned compare never takes a negative immediate.
    int32_t type = condition >= 7 && condition <= 10 ? int32_t(BETYPE_U4) : Fold_Machine_Type(left);
    if (!Targ_Cmp_Imm_Fits(value, type)) return nullptr;
    if (value == 0 && Zero_Literal_TN) return Zero_Literal_TN;
    return Gen_Literal_TN(value, 4, 0);
}

}  // namespace

TN *Irb_Compare_Value(ND *tree) {
    int32_t op = tree->ND_op;
    ND *a = kid(tree, 0), *b = kid(tree, 1);
    if (switch_on(50)) {
        if (switch_on(42) && !is_int_zero(b)) return Irb_Expr(bit_test(tree));
        return Irb_General_Path(tree, op);
    }
    if (is_int_zero(b) && (op == OP_ILT || op == OP_IGE || Opdt_Valid_Row(OP_LEAD0))) {
        if (TN *v = compare_with_zero(op, a)) return v;
    }
    if (op == OP_IEQ && is_int_zero(b) && Negate_Compare_Op(a->ND_op, 0))
        return Irb_Select(select_of(a, i4(0), i4(1)));
    return Irb_Select(select_of(tree, i4(1), i4(0)));
}

TN *Irb_Float_Compare_Value(ND *tree) {
    if (!switch_on(50)) return Irb_Select(select_of(tree, i4(1), i4(0)));
    if (switch_on(42) && !is_int_zero(kid(tree, 1))) return Irb_Expr(bit_test(tree));
    return Irb_General_Path(tree, tree->ND_op);
}

TN *Irb_Select_Value(ND *tree) {
    if (switch_on(50) && ND_Kid_Count(tree) == 3) {
        if (TN *v = arithmetic_select(tree)) return v;
    }
    return Irb_Select(tree);
}

TN *Irb_Short_Circuit_Value(ND *tree) {
    ND *a = kid(tree, 0), *b = kid(tree, 1);
    if (Tree_Is_Condition(a) && Tree_Is_Condition(b) && Tree_Is_Safe_To_Evaluate(b)) {
        // A plain node straight to the general path: the folder and the form choice would both
        // turn it back into control flow.
        int32_t op = tree->ND_op == TO_CFAND ? OP_BAND : OP_BOR;
        return Irb_General_Path(Make_Node2(op, a, b), op);
    }
    return Irb_Select(select_of(tree, i4(1), i4(0)));
}

TN *Irb_Select(ND *select) {
    Irb_Check_Kids(select);
    ND *c = kid(select, 0), *x = kid(select, 1), *y = kid(select, 2);
    TCON cc;
    if (Is_Const_Node(c, &cc)) return Irb_Expr(Targ_Is_Zero(cc) ? y : x);
    bool early = false;
    if (simple_arm(y, c)) {
        early = true;
    } else if (simple_arm(x, c) && (is_int_compare(c->ND_op) || is_float_compare(c->ND_op))) {
        // Strict: a floating comparison negated at a low fltedge would take the other arm for NaN.
        int32_t negated = Negate_Compare_Op(c->ND_op, 1);
        if (negated) {
            c = Make_Folded_Node2(negated, kid(c, 0), kid(c, 1));
            std::swap(x, y);
            early = true;
        }
    }
    Word_Stack_Push(&Irb_True_Stack, reinterpret_cast<intptr_t>(Alloc_BB()));
    Word_Stack_Push(&Irb_False_Stack, reinterpret_cast<intptr_t>(Alloc_BB()));
    Word_Stack_Push(&Irb_Join_Stack, reinterpret_cast<intptr_t>(Alloc_BB()));
    ND *temp = Aux_Spill_Temp(Tree_Type(x));
    if (early) assign(temp, y);
    Irb_Cond_Branch(c);
    enter(&Irb_True_Stack);
    assign(temp, x);
    End_BB_With_GOTO(top_of(&Irb_Join_Stack));
    enter(&Irb_False_Stack);
    if (!early) assign(temp, y);
    End_BB_With_GOTO(top_of(&Irb_Join_Stack));
    enter(&Irb_Join_Stack);
    // Read from memory, where the arms stored it: as a spill temporary it counts as a register
    // variable, and Irb_Expr would read its home TN instead.
    return Irb_Mem_Access(temp, nullptr);
}

void Irb_Cond_Branch(ND *c) {
    Irb_Check_Kids(c);
    int32_t op = c->ND_op;
    if (op == OP_BAND || op == OP_BOR) {
        Choose_And_Or_Form(c, -1);
        op = c->ND_op;
    }
    switch (op) {
    case TO_CFAND:
    case TO_CFOR: {
        // The second operand is tested in a new block reached when the first does not decide.
        WORD_STACK *stack = op == TO_CFAND ? &Irb_True_Stack : &Irb_False_Stack;
        Word_Stack_Push(stack, reinterpret_cast<intptr_t>(Alloc_BB()));
        Irb_Cond_Branch(kid(c, 0));
        enter(stack);
        Irb_Cond_Branch(kid(c, 1));
        return;
    }
    case TO_CFNOT:
        Word_Stack_Swap_Tops(&Irb_True_Stack, &Irb_False_Stack);
        Irb_Cond_Branch(kid(c, 0));
        Word_Stack_Swap_Tops(&Irb_True_Stack, &Irb_False_Stack);
        return;
    case TO_COMMA: {
        int32_t n = ND_Kid_Count(c);
        for (int32_t i = 0; i + 1 < n; i++) Irb_Side_Effects(kid(c, i));
        Irb_Cond_Branch(kid(c, n - 1));
        return;
    }
    case TO_PAREN:
    case TO_TEMP_DECL:
        Irb_Cond_Branch(kid(c, 0));
        return;
    case TO_TAS_INT:
    case TO_TAS_LOG:
        if (ND *wide = low_word_operand(c)) {
            ND *low = Irb_Low_Word_Tree(wide);
            End_BB_With_LOGIF(Make_Node2(OP_INE, low, i4(0)), 2, top_of(&Irb_True_Stack), top_of(&Irb_False_Stack));
            return;
        }
        Irb_Cond_Branch(kid(c, 0));
        return;
    default:
        break;
    }
    BB *t = top_of(&Irb_True_Stack), *f = top_of(&Irb_False_Stack);
    int32_t condition = condition_of(op);
    if (!condition) {
        End_BB_With_LOGIF(Make_Node2(OP_INE, c, i4(0)), 2, t, f);
        return;
    }
    if (switch_on(42) && (is_int_compare(op) || is_float_compare(op)) && !is_int_zero(kid(c, 1))) {
        End_BB_With_LOGIF(bit_test(c), 36, t, f);
        return;
    }
    End_BB_With_LOGIF(c, condition, t, f);
}

int32_t Choose_And_Or_Form(ND *t, int32_t pref) {
    int32_t op = t->ND_op;
    if ((op != OP_BAND && op != OP_BOR) || ND_Kid_Count(t) < 2) return 1;
    ND *a = kid(t, 0), *b = kid(t, 1);
    if (IR_Language != 1 && !Tree_Has_No_Side_Effects(b)) return 1;
    int32_t k0 = Cond_Form_Pref(a), k1 = Cond_Form_Pref(b);
    int32_t r;
    if (k0 == -1 && k1 == -1) r = -1;
    else if (k0 == 1 && k1 == 1) r = 1;
    else if (pref == -1 && (k0 == -1 || k1 == -1)) r = -1;
    else if (pref == 1 && (k0 == 1 || k1 == 1)) r = 1;
    else {
        if (k0 == 0) k0 = Choose_And_Or_Form(a, pref);
        if (k1 == 0) k1 = Choose_And_Or_Form(b, pref);
        r = k0 + k1 + pref >= 0 ? 1 : -1;
    }
    if (r == 1) return 1;
    t->ND_op = int16_t(op == OP_BAND ? TO_CFAND : TO_CFOR);
    if (op == OP_BAND) {
        // A value beside a condition is tested by its low bit, as the bitwise AND did.
        bool ca = Tree_Is_Condition(a) != 0, cb = Tree_Is_Condition(b) != 0;
        if (ca != cb) {
            ND *value = ca ? b : a;
            *value = *Make_Folded_Node2(OP_BAND, Copy_Node(value), i4(1));
        }
    }
    return -1;
}

void End_BB_With_LOGIF(ND *cond, int32_t condition, BB *true_bb, BB *false_bb) {
    if (ND_Kid_Count(cond) < 2) VX_INTERNAL_ERROR("End_BB_With_LOGIF: %s is not a comparison", Op_Name(cond->ND_op));
    ND *a = kid(cond, 0), *b = kid(cond, 1);
    TN *left = Irb_Expr(a);
    uint32_t was_live = left->TN_flags & TN_LIVE;
    left->TN_flags |= TN_LIVE;
    TN *right = compare_literal(a, b, condition);
    if (!right) right = Irb_Expr(b);
    left->TN_flags = (left->TN_flags & ~TN_LIVE) | was_live;
    End_BB_With_LOGIF_TNs(left, condition, right, true_bb, false_bb);
}
