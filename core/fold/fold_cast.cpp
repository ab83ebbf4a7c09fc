// Folding of casts, floating conversions and arithmetic, member selection and parentheses. Casts
// that change only the signedness collapse in place; floating rules keep every value under the
// floating controls (fltfold, fltacc, fltedge), and with KQ every double operator a rule makes is
// made in its single form.
//
// Rule numbers: Fold_Cast 801-802; narrowing casts 811-812; TO_TAS_REAL 815-816; format
// conversions 821-831; addition 841-843; multiplication 851-861; OP_FMPYDSS 862-863; division and
// reciprocal 871-873; TO_MOS 881-882; TO_PAREN 883.
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/fold/fold_rules.h"
#include "core/ir/ir_file.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/diag/trace.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_similar.h"

namespace {

bool kq() { return Ctrl_Int(CTRL_KQ) != 0; }
bool row_valid(int32_t op) { return Opdt_Valid_Row(op) != nullptr; }
// A missing type gives -1, which equals no real size, so a test such as "is 4 bytes" fails without
// a null check of its own.
int32_t type_size(const TY *t) { return t ? t->TY_size : -1; }

// The operator a rule makes for a double one: its single form under KQ.
int32_t made(int32_t op) {
    if (!kq()) return op;
    switch (op) {
    case OP_FNEGATEDD: return OP_FNEGATESS;
    case OP_FMPYDDD: return OP_FMPYSSS;
    case OP_FDIVDDD: return OP_FDIVSSS;
    case OP_FSUBDDD: return OP_FSUBSSS;
    case OP_FADDDDD: return OP_FADDSSS;
    // An operator not listed here, such as one that is already single, comes back unchanged. Rule
    // 857 relies on this when it passes the operator of k0 whatever its width.
    default: return op;
    }
}

// With IR_Language 1 accuracy stops being strict at fltacc 1, otherwise at fltacc 2. While it is
// strict, fold_fdiv accepts only divisors whose reciprocal is exact.
bool strict_accuracy() { return Ctrl_Int(CTRL_fltacc) < (IR_Language == 1 ? 1 : 2); }
// Reads the sign bit itself, because a numeric comparison cannot tell -0.0 from +0.0. A single has
// it in bit 31 of w[0]; the other formats are read at bit 31 of w[1].
bool float_sign(const TCON &c) { return c.type == BETYPE_R4 ? (c.w[0] >> 31) != 0 : (c.w[1] >> 31) != 0; }
bool is_float_type(int32_t t) { return t == BETYPE_R4 || t == BETYPE_R8 || t == BETYPE_R16; }

// The folder is the checking module the message names.
[[noreturn]] void bad_conversion() {
    VX_HERE();
    Err_Src_File = "fold";
    Internal_Error("Bad conversion");
}

// ---- casts ----

bool is_narrowing(int32_t op) { return op == TO_TAS_I1 || op == TO_TAS_I2 || op == TO_TAS_L1 || op == TO_TAS_L2; }

// The operand of a cast tree: the second kid of TO_TAS, else the first.
ND *cast_operand(const ND *t) { return Fold_Kid(t, t->ND_op == TO_TAS ? 1 : 0); }

// A cast to the type x already has disappears (815). A cast of a cast goes straight to the inner
// operand when both give the same size (816). fold_narrowing calls this too, with an operand it
// may have rewritten, so x is a parameter and is not read from f.k0.
ND *fold_tas_real(FOLD &f, ND *x) {
    TY *t = Op_Fixed_Type(f.op);
    TY *tx = Tree_Type(x);
    if (t && tx && Similar_Types(t, tx, 2)) return Fired(f, 815, x);
    switch (x->ND_op) {
    case TO_TAS_I1: case TO_TAS_I2: case TO_TAS_INT: case TO_TAS: case TO_TAS_L1: case TO_TAS_L2: case TO_TAS_LOG:
    case TO_TAS_REAL:
        if (t && tx && tx->TY_size == t->TY_size && ND_Kid_Count(x) == (x->ND_op == TO_TAS ? 2 : 1))
            return Fired(f, 816, Make_Folded_Node1(f.op, cast_operand(x)));
        return nullptr;
    default:
        return nullptr;
    }
}

ND *fold_narrowing(FOLD &f) {
    ND *x = f.k0;
    int32_t n = type_size(Op_Fixed_Type(f.op));
    ND *replaced = nullptr;
    // The extensions inside the operand are stripped first, so that the rules below see the
    // simpler tree through x; replaced remembers that a rewrite took place.
    if (Ctrl_Int(CTRL_xopt) >= 2)
        if (ND *r = Narrow_Cast_Operand(x, n)) x = replaced = r;
    int32_t xop = x->ND_op;
    // These inner casts keep at least the bytes the outer cast keeps, so they can be skipped. A
    // one-byte cast is skipped only under another one-byte cast: in TO_TAS_I2 of TO_TAS_I1 the
    // inner cast has already dropped bits 8 to 15.
    bool inner = xop == TO_TAS_INT || xop == TO_TAS_LOG || xop == TO_TAS_I2 || xop == TO_TAS_L2 ||
                 ((f.op == TO_TAS_I1 || f.op == TO_TAS_L1) && (xop == TO_TAS_I1 || xop == TO_TAS_L1));
    if (inner && ND_Kid_Count(x) == 1) return Fired(f, 811, Make_Folded_Node1(f.op, Fold_Kid(x, 0)));
    if (ND *r = fold_tas_real(f, x)) return r;
    // Reached when no other rule fired on the rewritten operand. That operand agrees with the old
    // one only in its low n bytes, so it has to stay under the same narrowing cast.
    if (replaced) return Fired(f, 812, Make_Folded_Node1(f.op, replaced));
    return nullptr;
}

// ---- floating format conversions ----

bool narrow_int(const ND *e) {
    int32_t op = e->ND_op;
    return op == OP_SEXT14 || op == OP_ZEXT14 || op == OP_SEXT24 || op == OP_ZEXT24;
}

// Each rule looks at the conversion directly under this one. Widening and then narrowing back to
// the starting format returns the starting operand, because the wider format holds every value of
// the narrower one. The other pairs become one direct conversion.
ND *fold_format(FOLD &f) {
    ND *k0 = f.k0;
    if (ND_Kid_Count(k0) < 1) return nullptr;
    int32_t in = k0->ND_op;
    ND *x = Fold_Kid(k0, 0);
    switch (f.op) {
    case OP_FDTOS:
        if (in == OP_FSTOD) return Fired(f, 821, x);
        if (in == OP_FQTOD) return Fired(f, 822, Make_Node1(OP_FQTOS, x));
        return nullptr;
    case OP_FSTOD:
        // The product of two singles is formed in double at once instead of being rounded to
        // single and then widened. row_valid keeps the rule off when the opcode table has no row
        // for that operator.
        if (in == OP_FMPYSSS && ND_Kid_Count(k0) == 2 && row_valid(OP_FMPYDSS))
            return Fired(f, 823, Make_Node2(OP_FMPYDSS, x, Fold_Kid(k0, 1)));
        // An integer extended from one or two bytes fits the 24-bit significand of a single, so
        // the single conversion lost nothing and a direct conversion to double gives the same
        // value: 32767 is exact in both.
        if (in == OP_FLOATSS && narrow_int(x)) {
            int32_t to = kq() ? OP_FLOATSS : OP_FLOATDS;
            return row_valid(to) ? Fired(f, 824, Make_Node1(to, x)) : nullptr;
        }
        if (in == OP_FLOATSUS && narrow_int(x)) {
            if (kq()) return row_valid(OP_FLOATSUS) ? Fired(f, 825, Make_Node1(OP_FLOATSUS, x)) : nullptr;
            if (row_valid(OP_FLOATDUS)) return Fired(f, 825, Make_Node1(OP_FLOATDUS, x));
            return row_valid(OP_FLOATDS) ? Fired(f, 825, Make_Node1(OP_FLOATDS, Make_Node1(TO_TAS_INT, x))) : nullptr;
        }
        return nullptr;
    case OP_FDTOQ:
        if (in != OP_FSTOD) return nullptr;
        // Under KQ this pair of conversions is treated as an internal error. bad_conversion does
        // not return, so the line below runs only without KQ; rules 828 and 830 follow the same
        // pattern.
        if (kq()) bad_conversion();
        return Fired(f, 826, Make_Folded_Node1(OP_FSTOQ, x));
    case OP_FQTOS:
        if (in == OP_FSTOQ) return Fired(f, 827, x);
        if (in != OP_FDTOQ) return nullptr;
        if (kq()) bad_conversion();
        return Fired(f, 828, Make_Folded_Node1(OP_FDTOS, x));
    case OP_FQTOD:
        if (in == OP_FDTOQ) return Fired(f, 829, x);
        if (in != OP_FSTOQ) return nullptr;
        if (kq()) bad_conversion();
        return Fired(f, 830, Make_Folded_Node1(OP_FSTOD, x));
    // A double has a 53-bit significand and so holds every 32-bit integer exactly. Any of the
    // three ways back to an integer therefore yields the original x.
    case OP_INTSD: case OP_NINTSD: case OP_TRUNCSD:
        return in == OP_FLOATDS ? Fired(f, 831, x) : nullptr;
    default:
        return nullptr;
    }
}

// ---- floating arithmetic ----

bool float_const1(const FOLD &f) { return f.c1 && is_float_type(f.c1); }

ND *fold_fadd(FOLD &f) {
    bool single = f.op == OP_FADDSSS;
    // neg is matched against the existing operand and keeps the width of f.op, while sub is what a
    // rule builds and so goes through made.
    int32_t neg = single ? OP_FNEGATESS : OP_FNEGATEDD, sub = single ? OP_FSUBSSS : made(OP_FSUBDDD);
    // x + (+0.0) is +0.0 for x = -0.0: below fltedge 2 only a negative zero leaves x alone.
    if (f.isint1 && f.val1 == 0 && (Ctrl_Int(CTRL_fltedge) >= 2 || !float_const1(f) || float_sign(f.t1)))
        return Fired(f, 841, f.k0);
    // (-x) + y becomes y - x. The operands change places, so k1 is the first operand of the new
    // subtraction.
    if (Fold_Is(f.k0, neg, 1)) return Fired(f, 842, Fold2(sub, f.k1, Fold_Kid(f.k0, 0)));
    // Regroups towards the constant: (x + 2) + 3 becomes x + (2 + 3), that is x + 5. Regrouping
    // can change the rounding, so it waits for switch 43, and it is done for single additions
    // only.
    if (single && Trace_On(TK_SWITCH, 43) && Fold_Is(f.k0, OP_FADDSSS, 2) && Fold_Is_Const(Fold_Kid(f.k0, 1)))
        return Fired(f, 843, Fold2(OP_FADDSSS, Fold_Kid(f.k0, 0), Fold2(OP_FADDSSS, Fold_Kid(f.k0, 1), f.k1)));
    return nullptr;
}

ND *fold_fmpy(FOLD &f) {
    bool single = f.op == OP_FMPYSSS;
    int32_t neg = single ? OP_FNEGATESS : OP_FNEGATEDD;
    // mneg and mpy are the operators to build; neg, add, sub and f.op are the ones to match. Under
    // KQ the two sets differ, since the operands may still carry double operators while new nodes
    // must be single.
    int32_t mneg = single ? neg : made(neg), mpy = single ? f.op : made(f.op);
    int32_t add = single ? OP_FADDSSS : OP_FADDDDD, sub = single ? OP_FSUBSSS : OP_FSUBDDD;
    ND *k0 = f.k0, *k1 = f.k1;
    bool sw43 = Trace_On(TK_SWITCH, 43) != 0;
    if (f.isint1) {
        if (f.val1 == 1) return Fired(f, 851, k0);
        if (f.val1 == -1) return Fired(f, 852, Make_Folded_Node1(mneg, k0));
        // x * 0 is NaN for a NaN or infinite x and -0.0 for a negative one, so the plain zero is
        // used only from fltedge 2 on. pure0 is required because k0 vanishes from the tree.
        if (f.val1 == 0 && f.pure0 && Ctrl_Int(CTRL_fltedge) >= 2)
            return Fired(f, 853, Fold_Zero(single || kq() ? BETYPE_R4 : BETYPE_R8));
    }
    // Two 24-bit significands multiply to at most 48 bits, which a double holds, so OP_FMPYDSS on
    // the unwidened operands gives the same product.
    if (!single && !kq() && row_valid(OP_FMPYDSS) && Fold_Is(k0, OP_FSTOD, 1)) {
        TCON c = f.t1;
        if (Fold_Is(k1, OP_FSTOD, 1)) return Fired(f, 854, Fold2(OP_FMPYDSS, Fold_Kid(k0, 0), Fold_Kid(k1, 0)));
        // A double constant may join this form only if it is exactly representable as a single, as
        // 0.5 is and 0.1 is not. The test works on the copy c, so f.t1 stays intact for the rules
        // below.
        if (f.c1 == BETYPE_R8 && Targ_Demote_If_Exact(&c))
            return Fired(f, 855, Fold2(OP_FMPYDSS, Fold_Kid(k0, 0), Make_Const_Node(c)));
    }
    if (f.c1) {
        // (-x) * c becomes x * (-c). If the constant cannot be negated during folding, nc is null
        // and control goes on to the later rules.
        if (!single && Fold_Is(k0, OP_FNEGATEDD, 1))
            if (ND *nc = Fold_Targ_Const(made(OP_FNEGATEDD), k1, k1))
                return Fired(f, 856, Fold2(mpy, Fold_Kid(k0, 0), nc));
        // Distributes over a sum: (x * 2 + 3) * 4 becomes (x * 2) * 4 + 3 * 4, which rule 858 and
        // constant folding reduce to x * 8 + 12. Both terms must be constant terms, or one
        // multiplication would become two. Rounding may change, hence switch 43 here and in rule
        // 858.
        if (sw43 && (Fold_Is(k0, add, 2) || Fold_Is(k0, sub, 2)) && Is_Constant_Term(Fold_Kid(k0, 0)) &&
            Is_Constant_Term(Fold_Kid(k0, 1)))
            return Fired(f, 857, Fold2(made(k0->ND_op), Fold2(mpy, Fold_Kid(k0, 0), k1), Fold2(mpy, Fold_Kid(k0, 1), k1)));
        if (sw43 && Fold_Is(k0, f.op, 2) && Fold_Is_Const(Fold_Kid(k0, 1)))
            return Fired(f, 858, Fold2(mpy, Fold_Kid(k0, 0), Fold2(mpy, Fold_Kid(k0, 1), k1)));
    }
    // A negated k0 loses its sign in one of three ways: it cancels against a negated k1, it moves
    // into a constant leaf, or it moves outside the product, where an enclosing rule can meet it.
    if (Fold_Is(k0, neg, 1)) {
        ND *x = Fold_Kid(k0, 0);
        if (Fold_Is(k1, neg, 1)) return Fired(f, 859, Fold2(mpy, x, Fold_Kid(k1, 0)));
        if (k1->ND_op == (single ? TK_REAL_CONST : TK_DOUBLE_CONST) && ND_Kid_Count(k1) == 0)
            return Fired(f, 860, Fold2(mpy, x, Make_Folded_Node1(mneg, k1)));
        return Fired(f, 860, Make_Folded_Node1(mneg, Fold2(mpy, x, k1)));
    }
    // Every negated k0 has returned above, so only k1 can carry a sign here and no pair of signs
    // is missed.
    if (Fold_Is(k1, neg, 1)) return Fired(f, 861, Make_Folded_Node1(mneg, Fold2(mpy, k0, Fold_Kid(k1, 0))));
    return nullptr;
}

// The product is a double while k0 is a single, so x * 1 must widen k0 instead of returning it,
// and the zero of rule 863 is a double zero.
ND *fold_fmpydss(FOLD &f) {
    if (!f.isint1) return nullptr;
    if (f.val1 == 1) return Fired(f, 862, Make_Node1(OP_FSTOD, f.k0));
    if (f.val1 == 0 && f.pure0 && Ctrl_Int(CTRL_fltedge) >= 2) return Fired(f, 863, Fold_Zero(BETYPE_R8));
    return nullptr;
}

ND *fold_fdiv(FOLD &f) {
    bool single = f.op == OP_FDIVSSS || f.op == OP_RECIPSS;
    bool recip = f.op == OP_RECIPSS || f.op == OP_RECIPDD;
    int32_t neg = single ? OP_FNEGATESS : made(OP_FNEGATEDD), mpy = single ? OP_FMPYSSS : made(OP_FMPYDDD);
    if (f.isint1 && f.val1 == 1) return Fired(f, 871, f.k0);
    if (f.isint1 && f.val1 == -1) return Fired(f, 871, Make_Folded_Node1(neg, f.k0));
    // Turning a division into a multiplication needs a nonzero floating constant as divisor and
    // fltfold above 0, since the reciprocal is worked out during folding.
    if (!float_const1(f) || Ctrl_Int(CTRL_fltfold) <= 0 || (f.isint1 && f.val1 == 0)) return nullptr;
    // Under strict accuracy x / c may become x * (1 / c) only when 1 / c is exact: 8 gives 0.125,
    // while 3 would bring in a second rounding. The test gets a copy, so f.t1 is still the divisor
    // for the quotient below.
    TCON c = f.t1;
    if (strict_accuracy() && !Targ_Exact_Reciprocal(&c)) return nullptr;
    if (recip) return Fired(f, 872, Fold2(mpy, f.k0, f.k1));
    TCON one, r;
    Host_To_Targ_Float(&one, f.t1.type, 1.0);
    int32_t folded = 0;
    Targ_Op(&r, single ? OP_FDIVSSS : OP_FDIVDDD, one, f.t1, &folded);
    if (!folded) return nullptr;
    // Under KQ mpy is the single operator, so its constant must be a single too; the trip through
    // float rounds the double quotient to that format.
    if (kq() && r.type == BETYPE_R8) {
        double d = Tcon_Double(r, BETYPE_R8);
        r = Tcon_Of_Double(BETYPE_R4, double(float(d)));
    }
    return Fired(f, 873, Fold2(mpy, f.k0, Make_Const_Node(r)));
}

// ---- member selection and parentheses ----

ND *fold_mos(FOLD &f) {
    if (f.n != 2) return nullptr;
    ND *s = f.k0;
    // Parentheses around the aggregate do not affect which member is selected, so a whole nest of
    // them is peeled in one firing.
    if (s->ND_op == TO_PAREN) {
        while (Fold_Is(s, TO_PAREN, 1)) s = Fold_Kid(s, 0);
        return Fired(f, 881, Make_Node2(TO_MOS, s, f.k1));
    }
    if (s->ND_op == TO_STRUCT || s->ND_op == TO_RAD_STRUCT) return Fired(f, 882, Select_Struct_Member(s, f.k1));
    return nullptr;
}

// Parentheses go at once around operands that no regrouping can split, such as a selection or a
// call. Around other operators they stay as a barrier against regrouping.
ND *fold_paren(FOLD &f) {
    ND *x = f.k0;
    switch (x->ND_op) {
    case TO_PAREN: case TO_MOS: case TO_ARRAYELT: case TO_STRUCT: case TO_RAD_STRUCT: case TO_CALL: case TO_VIRTCALL:
    case TO_INLINE_CALL: case OP_MACHINE: case OP_VMACHINE:
        return Fired(f, 883, x);
    default:
        break;
    }
    // Switch 43 also opens the regrouping rules 843, 857 and 858, so with it on the barrier has no
    // purpose. A leaf has nothing to regroup.
    if (Trace_On(TK_SWITCH, 43) || ND_Kid_Count(x) == 0) return Fired(f, 883, x);
    return nullptr;
}

}  // namespace

