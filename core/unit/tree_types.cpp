// Types of tree nodes, conversions between machine types and the volatile-reference test.
#include "core/unit/tree_types.h"

#include <cstring>

#include "core/ir/aux_types.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/ir/ir_file.h"
#include "core/md/op_fixed_type.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "core/ir/type_similar.h"

namespace {

enum : int32_t { LANG_FORTRAN = 1 };

// Hands out the shared table entry, so a basic type can be recognised by address, as
// Promote_Type's first test does.
TY *basic(int32_t betype) { return Be_Type_Tbl[betype]; }
// With the kq setting at 1, a double is represented by the four-byte real type.
TY *double_type() { return basic(Tcon_Settings.kq == 1 ? BETYPE_R4 : BETYPE_R8); }

const ND *kid(const ND *n, int32_t i) { return ND_Kid(n, i); }
TY *held_type(const ND *leaf) { return static_cast<TY *>(leaf->ND_val); }
ST *leaf_symbol(const ND *leaf) { return static_cast<ST *>(leaf->ND_val); }
FLD *leaf_field(const ND *leaf) { return static_cast<FLD *>(leaf->ND_val); }

// Operators whose type is that of their first kid.
bool passes_first_kid(int32_t op) {
    switch (op) {
    case TO_VAL: case TO_PAREN: case TO_SE: case TO_CFAND: case TO_CFOR: case TO_CFNOT:
    case TO_TEMP_DECL: case TO_LET: case OP_INEGABS: case OP_BNOR: case OP_BNAND:
    case OP_LSHL: case OP_ASHL: case OP_LSHR: case OP_ASHR: case OP_SCOPE:
    case OP_RANGECHK: case OP_NULLCHK: case OP_ZEROCHK:
        return true;
    default:
        // These ranges rely on the numeric order of the operator codes. An operator inserted
        // between the end points takes its first kid's type without being named here.
        return (op >= OP_IADD && op <= OP_IABS) || (op >= OP_BNOT && op <= OP_BXORN) ||
               (op >= OP_MOV_ILT && op <= OP_MOV_NE0);
    }
}

// The type is worked out from the float flag and the size alone, so signedness is not recovered.
// Integer sizes other than 2 and 4, a single byte included, count as I8.
TY *tn_type(const TN *tn) {
    if (tn->TN_flags & TN_FLOAT) return tn->TN_size == 4 ? basic(BETYPE_R4) : double_type();
    if (tn->TN_size == 2) return basic(BETYPE_I2);
    if (tn->TN_size == 4) return basic(BETYPE_I4);
    return basic(BETYPE_I8);
}

bool is_volatile(const TY *t) { return t && (t->TY_qual & TQ_VOLATILE); }

// Indexed by source and target machine type. A positive entry is the conversion operator, a
// negative one names the type to go through first, and 0 means there is no conversion.
int32_t Conv[12][12];
bool Conv_Built = false;

}  // namespace

TY *Op_Fixed_Type(int32_t op) {
    int32_t code = Op_Fixed_Betype(op);
    return code == BETYPE_BAD ? nullptr : basic(code);
}

