// Predicates and small helpers that every folding rule shares: side effects and impurity, the
// folder's sameness of two trees, canonical operand order, negation of comparison operators, and
// the constant leaves the rules make. Volatile accesses count as side effects once a volatile
// type was read, and are then never the same.
#include <cstring>

#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/fold/fold_rules.h"
#include "core/ir/frame_slots.h"
#include "core/unit/ins.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/diag/trace.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_similar.h"

namespace {

// A null type counts as not volatile, so callers can pass the result of Tree_Type unchecked.
bool is_volatile(const TY *t) { return t && (t->TY_qual & TQ_VOLATILE); }
const ST *leaf_symbol(const ND *n) { return static_cast<const ST *>(n->ND_val); }

bool is_memory_access(int32_t op) {
    switch (op) {
    case TO_ARRAYELT: case TO_DEREF: case TO_MOS: case TO_SUBSTR: case TO_BYTE1: case TO_BYTE2:
    case TO_BYTE4: case TO_BYTE4F: case TO_JAVA_ARRAYELT:
        return true;
    default:
        return false;
    }
}

// The flag is tested first, so a unit that has read no volatile type skips the type lookup.
bool volatile_access(const ND *t) { return Volatile_Type_Seen && is_memory_access(t->ND_op) && is_volatile(Tree_Type(t)); }

// These operators make a tree impure whatever their kids are. A TO_SELECT of plain names has no
// side effects by the other test, yet it counts as impure here and is held in a temporary by
// Fold_Hold.
bool is_impure_op(int32_t op) {
    switch (op) {
    case TK_LABEL: case TK_PRAGMA: case TO_LOGIF: case TO_GOTO: case TO_COMPGOTO: case TO_TABLE_JUMP:
    case TO_RETURN: case TO_COND_STRUCT_RETURN: case TO_EXEC_STMT: case TO_FUNC_HEADER: case TO_BLOCK:
    case TO_BLOCKIF: case TO_ELSE: case TO_ENDIF: case TO_REPEAT: case TO_C_DO_LOOP: case TO_ENDLOOP:
    case TO_WHILE: case TO_CG_WHILE: case FN_ASNGOTO: case TO_JUST_EXPR: case TO_LET: case TO_COMMA:
    case TO_NOOP: case TO_CALL: case TO_VIRTCALL: case TO_INLINE_CALL: case TO_TRY: case TO_MARKER:
    case TO_CLINIT: case TO_NULLCHK: case OP_SCOPE: case OP_MACHINE: case OP_VMACHINE:
    case TO_CFAND: case TO_CFOR: case TO_CFNOT: case TO_SELECT:
        return true;
    default:
        return false;
    }
}

bool safe_leaf(const ND *t) {
    if (ND_Kid_Count(t) != 0) return false;
    if (t->ND_op == TK_ID) return !is_volatile(leaf_symbol(t)->ST_type);
    return Is_Const_Node(t, nullptr) != 0;
}

// Writes order only when it returns true. Missing or equal names leave it untouched, so the caller
// must test the result.
bool names_less(const char *a, const char *b, int32_t *order) {
    if (!a || !b) return false;
    int c = strcmp(a, b);  // strcmp compares as unsigned characters
    if (c == 0) return false;
    *order = c < 0 ? -1 : 1;
    return true;
}

}  // namespace

// Pointers count as unsigned 4-byte values. A 0 means that the tree has no machine type, and rules
// that must build a constant or a temporary test for it first.
int32_t Fold_Machine_Type(const ND *tree) {
    TY *t = Tree_Type(tree);
    if (!t) return 0;
    if (t->TY_kind == KIND_SCALAR) return t->TY_btype;
    return t->TY_kind == KIND_POINTER ? BETYPE_U4 : 0;
}

