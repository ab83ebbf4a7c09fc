// The source tree of a TN: literals become constant leaves, other TNs give their defining
// instruction's tree.
#include "core/unit/const_nodes.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "core/ir/type_codes.h"

ND *TN_Tree(const TN *tn) {
    if (!tn) return nullptr;
    if (TN_Is_Literal(tn)) {
        // A string literal has no value to make a constant of.
        if (!(tn->TN_flags & TN_HAS_VALUE)) return nullptr;
        return Make_Int_Const_Node(tn->TN_litvalue, tn->TN_size < 5 ? BETYPE_I4 : BETYPE_I8);
    }
    return tn->TN_def ? tn->TN_def->INS_AST : nullptr;
}

int32_t TN_Is_From_Const(const TN *tn) {
    if (!tn || !tn->TN_def || !tn->TN_def->INS_AST) return 0;
    return Is_Const_Node(tn->TN_def->INS_AST, nullptr) ? 1 : 0;
}