// Operators with a fixed type are settled first, then those that pass on a kid's type. Where the
// answer is simply another node's type the loop moves on to that node instead of recursing. The
// result can be null, so callers have to test it.
TY *Tree_Type(const ND *n) {
    for (;;) {
        int32_t op = n->ND_op;
        if (TY *fixed = Op_Fixed_Type(op)) return fixed;
        if (passes_first_kid(op)) {
            n = kid(n, 0);
            continue;
        }
        switch (op) {
        case TK_ID: case TK_ARG:
            return leaf_symbol(n)->ST_type;
        case TK_LABEL:
            return basic(BETYPE_U4);
        case TO_CALL: case TO_INLINE_CALL: case TO_VIRTCALL:
            return Return_Type(kid(n, 0));
        case TO_SELECT:
            n = kid(n, 1);
            continue;
        case TO_JAVA_ARRAYELT:
            n = kid(n, 2);
            continue;
        case TO_COMMA:
            n = kid(n, ND_Kid_Count(n) - 1);
            continue;
        case TO_REF: case TO_ADDR: {
            if (IR_Language == LANG_FORTRAN) return basic(BETYPE_I4);
            const ND *k = kid(n, 0);
            // The type of a function symbol is its return type, as Return_Type also reads it, so
            // the function type has to be built around it before the pointer is made.
            if (k->ND_op == TK_ID && ST_Class(leaf_symbol(k)) == CLASS_FUNC)
                return Aux_Pointer_Type(Aux_Function_Type(leaf_symbol(k)->ST_type));
            return Aux_Pointer_Type(Tree_Type(k));
        }
        // A base of no known type (a symbol written without one), or of a type that holds no
        // element type (a scalar indexed as an array), gives an element of none.
        case TO_ARRAYELT: {
            TY *base = Tree_Type(kid(n, 0));
            return base && base->TY_info ? TY_AR_etype(base) : nullptr;
        }
        case TO_DEREF: case OP_CLOAD: {
            TY *base = Tree_Type(kid(n, 0));
            return base ? TY_pointed(base) : nullptr;
        }
        case TO_MOS: {
            TY *field_type = leaf_field(kid(n, 1))->FLD_type;
            TY *st = Tree_Type(kid(n, 0));
            // A member of a volatile structure, or of one with TY_u set, gets a qualified copy of
            // the field type. That copy is made on each call, so such types must not be compared
            // by address. A structure that is only const does not trigger this.
            if (st && (is_volatile(st) || st->TY_u)) return Make_Qualified_Type(field_type, st);
            return field_type;
        }
        case TO_GETFIELD:
            return leaf_field(kid(n, 1))->FLD_type;
        case TO_FLD:
            return leaf_field(n)->FLD_type;
        case TO_STRUCT: case TO_RAD_STRUCT:
            return held_type(kid(n, ND_Kid_Count(n) - 1));
        case TO_TY:
            return held_type(n);
        case TO_TAS:
            return held_type(kid(n, 0));
        case TO_TN_INSCH_TY:
            return held_type(kid(n, 1));
        case TO_TN:
            return tn_type(static_cast<const TN *>(n->ND_val));
        case TO_BYTE8:
            return Is_Float_Tree(kid(n, 0)) ? basic(BETYPE_R8) : basic(BETYPE_I8);
        case OP_MERGE: {
            const ND *k = kid(n, 0);
            if (Is_Float_Tree(k)) return double_type();
            // When the first part is TO_BYTE4, the merged value has the type of what that part was
            // cut from.
            if (k->ND_op == TO_BYTE4) {
                n = kid(k, 0);
                continue;
            }
            return basic(BETYPE_I8);
        }
        case OP_SPLIT: {
            TY *t = Tree_Type(kid(n, 0));
            // Splitting halves the size: R8 gives R4, I8 gives I4 and U8 gives U4. An unknown or
            // non-scalar type becomes BETYPE_BAD and ends in the internal error.
            int32_t code = t && t->TY_kind == KIND_SCALAR ? int32_t(t->TY_btype) : int32_t(BETYPE_BAD);
            if (code == BETYPE_R8) return basic(BETYPE_R4);
            if (code == BETYPE_I8) return basic(BETYPE_I4);
            if (code == BETYPE_U8) return basic(BETYPE_U4);
            VX_INTERNAL_ERROR("kid of SPLIT expected to be R8. Is %s", Type_Code_Name(code));
        }
        case OP_NEW: case OP_EXCEPT:
            return basic(BETYPE_I4);
        default:
            return Aux_Tree_Type(n);
        }
    }
}

namespace {

TY *func_symbol_type(const ND *leaf) {
    ST *s = leaf_symbol(leaf);
    if (ST_Class(s) != CLASS_FUNC) VX_INTERNAL_ERROR("Non func class ST '%s' as func ? ", s->ST_name ? s->ST_name : "");
    return s->ST_type;
}

}  // namespace