int32_t Tree_Has_No_Side_Effects(const ND *t) {
    switch (t->ND_op) {
    case TO_TY:
        return is_volatile(static_cast<const TY *>(t->ND_val)) ? 0 : 1;
    case TK_ID:
        // The name of a function is refused along with volatile variables.
        return ST_Class(leaf_symbol(t)) == CLASS_FUNC || is_volatile(leaf_symbol(t)->ST_type) ? 0 : 1;
    case TO_FLD:
        return is_volatile(static_cast<const FLD *>(t->ND_val)->FLD_type) ? 0 : 1;
    case TO_CALL: case TO_VIRTCALL: case TO_INLINE_CALL: case TO_LET: case OP_MACHINE: case OP_VMACHINE:
    case OP_RANGECHK: case OP_NULLCHK:
        return 0;
    default:
        break;
    }
    if (volatile_access(t)) return 0;
    int32_t n = ND_Kid_Count(t);
    for (int32_t i = 0; i < n; i++)
        if (!Tree_Has_No_Side_Effects(Fold_Kid(t, i))) return 0;
    return 1;
}

// Wider than the negation of Tree_Has_No_Side_Effects: an operator from the impure list anywhere
// in the tree is enough, even when evaluating it changes nothing.
int32_t Tree_Is_Impure(const ND *t) {
    if (is_impure_op(t->ND_op) || !Tree_Has_No_Side_Effects(t)) return 1;
    if (t->ND_op == TK_ID && is_volatile(leaf_symbol(t)->ST_type)) return 1;
    int32_t n = ND_Kid_Count(t);
    for (int32_t i = 0; i < n; i++)
        if (Tree_Is_Impure(Fold_Kid(t, i))) return 1;
    return 0;
}

int32_t Fold_Same_Tree(const ND *a, const ND *b) {
    // Two null trees are the same, and a null is never the same as a tree.
    if (!a || !b) return a == b;
    int32_t n = ND_Kid_Count(a);
    // Exchanged operands are considered only for two-kid trees with CTRL_xopt at 2 or more.
    // Otherwise r is 0 and the kids must match in place.
    int32_t r = n == 2 && Ctrl_Int(CTRL_xopt) >= 2 ? Reverse_Operands_Op(a->ND_op) : 0;
    if (r && ND_Kid_Count(b) == 2) {
        bool pairwise = Fold_Same_Tree(Fold_Kid(a, 0), Fold_Kid(b, 0)) && Fold_Same_Tree(Fold_Kid(a, 1), Fold_Kid(b, 1));
        bool crosswise = Fold_Same_Tree(Fold_Kid(a, 0), Fold_Kid(b, 1)) && Fold_Same_Tree(Fold_Kid(a, 1), Fold_Kid(b, 0));
        // An operator that is its own reversal matches with its operands in either order. For any
        // other, the reversed operator must have them crossed, as in a < b against b > a.
        if (r == a->ND_op) return b->ND_op == r && (pairwise || crosswise);
        return (b->ND_op == a->ND_op && pairwise) || (b->ND_op == r && crosswise);
    }
    if (a->ND_op != b->ND_op) return 0;
    switch (a->ND_op) {
    // Two evaluations of these need not give the same value or effect, so even identical trees are
    // reported as different.
    case TO_COMMA: case TO_LET: case TO_CALL: case TO_VIRTCALL: case TO_INLINE_CALL: case OP_MACHINE:
    case OP_VMACHINE: case TO_INSCH:
        return 0;
    case TO_ARRAYELT: case TO_DEREF:
        // The general loop below does not look at extra kids of b, so for these two operators the
        // counts must be equal.
        if (ND_Kid_Count(b) != n) return 0;
        break;
    default:
        break;
    }
    if (volatile_access(a) || volatile_access(b)) return 0;
    if (n > 0) {
        if (ND_Kid_Count(b) < n) return 0;
        for (int32_t i = 0; i < n; i++)
            if (!Fold_Same_Tree(Fold_Kid(a, i), Fold_Kid(b, i))) return 0;
        return 1;
    }
    if (ND_Kid_Count(b) != 0) return 0;
    switch (a->ND_op) {
    case TO_FLD:
        return a->ND_val == b->ND_val && !is_volatile(static_cast<const FLD *>(a->ND_val)->FLD_type);
    case TO_TY: {
        TY *x = static_cast<TY *>(a->ND_val), *y = static_cast<TY *>(b->ND_val);
        return !is_volatile(x) && !is_volatile(y) && Similar_Types(x, y, 7);
    }
    case TO_TN:
        return a->ND_val == b->ND_val;
    case TK_ID:
        if (is_volatile(leaf_symbol(a)->ST_type)) return 0;
        return a->ND_val == b->ND_val;
    default:
        // Leaves in this code range are told apart by ND_val, compared as a pointer. A leaf
        // outside it that reached this point is the same as another with the same operator. The
        // range test depends on the order of the token codes.
        if (a->ND_op >= TK_ID && a->ND_op <= TK_LABEL) return a->ND_val == b->ND_val;
        return 1;
    }
}