ND *Fold_Cast(FOLD &f) {
    // For TO_TAS the target type is stored in the value of k0, which must therefore be a TO_TY
    // node; Fold_Cast_Float checks that before it calls.
    TY *target = f.op == TO_TAS ? static_cast<TY *>(f.k0->ND_val) : Op_Fixed_Type(f.op);
    ND *x = f.op == TO_TAS ? f.k1 : f.k0;
    ND *p = x;
    // Walks down to the first operand that is not such a cast. In the first branch p stays put and
    // takes over the contents of its kid, so the next turn tests the new contents. With TO_TAS_INT
    // over TO_TAS_LOG over an int y, the inner node itself becomes y, and rule 801 can then return
    // it.
    for (;;) {
        if ((p->ND_op == TO_TAS_INT || p->ND_op == TO_TAS_LOG) && ND_Kid_Count(p) == 1) {
            // Same size, only the signedness changes: every holder may see the operand itself.
            *p = *Fold_Kid(p, 0);
        } else if (p->ND_op == TO_TAS && ND_Kid_Count(p) == 2) {
            // A TO_TAS may carry a pointer or aggregate type that another holder reads: left as it is.
            p = Fold_Kid(p, 1);
        } else {
            break;
        }
    }
    TY *tp = Tree_Type(p);
    if (target && tp && Similar_Types(target, tp, 7)) return Fired(f, 801, p);
    // Rebuilds from x, not p: the TO_TAS nodes that p walked through must survive, while the sign
    // casts at the top of x have already been overwritten in place.
    return Fired(f, 802, f.op == TO_TAS ? Make_Node2(TO_TAS, f.k0, x) : Make_Node1(f.op, x));
}