// Takes the callee, not the call. A named function, its address, or a dereference of its address
// all lead to the symbol; a call through a pointer takes the return type out of the function type
// pointed at.
TY *Return_Type(const ND *n) {
    for (;;) {
        switch (n->ND_op) {
        case TK_ID:
            return func_symbol_type(n);
        case TO_ADDR:
            return func_symbol_type(kid(n, 0));
        case TO_DEREF:
            if (kid(n, 0)->ND_op == TO_ADDR) {
                n = kid(kid(n, 0), 0);
                continue;
            }
            return TY_ret_type(Tree_Type(n));
        case TO_COMMA:
            return func_symbol_type(kid(n, ND_Kid_Count(n) - 1));
        default:
            VX_INTERNAL_ERROR("Bad node %s in Return_Type(0x%x)", Op_Name(n->ND_op),
                              unsigned(reinterpret_cast<uintptr_t>(n)));
        }
    }
}

int32_t Is_Float_Type(const TY *t) {
    if (!t) return 0;
    // The range test guards the table index. Complex types are structures and are recognised below
    // by their TY_fetype.
    if (t->TY_kind == KIND_SCALAR && t->TY_btype >= 1 && t->TY_btype <= 11) return BEType_Rows[t->TY_btype].is_float ? 1 : 0;
    if (t->TY_kind == KIND_STRUCT && (t->TY_fetype == FETYPE_C8 || t->TY_fetype == FETYPE_C16 || t->TY_fetype == FETYPE_C32))
        return 1;
    return 0;
}

int32_t Is_Float_Tree(const ND *tree) { return Is_Float_Type(Tree_Type(tree)); }

// Copies a type for later changes. TY_qual and TY_unq are not carried over, and of the flags only
// TYF_AQ and TYF_ENUM survive. The names and TY_info are shared with the source, so changing what
// they point at affects both types.
TY *Copy_TY(const TY *src) {
    TY *t = Aux_New_Type(src->TY_linenum);
    t->TY_size = src->TY_size;
    t->TY_kind = src->TY_kind;
    t->TY_align = src->TY_align;
    if (src->TY_kind == KIND_SCALAR) t->TY_btype = src->TY_btype;
    t->TY_fetype = src->TY_fetype;
    t->TY_u = src->TY_u;
    t->TY_flags = uint16_t(src->TY_flags & (TYF_AQ | TYF_ENUM));
    t->TY_name = src->TY_name;
    t->TY_username = src->TY_username;
    t->TY_info = src->TY_info;
    t->TY_tag = src->TY_tag;
    t->TY_scope = src->TY_scope;
    return t;
}

TY *Make_Qualified_Type(TY *type, const TY *q) {
    TY *t = Copy_TY(type);
    // Points straight at the unqualified type even when the argument is itself a qualified copy,
    // so no chain of copies builds up.
    t->TY_unq = type->TY_unq ? type->TY_unq : type;
    // The type's own const and volatile stay: a const member of a volatile struct is both.
    t->TY_qual = uint8_t(type->TY_qual & (TQ_CONST | TQ_VOLATILE));
    t->TY_qual |= uint8_t(q->TY_qual & (TQ_CONST | TQ_VOLATILE));
    if (q->TY_u) t->TY_u = q->TY_u;
    t->TY_flags |= uint16_t(q->TY_flags & TYF_AQ);
    return t;
}