// Answers 1 only for a few cheap shapes and 0 for everything else. Arithmetic and extensions pass
// only directly over safe leaves: x + 1 does, (x + 1) + y does not.
int32_t Tree_Is_Safe_To_Evaluate(const ND *t) {
    if (is_volatile(Tree_Type(t))) return 0;
    int32_t op = t->ND_op;
    if (op == TK_ID || Is_Const_Node(t, nullptr)) return 1;
    switch (op) {
    case TO_TAS_INT: case TO_TAS_I2: case TO_TAS_LOG: case TO_TAS_L1: case TO_TAS_L2: case TO_MOS:
    case TO_TAS_I1:
        return Tree_Is_Safe_To_Evaluate(Fold_Kid(t, 0));
    case TO_TAS:
        return Tree_Is_Safe_To_Evaluate(Fold_Kid(t, 1));
    case OP_IADD: case OP_ISUB: case OP_INEGATE: case OP_UADD: case OP_USUB: case OP_SEXT12:
    case OP_SEXT14: case OP_SEXT24: case OP_SEXT18: case OP_SEXT28: case OP_SEXT48: case OP_ZEXT12:
    case OP_ZEXT14: case OP_ZEXT24: case OP_ZEXT18: case OP_ZEXT28: case OP_ZEXT48: {
        int32_t n = ND_Kid_Count(t);
        for (int32_t i = 0; i < n; i++)
            if (!safe_leaf(Fold_Kid(t, i))) return 0;
        return 1;
    }
    default:
        // Comparisons are accepted only while this trace switch is on. The range test needs the
        // codes from OP_ILT to OP_UGE to stay contiguous.
        if (op >= OP_ILT && op <= OP_UGE && Trace_On(TK_SWITCH, 50))
            return safe_leaf(Fold_Kid(t, 0)) && safe_leaf(Fold_Kid(t, 1)) ? 1 : 0;
        return 0;
    }
}

// A result of 0 means not known, not that the value is zero.
int32_t Tree_Is_Known_Nonzero(const ND *t) {
    while (t->ND_op == TO_TAS || t->ND_op == TO_TAS_INT || t->ND_op == TO_TAS_LOG)
        t = Fold_Kid(t, t->ND_op == TO_TAS ? 1 : 0);
    // The address of a named object, or of a member or element inside it, is nonzero. The walk
    // follows kid 0 down to the base, and a base that is not a name, such as a dereference, proves
    // nothing.
    if (t->ND_op == TO_ADDR) {
        const ND *x = Fold_Kid(t, 0);
        while ((x->ND_op == TO_MOS || x->ND_op == TO_ARRAYELT) && ND_Kid_Count(x) > 0) x = Fold_Kid(x, 0);
        return x->ND_op == TK_ID;
    }
    TCON c;
    int32_t type = Is_Const_Node(t, &c);
    if (!type || type == BETYPE_R4 || type == BETYPE_R8 || type == BETYPE_R16) return 0;
    int64_t v;
    return Targ_Is_Full_Number64(c, &v) && v != 0;
}