// Rewrites t so that its low n bytes stay the same, dropping extensions of narrowed operands. The
// upper bytes may differ from those of t, so the result is usable only under a cast to n bytes.
// Null means nothing changed.
ND *Narrow_Cast_Operand(ND *t, int32_t n) {
    switch (t->ND_op) {
    // In these operators the low n bytes of the result depend only on the low n bytes of the
    // operands. Right shifts, divisions and comparisons lack that property and must not be added.
    case OP_IADD: case OP_ISUB: case OP_INEGATE: case OP_IMPY: case OP_UADD: case OP_USUB: case OP_UMPY: case OP_BNOT:
    case OP_BAND: case OP_BOR: case OP_BORN: case OP_BANDN: case OP_BXOR: case OP_BXORN:
        break;
    default:
        return nullptr;
    }
    int32_t count = ND_Kid_Count(t);
    if (count < 1 || count > 2) return nullptr;
    ND *kids[2] = {nullptr, nullptr};
    bool changed = false;
    for (int32_t i = 0; i < count; i++) {
        ND *k = kids[i] = Fold_Kid(t, i);
        int32_t op = k->ND_op;
        if ((op != OP_SEXT14 && op != OP_SEXT24 && op != OP_ZEXT14 && op != OP_ZEXT24) || ND_Kid_Count(k) != 1) continue;
        ND *cast = Fold_Kid(k, 0);
        if (!is_narrowing(cast->ND_op) || ND_Kid_Count(cast) != 1) continue;
        ND *y = Fold_Kid(cast, 0);
        // The cast must keep at least n bytes. With n = 2, a cast to two bytes leaves bits 0 to 15
        // of y alone, but a cast to one byte has replaced bits 8 to 15, and using y would bring
        // the old ones back.
        if (type_size(Tree_Type(y)) != 4 || type_size(Tree_Type(cast)) < n) continue;
        TY *tk = Tree_Type(k);
        if (!tk) continue;
        // y takes the place of the extension, promoted to the type the extension had, so the
        // operator still sees an operand of the expected type.
        kids[i] = Promote_Type(y, tk);
        changed = true;
    }
    if (!changed) return nullptr;
    return count == 1 ? Make_Folded_Node1(t->ND_op, kids[0]) : Fold2(t->ND_op, kids[0], kids[1]);
}