void Build_Conv_Table() {
    if (Conv_Built) return;
    memset(Conv, 0, sizeof Conv);
    // The setting is baked into the table's R8 entries, so a change of it takes effect only after
    // Tree_Types_Reset.
    const bool kq = Tcon_Settings.kq == 1;
    // The names after I1 simply count up, so they match the row and column numbers only while the
    // BETYPE codes run in this order.
    enum { I1 = BETYPE_I1, I2, I4, I8, U1, U2, U4, U8, R4, R8, R16 };
    // Column order: 0 unused, then I1 I2 I4 I8 U1 U2 U4 U8 R4 R8 R16. Negative: go through.
    const int32_t rows[12][12] = {
        {},
        /* I1 */ {0, 0, OP_SEXT12, OP_SEXT14, OP_SEXT18, TO_TAS_L1, -I2, -I4, -I8, -I4, -I4, -I4},
        /* I2 */ {0, TO_TAS_I1, 0, OP_SEXT24, OP_SEXT28, TO_TAS_L1, TO_TAS_L2, -I4, -I8, -I4, -I4, -I4},
        /* I4 */ {0, TO_TAS_I1, TO_TAS_I2, 0, OP_SEXT48, TO_TAS_L1, TO_TAS_L2, TO_TAS_LOG, -I8, OP_FLOATSS,
                  kq ? OP_FLOATSS : OP_FLOATDS, OP_FLOATQS},
        /* I8 */ {0, TO_TAS_I1, TO_TAS_I2, TO_TAS_INT, 0, TO_TAS_L1, TO_TAS_L2, TO_TAS_LOG, TO_TAS_L8, OP_FLOATSD,
                  kq ? OP_FLOATSD : OP_FLOATDD, OP_FLOATQD},
        /* U1 */ {0, TO_TAS_I1, -U2, -U4, -U8, 0, OP_ZEXT12, OP_ZEXT14, OP_ZEXT18, -U4, -U4, -U4},
        /* U2 */ {0, TO_TAS_I1, TO_TAS_I2, -U4, -U8, TO_TAS_L1, 0, OP_ZEXT24, OP_ZEXT28, -U4, -U4, -U4},
        /* U4 */ {0, TO_TAS_I1, TO_TAS_I2, TO_TAS_INT, -U8, TO_TAS_L1, TO_TAS_L2, 0, OP_ZEXT48, OP_FLOATSUS,
                  kq ? OP_FLOATSUS : OP_FLOATDUS, OP_FLOATQUS},
        /* U8 */ {0, TO_TAS_I1, TO_TAS_I2, TO_TAS_INT, TO_TAS_I8, TO_TAS_L1, TO_TAS_L2, TO_TAS_LOG, 0, OP_FLOATSUD,
                  kq ? OP_FLOATSUD : OP_FLOATDUD, OP_FLOATQUD},
        /* R4 */ {0, -I4, -I4, OP_TRUNCSS, OP_TRUNCDS, -U4, -U4, OP_TRUNCUSS, OP_TRUNCUDS, 0, OP_FSTOD, OP_FSTOQ},
        /* R8 */ {0, -I4, -I4, kq ? OP_TRUNCSS : OP_TRUNCSD, kq ? OP_TRUNCDS : OP_TRUNCDD, -U4, -U4,
                  kq ? OP_TRUNCUSS : OP_TRUNCUSD, kq ? OP_TRUNCUDS : OP_TRUNCUDD, OP_FDTOS, 0, OP_FDTOQ},
        /* R16 */ {0, -I4, -I4, OP_TRUNCSQ, OP_TRUNCDQ, -U4, -U4, OP_TRUNCUSQ, OP_TRUNCUDQ, OP_FQTOS, OP_FQTOD, 0},
    };
    memcpy(Conv, rows, sizeof Conv);
    Conv_Built = true;
}

int32_t Conv_Table_Entry(int32_t from, int32_t to) {
    Build_Conv_Table();
    // Codes outside the table, and equal types, give 0. Promote_Type therefore has to rule out
    // equal types before it treats 0 as an error.
    if (from < 0 || from > 11 || to < 0 || to > 11) return 0;
    return Conv[from][to];
}

// Only clears the flag; the next lookup builds the table again with the settings of that moment.
void Tree_Types_Reset() { Conv_Built = false; }