// Gives -1 when a and b already stand in the preferred order, 1 when they should be exchanged and
// 0 when there is no preference. A constant belongs second, where fold_multiply and the division
// rules look for it.
int32_t Operand_Order(const ND *a, const ND *b, int32_t op) {
    if (Is_Const_Node(b, nullptr)) return -1;
    if (Is_Const_Node(a, nullptr)) return 1;
    if (a->ND_op != b->ND_op) {
        // A comparison or select is placed on the same side as a constant: found in b it gives -1,
        // found in a it gives 1.
        auto ranks_first = [](const ND *t) { return Negate_Compare_Op(t->ND_op, 0) != 0 || t->ND_op == TO_SELECT; };
        if (ranks_first(b)) return -1;
        if (ranks_first(a)) return 1;
        // An operand with the enclosing operator belongs first, so that (x * 3) * y has its inner
        // product in k0, where rules 205 and 208 look for it.
        if (a->ND_op == op) return -1;
        if (b->ND_op == op) return 1;
        if (Fold_Sw45) return a->ND_op < b->ND_op ? -1 : 1;
    }
    // Two variables are ordered by spelling, so x + y and y + x get the same form. Equal or
    // missing names fall through to 0.
    if (!Fold_Sw4 && a->ND_op == TK_ID && b->ND_op == TK_ID) {
        int32_t order = 0;
        if (names_less(leaf_symbol(a)->ST_name, leaf_symbol(b)->ST_name, &order)) return order;
    }
    return 0;
}

ND *Strip_Int_Casts(ND *t) {
    for (;;) {
        // The loop peels nested casts until something else appears. TO_TAS carries its value in
        // kid 1, the other two in kid 0.
        if (t->ND_op == TO_TAS_INT || t->ND_op == TO_TAS_LOG) t = Fold_Kid(t, 0);
        else if (t->ND_op == TO_TAS && ND_Kid_Count(t) == 2) t = Fold_Kid(t, 1);
        else return t;
    }
}

ND *Make_Truth_Const(int32_t v) {
    int32_t type = BETYPE_I4;
    // Without a scalar comparison result type, the constant stays a 4-byte integer.
    if (Comp_Res_Type && Comp_Res_Type->TY_kind == KIND_SCALAR) type = Comp_Res_Type->TY_btype;
    return Make_Int_Const_Node(v, type);
}

// Gives 0 for an operator with no negation, which also lets Operand_Order use it as a test for
// comparisons.
int32_t Negate_Compare_Op(int32_t op, int32_t strict) {
    switch (op) {
    case OP_ILT: return OP_IGE;
    case OP_IGE: return OP_ILT;
    case OP_IGT: return OP_ILE;
    case OP_ILE: return OP_IGT;
    case OP_IEQ: return OP_INE;
    case OP_INE: return OP_IEQ;
    case OP_ULT: return OP_UGE;
    case OP_UGE: return OP_ULT;
    case OP_UGT: return OP_ULE;
    case OP_ULE: return OP_UGT;
    case OP_BIT0: return OP_BIT1;
    case OP_BIT1: return OP_BIT0;
    default: break;
    }
    // The single and double families share the order LT GT LE GE EQ NE; the negation of position
    // i is at Neg[i].
    static const int32_t Neg[6] = {3, 2, 1, 0, 5, 4};
    int32_t base;
    // With CTRL_KQ on, a double comparison is negated into the single family, so base can belong
    // to a different family than op.
    if (op >= OP_FLTSS && op <= OP_FNESS) base = OP_FLTSS;
    else if (op >= OP_FLTDD && op <= OP_FNEDD) base = Ctrl_Int(CTRL_KQ) ? OP_FLTSS : OP_FLTDD;
    else return 0;
    // With a NaN operand both a < b and a >= b are false, so the negated operator is not an exact
    // opposite. A strict caller therefore gets 0 unless CTRL_fltedge is at least 2.
    if (strict && Ctrl_Int(CTRL_fltedge) < 2) return 0;
    // The position is counted in the family op came from, while base names the family of the
    // result. Less-than at position 0 becomes base + 3, greater-or-equal.
    int32_t pos = op - (op >= OP_FLTDD ? OP_FLTDD : OP_FLTSS);
    return base + Neg[pos];
}

int32_t Bit_Number(uint32_t v) {
    // v & (v - 1) clears the lowest set bit, so anything left means a second bit. Zero would pass
    // that test and is refused apart. For 64 the loop counts 6.
    if (v == 0 || (v & (v - 1))) return -1;
    int32_t n = 0;
    while (v >>= 1) ++n;
    return n;
}

int32_t Log2_64(uint64_t v) {
    if (v == 0 || (v & (v - 1))) return -1;
    int32_t n = 0;
    while (v >>= 1) ++n;
    return n;
}

