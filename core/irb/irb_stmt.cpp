// Statements of the IR builder: assignments, the side effects of trees whose value is unused, and
// the two tree predicates that selections and other callers ask (a zero word constant, an
// assignment to a symbol somewhere in a tree).
#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/diag/diag.h"
#include "core/irb/irb_addr.h"
#include "core/irb/irb_expr.h"
#include "core/irb/irb_expr_parts.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/md/opcode_codes.h"
#include "core/tcon/tcon.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"

namespace {

// A register variable lives in its home TN, where every read of it looks (the front end's form:
// one OP_REGCOPY per assignment). A store into its memory would leave the home TN unwritten. A
// narrow variable's home holds the value as its load would give it back, extended by its type.
TN *assign_home(ND *let, ND *target, ND *value, TN *home) {
    TN *v = Irb_Expr(value);
    const TY *type = target->ND_val ? static_cast<const ST *>(target->ND_val)->ST_type : nullptr;
    int32_t ext = type && type->TY_kind == KIND_SCALAR ? Narrowing_Extension_Op(type->TY_btype) : 0;
    if (ext) v = Irb_Extended(value, ext, v, value);
    TN *dummy = Gen_TN(home->TN_size, 0);
    dummy->TN_flags |= TN_DUMMY;
    TN *opnds[2] = {v, home};
    dummy->TN_def = Irb_Append(let, OP_REGCOPY, dummy, home->TN_size, 2, opnds);
    return v;
}

}  // namespace

TN *Irb_Let_Stmt(ND *let) {
    Irb_Check_Kids(let);
    ND *target = ND_Kid(let, 0);
    ND *value = ND_Kid(let, 1);
    if (TN *home = Irb_Assign_Home_TN(target)) return assign_home(let, target, value, home);
    return Irb_Let_In_Memory(let);
}

TN *Irb_Let_In_Memory(ND *let) {
    Irb_Check_Kids(let);
    ND *target = ND_Kid(let, 0);
    ND *value = ND_Kid(let, 1);
    // Languages that assign in written order give the store the value tree to build itself.
    if (Irb_Assignment_Order() && !Is_Const_Node(value, nullptr))
        return Irb_Store_To_Mem(value, target, nullptr, nullptr);
    TN *v = Irb_Expr(value);
    uint32_t was_live = v->TN_flags & TN_LIVE;
    v->TN_flags |= TN_LIVE;
    Irb_Store_To_Mem(let, target, v, nullptr);
    v->TN_flags = (v->TN_flags & ~TN_LIVE) | was_live;
    return v;
}

void Irb_Side_Effects(ND *tree) {
    switch (tree->ND_op) {
    case TO_COMMA: case TK_PRAGMA: case TO_CALL: case TO_VIRTCALL: case OP_SCOPE:
        Irb_Expr(tree);
        return;
    case TO_BLOCK:
        for (int32_t i = 0; i < ND_Kid_Count(tree); i++) Irb_Side_Effects(ND_Kid(tree, i));
        return;
    case TO_JUST_EXPR:
        if (ND_Kid_Count(tree) > 0) Irb_Expr(ND_Kid(tree, 0));
        return;
    case TO_LET:
        Irb_Let_Stmt(tree);
        return;
    case TO_INLINE_CALL:
        VX_INTERNAL_ERROR("TO_INLINE_CALL should had been converted to TO_CALL");
    default:
        return;
    }
}

int32_t Is_Zero_Int_Const(const ND *tree) {
    TCON c;
    int32_t type = Is_Const_Node(tree, &c);
    return (type == BETYPE_I4 || type == BETYPE_U4) && Targ_Is_Zero(c);
}

int32_t Tree_Assigns_ST(const ND *tree, const ST *st) {
    if (tree->ND_op == TO_INLINE_CALL) VX_INTERNAL_ERROR("TO_INLINE_CALL should had been converted to TO_CALL");
    int32_t n = ND_Kid_Count(tree);
    if (n == 0) return 0;
    if (tree->ND_op == TO_LET) {
        const ND *target = ND_Kid(tree, 0);
        if (target->ND_op == TK_ID && target->ND_val == st) return 1;
    }
    for (int32_t i = 0; i < n; i++)
        if (Tree_Assigns_ST(ND_Kid(tree, i), st)) return 1;
    return 0;
}