ND *Select_Struct_Member(ND *s, ND *field) {
    int32_t n = ND_Kid_Count(s);
    // The last kid is not looked at; the kids before it are pairs of a value and a TO_FLD.
    // Searching backwards makes the latest pair win when a field occurs twice. No match gives
    // null.
    for (int32_t i = n - 2; i >= 0; i--) {
        ND *pair = Fold_Kid(s, i);
        if (ND_Kid_Count(pair) != 2) continue;
        ND *fl = Fold_Kid(pair, 1);
        if (fl->ND_op == TO_FLD && fl->ND_val == field->ND_val) return Fold_Kid(pair, 0);
    }
    return nullptr;
}

// Accepts c and x * c with the constant as second kid. For these a further constant factor folds
// into the existing one, which is what makes the distribution of rule 857 pay off.
int32_t Is_Constant_Term(const ND *t) {
    if (Fold_Is_Const(t)) return 1;
    int32_t op = t->ND_op;
    return (op == OP_IMPY || op == OP_UMPY || op == OP_FMPYSSS || op == OP_FMPYDDD) && ND_Kid_Count(t) == 2 &&
           Fold_Is_Const(Fold_Kid(t, 1));
}

// Checks the operand count before it hands over, so most rule functions read k0 and k1 without
// testing; fold_mos checks for itself. Null means that no rule applies and the tree stays as it
// is.
ND *Fold_Cast_Float(FOLD &f) {
    switch (f.op) {
    case TO_TAS:
        if (f.n != 2 || f.k0->ND_op != TO_TY) return nullptr;
        return Fold_Cast(f);
    case TO_TAS_INT: case TO_TAS_LOG:
        return f.n == 1 ? Fold_Cast(f) : nullptr;
    case TO_TAS_I1: case TO_TAS_I2: case TO_TAS_L1: case TO_TAS_L2:
        return f.n == 1 ? fold_narrowing(f) : nullptr;
    case TO_TAS_REAL:
        return f.n == 1 ? fold_tas_real(f, f.k0) : nullptr;
    case OP_FDTOS: case OP_FSTOD: case OP_FDTOQ: case OP_FQTOS: case OP_FQTOD: case OP_INTSD: case OP_NINTSD:
    case OP_TRUNCSD:
        return f.n == 1 ? fold_format(f) : nullptr;
    case OP_FADDSSS: case OP_FADDDDD:
        return f.n == 2 ? fold_fadd(f) : nullptr;
    case OP_FMPYSSS: case OP_FMPYDDD:
        return f.n == 2 ? fold_fmpy(f) : nullptr;
    case OP_FMPYDSS:
        return f.n == 2 ? fold_fmpydss(f) : nullptr;
    case OP_FDIVSSS: case OP_FDIVDDD: case OP_RECIPSS: case OP_RECIPDD:
        return f.n == 2 ? fold_fdiv(f) : nullptr;
    case TO_MOS:
        return fold_mos(f);
    case TO_PAREN:
        return f.n == 1 ? fold_paren(f) : nullptr;
    default:
        return nullptr;
    }
}
