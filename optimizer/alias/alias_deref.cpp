// Dereference normalisation: a dereference that the front end wrote with the variable path it
// stands for (a two-kid TO_DEREF) is replaced by that path, so that the access is described by
// the variable it reaches rather than as an access through a pointer.
#include <cstdint>

#include "core/ir/frame_slots.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/ir/type_similar.h"
#include "core/md/opcode_codes.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tree_types.h"
#include "optimizer/alias/alias_state.h"

namespace {

constexpr int32_t SIM_ALL = SIM_CONST | SIM_VOLATILE | SIM_U;

ND *spill_leaf;  // the one integer spill temporary of the unit, made on first need

ND *spill_temp() {
    if (!spill_leaf) spill_leaf = Aux_Spill_Temp(Be_Type_Tbl[BETYPE_I4]);
    return spill_leaf;
}

bool same_qualifiers(const TY *a, const TY *b) {
    return (a->TY_qual & (TQ_VOLATILE | TQ_CONST)) == (b->TY_qual & (TQ_VOLATILE | TQ_CONST));
}

// The variable path of a two-kid dereference made to match the dereference's type: as it is,
// wrapped in an element access of every dimension, or null when the two do not match.
bool adjust(ND *deref, ND *path) {
    if (path->ND_op == TO_ARRAYELT) return true;
    TY *want = Tree_Type(deref), *have = Tree_Type(path);
    if (!want || !have) return false;
    if (Similar_Types(have, want, SIM_ALL)) return true;
    if (have->TY_kind == KIND_ARRAY && want->TY_kind == KIND_ARRAY &&
        Alias_Types_Compatible(TY_AR_etype(have), TY_AR_etype(want), SIM_ALL) && same_qualifiers(have, want))
        return true;
    if (have->TY_kind != KIND_ARRAY) return false;
    int32_t n = int32_t(TY_AR_ndims(have));
    if (n < 1 || n > 32) return false;
    ND *kids[33];
    kids[0] = path;
    for (int32_t i = 1; i <= n; i++) kids[i] = spill_temp();
    ND *elt = Make_NodeN(TO_ARRAYELT, n + 1, kids);
    *path = *elt;
    return true;
}

void normalize(ND *n, int32_t depth) {
    if (!n || depth > 10000) return;
    if (n->ND_op >= TK_ID && n->ND_op <= TK_LABEL) return;
    int32_t k = ND_Kid_Count(n);
    for (int32_t i = 0; i < k; i++) normalize(ND_Kid(n, i), depth + 1);
    if (n->ND_op == TO_DEREF && k == 2) {
        ND *path = ND_Kid(n, 1);
        if (adjust(n, path)) *n = *path;
    }
}

}  // namespace

int32_t Alias_Types_Compatible(TY *a, TY *b, int32_t flags) {
    if (Similar_Types(a, b, flags)) return 1;
    if (!a || !b) return 0;
    if (a->TY_kind == KIND_ARRAY && b->TY_kind == KIND_ARRAY)
        return Alias_Types_Compatible(TY_AR_etype(a), TY_AR_etype(b), flags);
    return 0;
}

void Alias_Normalize_Deref() {
    spill_leaf = nullptr;
    for (int32_t i = 2; i < Current_TN; i++) {
        TN *tn = TN_Table[i];
        if (!tn || !tn->TN_def || !tn->TN_def->INS_AST) continue;
        normalize(tn->TN_def->INS_AST, 0);
    }
}