ND *Promote_Type(ND *n, TY *type) {
    Build_Conv_Table();
    TY *t = Tree_Type(n);
    if (t == type) return n;
    if (type->TY_kind == KIND_STRUCT && t && Similar_Types(type, t, 0xf)) return Make_Node2(TO_TAS, Make_Ty_Node(type), n);
    if (type->TY_kind == KIND_POINTER) {
        // A pointer or a four-byte integer can be retyped as a pointer directly. Other values are
        // first converted to I4 by a recursive call.
        bool fits = t && (t->TY_kind == KIND_POINTER ||
                          (t->TY_kind == KIND_SCALAR && (t->TY_btype == BETYPE_I4 || t->TY_btype == BETYPE_U4)));
        if (!fits) n = Promote_Type(n, basic(BETYPE_I4));
        return Make_Folded_Node2(TO_TAS, Make_Ty_Node(type), n);
    }
    int32_t to = type->TY_btype;
    int32_t from;
    if (t && t->TY_kind == KIND_POINTER) {
        // The table has no pointer row, so a pointer source is first retyped as I4 and converted
        // from there.
        n = Make_Folded_Node1(TO_TAS_INT, n);
        from = BETYPE_I4;
    } else {
        from = t ? int32_t(t->TY_btype) : int32_t(BETYPE_BAD);
    }
    // Types that differ as records but share a machine type, such as a qualified int and a plain
    // one, need no conversion node.
    if (from == to) return n;
    int32_t entry = Conv_Table_Entry(from, to);
    if (entry == 0)
        VX_INTERNAL_ERROR("Promote_Type(%x, %s). from_type=%s can not handle", unsigned(reinterpret_cast<uintptr_t>(n)),
                          Type_Code_Name(to), Type_Code_Name(from));
    TCON c;
    // A constant is converted in one step to the final type, without building the intermediate
    // conversions.
    if (Is_Const_Node(n, &c)) {
        TCON converted;
        Targ_Conv(&converted, to, c);
        return Make_Const_Node(converted);
    }
    // Follows the detours. From I1 to R8 the entry is -I4, so the value is first widened with
    // OP_SEXT14, and the I4 row then supplies the float conversion, OP_FLOATDS unless kq is 1.
    while (entry < 0) {
        int32_t m = -entry;
        n = Make_Folded_Node1(Conv[from][m], n);
        entry = Conv[m][to];
        from = m;
        if (entry == 0) return n;
    }
    return Make_Folded_Node1(entry, n);
}

// Walks from the reference towards its base object and stops at the first volatile type. If none
// is found, Default_Volatile_Bits decides by kind of storage: bit 0 for common, extern and defined
// variables, bit 1 for saved and static ones, bit 2 for dereferences.
int32_t Is_Volatile_Ref(const ND *n) {
    for (;;) {
        int32_t op = n->ND_op;
        switch (op) {
        case TO_SUBSTR: case TO_BYTE1: case TO_BYTE2: case TO_BYTE4: case TO_BYTE4F:
            n = kid(n, 0);
            continue;
        case TO_MOS: case TO_GETFIELD:
            // The field's own type is tested before the base, so a volatile member counts even
            // inside an ordinary structure.
            if (is_volatile(leaf_field(kid(n, 1))->FLD_type)) return 1;
            n = kid(n, 0);
            continue;
        case TK_ID: {
            const ST *s = leaf_symbol(n);
            if (is_volatile(s->ST_type)) return 1;
            if (ST_Class(s) != CLASS_VAR) return 0;
            switch (ST_Sclass(s)) {
            case SC_SAVED: case SC_STATIC: return (Default_Volatile_Bits >> 1) & 1;
            case SC_COMMON: case SC_EXTERN: case SC_DEFINED: return Default_Volatile_Bits & 1;
            default: return 0;
            }
        }
        case TO_ARRAYELT:
            if (is_volatile(Tree_Type(n))) return 1;
            n = kid(n, 0);
            continue;
        case TO_DEREF:
            if (is_volatile(Tree_Type(n))) return 1;
            // The walk ends here: the pointer's own volatility does not matter, just that of the
            // object it points at.
            return (Default_Volatile_Bits >> 2) & 1;
        default:
            return 0;
        }
    }
}

int32_t Is_Volatile_Access(const ND *tree) { return Is_Volatile_Ref(tree); }
