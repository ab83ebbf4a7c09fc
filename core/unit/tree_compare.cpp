// Structural questions about trees: whether two trees are the same expression, and whether a
// tree calls or names a label. Symbol leaves are the same only for one variable, function or
// interned constant; labels only as one node.
#include <cstring>

#include "core/unit/expr_tree.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/ir/type_similar.h"

namespace {

bool is_symbol_leaf(int32_t op) {
    return op == TK_ID || op == TK_LABEL || (op >= TK_INT_CONST && op <= TK_QUAD_CONST && op != TK_CHAR_LIT);
}

int32_t same_leaf(const ND *a, const ND *b) {
    int32_t op = a->ND_op;
    if (is_symbol_leaf(op)) {
        const ST *s = static_cast<const ST *>(a->ND_val);
        if (!s || s != b->ND_val) return 0;
        int32_t cls = ST_Class(s);
        return cls == CLASS_VAR || cls == CLASS_FUNC || cls == CLASS_CONST;
    }
    switch (op) {
    case TO_STAR:
    case TO_NOOP:
    case TO_NIL:
        return 1;
    case TO_FLD:
        return a->ND_val == b->ND_val;
    case TO_TY:
        return Similar_Types(static_cast<TY *>(a->ND_val), static_cast<TY *>(b->ND_val), SIM_CONST | SIM_VOLATILE | SIM_U);
    case TK_SID:
    case TK_PRAGMA: {
        const char *x = static_cast<const char *>(a->ND_val), *y = static_cast<const char *>(b->ND_val);
        return x == y || (x && y && strcmp(x, y) == 0);
    }
    case TK_SINT_CONST:
    case TK_SREAL_CONST:
    case TK_SDOUBLE_CONST:
    case TK_SQUAD_CONST:
    case TK_SLOG_CONST: {
        const void *x = a->ND_val, *y = b->ND_val;
        return x == y || (x && y && memcmp(x, y, sizeof(TCON)) == 0);
    }
    case TK_SLABEL: {
        const int32_t *x = static_cast<const int32_t *>(a->ND_val), *y = static_cast<const int32_t *>(b->ND_val);
        return x == y || (x && y && *x == *y);
    }
    default:
        // Leaves that name something (a TN, an instruction, an argument) are the same only when
        // they name the same thing: two different TNs are two different values.
        return a->ND_val == b->ND_val;
    }
}

// A TO_MOS whose field leaves select the same plain memory: the same field, or plain fields of
// similar types at one offset.
bool same_member(const ND *a, const ND *b) {
    const ND *fa = ND_Kid(a, 1), *fb = ND_Kid(b, 1);
    if (fa->ND_op != TO_FLD || fb->ND_op != TO_FLD) return false;
    FLD *x = static_cast<FLD *>(fa->ND_val), *y = static_cast<FLD *>(fb->ND_val);
    if (x == y) return true;
    if (!x || !y) return false;
    return FLD_Kind(x) == FLD_FIELD && FLD_Kind(y) == FLD_FIELD && x->FLD_ofst == y->FLD_ofst &&
           Similar_Types(x->FLD_type, y->FLD_type, SIM_CONST | SIM_VOLATILE | SIM_U);
}

}  // namespace

int32_t Same_Tree(const ND *a, const ND *b) {
    for (;;) {
        if (a == b) return 1;
        if (!a || !b) return 0;
        int32_t kids = ND_Kid_Count(a);
        if (kids != ND_Kid_Count(b) || a->ND_op != b->ND_op) return 0;
        if (kids == 0) return same_leaf(a, b);
        if (a->ND_op == TO_MOS && kids == 2 && same_member(a, b)) {
            a = ND_Kid(a, 0);
            b = ND_Kid(b, 0);
            continue;
        }
        if (a->ND_val == b->ND_val) return 1;  // one kid array
        for (int32_t i = 0; i < kids; i++)
            if (!Same_Tree(ND_Kid(a, i), ND_Kid(b, i))) return 0;
        return 1;
    }
}

int32_t Tree_Has_Call(const ND *tree) {
    if (!tree) return 0;
    int32_t op = tree->ND_op;
    if (op == TO_CALL || op == TO_INLINE_CALL || op == TO_VIRTCALL) return 1;
    for (int32_t i = 0, n = ND_Kid_Count(tree); i < n; i++)
        if (Tree_Has_Call(ND_Kid(tree, i))) return 1;
    return 0;
}

int32_t Tree_Has_Label(const ND *tree) {
    if (!tree) return 0;
    int32_t n = ND_Kid_Count(tree);
    if (n == 0) return tree->ND_op == TK_LABEL;
    if (tree->ND_op == TO_GOTO) return 0;  // a goto's target does not count
    for (int32_t i = 0; i < n; i++)
        if (Tree_Has_Label(ND_Kid(tree, i))) return 1;
    return 0;
}