// ---- constant leaves and the shared result forms ----

ND *Fold_Kid(const ND *n, int32_t i) { return ND_Kid(n, i); }
bool Fold_Is(const ND *n, int32_t op, int32_t kids) { return n && n->ND_op == op && ND_Kid_Count(n) == kids; }
bool Fold_Is_Const(const ND *n) { return Is_Const_Node(n, nullptr) != 0; }
ND *Fold2(int32_t op, ND *a, ND *b) { return Make_Folded_Node2(op, a, b); }

ND *Fold_Int_Const(int32_t type, int64_t v) {
    // An 8-byte value is handed over as its low and high words: -2 gives 0xFFFFFFFE and
    // 0xFFFFFFFF. Every other type keeps just the low 32 bits.
    if (type == BETYPE_I8 || type == BETYPE_U8)
        return Make_Int64_Const_Node(uint32_t(uint64_t(v)), uint32_t(uint64_t(v) >> 32), type);
    return Make_Int_Const_Node(int32_t(uint32_t(uint64_t(v))), type);
}

// Both operands must be constant leaves. Null means that the operation was not folded, so callers
// test the result before building on it.
ND *Fold_Targ_Const(int32_t op, const ND *a, const ND *b) {
    TCON x, y, r;
    if (!Targ_Op_Known(op)) return nullptr;
    Const_Node_Tcon(&x, a);
    Const_Node_Tcon(&y, b);
    int32_t folded = 0;
    Targ_Op(&r, op, x, y, &folded);
    return folded ? Make_Const_Node(r) : nullptr;
}

ND *Fold_Zero(int32_t type) { return Make_Zero_Const_Node(type); }

TY *Fold_Scalar(int32_t type) { return Be_Type_Tbl[type]; }

ND *Fold_Keep_Side_Effects(const FOLD &f, ND *r) {
    // A null r passes through, so that Fired still sees that no rule gave a tree.
    if (f.pure0 || !r) return r;
    return Make_Node2(TO_COMMA, Make_Folded_Node1(TO_JUST_EXPR, f.k0), r);
}

// The temporary takes its type from m0, so a caller whose m0 may be 0 has to rule that out before
// calling.
FOLD_HOLD Fold_Hold(const FOLD &f) {
    FOLD_HOLD h{f.k0, nullptr, f.k0};
    if (Tree_Is_Impure(f.k0)) {
        h.temp = Aux_Spill_Temp(Fold_Scalar(f.m0));
        h.use = h.temp;
    }
    return h;
}

// Must be given the same hold that supplied h.use. It puts the store ahead of e; without it, an
// expression built on the temporary would read it before it is set.
ND *Fold_Wrap(const FOLD_HOLD &h, ND *e) {
    if (!h.temp) return e;
    return Make_Node2(TO_TEMP_DECL, Make_Node2(TO_COMMA, Make_Node2(TO_LET, h.temp, h.value), e), h.temp);
}

// On a 0 result for a floating or non-constant tree, *value is not written, so it may be read only
// after a nonzero result.
int32_t Fold_Is_Int_Const(const ND *t, int64_t *value) {
    TCON c;
    int32_t type = Is_Const_Node(t, &c);
    if (!type || type == BETYPE_R4 || type == BETYPE_R8 || type == BETYPE_R16) return 0;
    return Targ_Is_Full_Number64(c, value);
}

bool Fold_Holds_Source(const ND *ext) {
    int32_t size;
    switch (ext->ND_op) {
    case OP_SEXT14: case OP_ZEXT14: case OP_SEXT18: case OP_ZEXT18: size = 1; break;
    case OP_SEXT24: case OP_ZEXT24: case OP_SEXT28: case OP_ZEXT28: size = 2; break;
    case OP_SEXT48: case OP_ZEXT48: size = 4; break;
    default: return false;
    }
    TY *t = Tree_Type(Fold_Kid(ext, 0));
    // OP_ZEXT14 of a 4-byte operand holding 0x1FF yields 0xFF, while the operand itself is still
    // 0x1FF. Only equal sizes rule out such a difference.
    return t && t->TY_size == size;
}
