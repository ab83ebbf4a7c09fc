// Instruction and tree queries shared by local value numbering and the propagation passes.
#include "optimizer/local/ins_compare.h"

#include "core/ir/symtab.h"
#include "core/irb/irb_addr.h"
#include "core/md/opcode_codes.h"
#include "core/md/targ_imm.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"

namespace {

// The symbol of a non-constant leaf that names one.
const ST *named_leaf_sym(const ND *tree) {
    if (!tree || tree->ND_op != TK_ID || !tree->ND_val) return nullptr;
    const ST *s = static_cast<const ST *>(tree->ND_val);
    return ST_Class(s) == CLASS_CONST ? nullptr : s;
}

bool scalar_or_pointer(const ST *s) {
    const TY *t = s->ST_type;
    return t && (t->TY_kind == KIND_SCALAR || t->TY_kind == KIND_POINTER);
}

}  // namespace

int32_t Same_INS(const INS *a, const INS *b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    if (a->INS_opcode != b->INS_opcode || a->INS_nopnds != b->INS_nopnds || a->INS_AST != b->INS_AST) return 0;
    for (int32_t i = 0; i < a->INS_nopnds; i++)
        if (a->INS_opnd[i] != b->INS_opnd[i]) return 0;
    return 1;
}

INS *Copy_INS_With_Operands(ND *tree, const INS *ins, TN *o0, TN *o1, TN *o2, TN *o3) {
    if (!ins) return nullptr;
    TN *const opnds[4] = {o0, o1, o2, o3};
    if (ins->INS_nopnds == 2) {
        // Only the second operand of a two-operand machine instruction has an immediate form.
        if (o0 && TN_Is_Literal(o0)) return nullptr;
        if (o1 && TN_Is_Literal(o1)) {
            if (!(o1->TN_flags & TN_HAS_VALUE)) return nullptr;
            if (!Targ_Imm_Fits(o1->TN_litvalue, ins->INS_opcode)) return nullptr;
        }
    }
    INS *copy = Copy_INS(ins);
    copy->INS_AST = tree;
    int32_t n = ins->INS_nopnds < 4 ? ins->INS_nopnds : 4;
    for (int32_t i = 0; i < n; i++) copy->INS_opnd[i] = opnds[i];
    return copy;
}

TN *Tree_Home_TN(const ND *tree) {
    if (TN *tn = Irb_Reg_Var_TN(tree)) return tn;
    const ST *s = named_leaf_sym(tree);
    // Only a variable's symbol has a copy TN in its last word.
    if (!s || ST_Class(s) != CLASS_VAR || !scalar_or_pointer(s) || ST_Form(s) != FORM_REG) return nullptr;
    return s->STV_copy_TN;
}

const ND *Simple_Var_Leaf(const ND *tree) {
    const ND *n = tree;
    while (n) {
        if (n->ND_op == TO_DEREF && ND_Kid_Count(n) >= 1) n = ND_Kid(n, 0);
        else if (n->ND_op == TO_TAS && ND_Kid_Count(n) >= 2) n = ND_Kid(n, 1);
        else break;
    }
    const ST *s = named_leaf_sym(n);
    return s && scalar_or_pointer(s) ? n : nullptr;
}
