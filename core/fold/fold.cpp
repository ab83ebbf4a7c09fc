// Make_Folded_Node: statement and special operators first, then canonical operand order, the
// fold context, all-constant folding, distribution over TO_SELECT, the operator rules and the
// fallback that keeps an exchange; the exit trace names the rule that fired.
//
// Rule numbers of this file: 1 TO_LOGIF, 2 TO_BLOCK/TO_COMMA, 3 TO_JUST_EXPR of a select,
// 4 TO_JUST_EXPR of a comparison, 5 TO_ADDR of TO_DEREF, 6 TO_ADDR of a constant address,
// 7 TO_DEREF of TO_ADDR, 8 TO_DEREF of a cast address, 9 copies, 10 byte operators over a comma,
// 20 all-constant folding, 21-23 distribution over TO_SELECT (one kid, kid0, kid1), 24 a pair of
// selects combined, 30 fallback.
#include "core/fold/fold.h"

#include <cstdio>
#include <initializer_list>

#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold_rules.h"
#include "core/unit/ins.h"
#include "core/irb/irb_addr.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/diag/trace.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_similar.h"

int32_t Fold_Trace = 0, Fold_Sw4 = 0, Fold_Sw45 = 0;
int32_t Fold_Runaway_Count = 0;

namespace {

// Rules never rebuild their own input, so nesting stays shallow; past this depth something loops
// and the node is built as written instead.
constexpr int32_t MAX_FOLD_DEPTH = 200;
int32_t Fold_Depth = 0;

// The address of an addressable tree whose description is only an offset (no base, index or
// symbol) is that offset, cast to the address's type.
ND *Fold_Const_Address(ND *kid) {
    if (!Irb_Addr_Is_Constant(kid)) return nullptr;
    ND *address = Make_Node1(TO_ADDR, kid);
    TY *type = Tree_Type(address);
    if (!type) return nullptr;
    IRB_ADDR a = Gen_Base_Addr(kid);
    if (a.base_part || a.sym_part || a.small_data_name) return nullptr;
    return Make_Node2(TO_TAS, Make_Ty_Node(type), Make_Int_Const_Node(a.offset, BETYPE_U4));
}

ND *fold_logif(ND *cond, ND *then_part, ND *else_part) {
    TCON c;
    if (!Is_Const_Node(cond, &c)) return nullptr;
    if (!Targ_Is_Zero(c)) {
        if (else_part && Tree_Has_Label(else_part)) return nullptr;
        return then_part;
    }
    if (then_part && Tree_Has_Label(then_part)) return nullptr;
    return else_part ? else_part : Empty_Stmt_Node;
}

ND *fold_block(ND *const kids[3], int32_t n) {
    ND *left = nullptr;
    int32_t count = 0;
    for (int32_t i = 0; i < n; i++) {
        if (kids[i]->ND_op == TO_NOOP) continue;
        left = kids[i];
        ++count;
    }
    if (count == 0) return Empty_Stmt_Node;
    return count == 1 ? left : nullptr;
}

ND *fold_just_expr(FOLD &f) {
    ND *e = f.k0;
    if (Fold_Is(e, TO_SELECT, 3))
        return Fired(f, 3, Make_Node3(TO_LOGIF, Fold_Kid(e, 0), Make_Folded_Node1(TO_JUST_EXPR, Fold_Kid(e, 1)),
                                      Make_Folded_Node1(TO_JUST_EXPR, Fold_Kid(e, 2))));
    if (ND_Kid_Count(e) == 2 && Negate_Compare_Op(e->ND_op, 0)) {
        ND *kept[2];
        int32_t count = 0;
        for (int32_t i = 0; i < 2; i++)
            if (!Tree_Has_No_Side_Effects(Fold_Kid(e, i))) kept[count++] = Make_Folded_Node1(TO_JUST_EXPR, Fold_Kid(e, i));
        if (count == 2) return Fired(f, 4, Make_Node2(TO_BLOCK, kept[0], kept[1]));
        return Fired(f, 4, count == 1 ? kept[0] : Empty_Stmt_Node);
    }
    return nullptr;
}

bool is_byte_op(int32_t op) {
    return op == TO_BYTE1 || op == TO_BYTE2 || op == TO_BYTE4 || op == TO_BYTE4F || op == TO_BYTE8 || op == TO_BYTE8F;
}

// Step 2. Sets *decided when the operator is one of these, whatever the result.
ND *fold_special(FOLD &f, bool *decided) {
    *decided = true;
    switch (f.op) {
    case TO_INLINE_CALL: case TO_CALL: case TO_VAL: case TO_REF: case TO_TEMP_DECL: case TO_VIRTCALL:
    case TO_MARKER: case OP_MACHINE: case OP_VMACHINE: case OP_RANGECHK: case OP_CLOAD: case OP_INTSS:
    case OP_INTSD: case OP_NINTSS: case OP_NINTSD: case OP_INTUSS: case OP_INTUSD: case OP_NINTUSS:
    case OP_NINTUSD: case TO_TAS_CHAR1:
        return nullptr;
    case TO_LET:
        if (f.k1) Refold_Node(f.k1);
        return nullptr;
    case TO_LOGIF:
        return Fired(f, 1, fold_logif(f.k0, f.k1, f.k2));
    case TO_BLOCK: case TO_COMMA: {
        ND *kids[3] = {f.k0, f.k1, f.k2};
        return Fired(f, 2, fold_block(kids, f.n));
    }
    case TO_JUST_EXPR:
        return fold_just_expr(f);
    case TO_ADDR:
        if (Fold_Is(f.k0, TO_DEREF, 1)) return Fired(f, 5, Fold_Kid(f.k0, 0));
        return Fired(f, 6, Fold_Const_Address(f.k0));
    case TO_DEREF:
        if (f.n != 1) return nullptr;
        if (Fold_Is(f.k0, TO_ADDR, 1)) return Fired(f, 7, Fold_Kid(f.k0, 0));
        if (Ctrl_Int(CTRL_xopt) >= 2 && Fold_Is(f.k0, TO_TAS, 2) && Fold_Is(Fold_Kid(f.k0, 1), TO_ADDR, 1) &&
            Fold_Kid(f.k0, 0)->ND_op == TO_TY &&
            Similar_Types(static_cast<TY *>(Fold_Kid(f.k0, 0)->ND_val), Tree_Type(Fold_Kid(f.k0, 1)), 6))
            return Fired(f, 8, Fold_Kid(Fold_Kid(f.k0, 1), 0));
        return nullptr;
    case OP_COPY: case OP_UCOPY:
        return Fired(f, 9, f.k0);
    default:
        break;
    }
    if (is_byte_op(f.op)) {
        if (f.k0->ND_op != TO_COMMA || ND_Kid_Count(f.k0) == 0) return nullptr;
        int32_t count = ND_Kid_Count(f.k0);
        ND *last = Fold_Kid(f.k0, count - 1);
        ND *byte = f.k1 ? Make_Folded_Node2(f.op, last, f.k1) : Make_Folded_Node1(f.op, last);
        ND *copy = Alloc_Tree_Nodes(count + 1);
        *copy = *f.k0;
        for (int32_t i = 0; i < count - 1; i++) copy[1 + i] = *Fold_Kid(f.k0, i);
        copy[count] = *byte;
        copy->ND_val = copy + 1;
        return Fired(f, 10, copy);
    }
    *decided = false;
    return nullptr;
}

// Operators whose value the distribution over TO_SELECT may move into both arms: the casts and
// the IR's value operators, not statements.
bool distributes(int32_t op) {
    if (Op_Has_Struct_Result(op)) return false;
    return (op >= TO_TAS_INT && op <= TO_TAS_R8) || op == TO_TAS_I1 || (op >= OP_IADD && op <= 779);
}

ND *distribute(FOLD &f) {
    if (!distributes(f.op) || f.n == 3) return nullptr;
    if (Fold_Is(f.k0, TO_SELECT, 3)) {
        ND *c = Fold_Kid(f.k0, 0), *a = Fold_Kid(f.k0, 1), *b = Fold_Kid(f.k0, 2);
        if (!Is_Const_Node(a, nullptr) && !Is_Const_Node(b, nullptr)) return nullptr;
        if (f.n == 1)
            return Fired(f, 21, Make_Folded_Node3(TO_SELECT, c, Make_Folded_Node1(f.op, a), Make_Folded_Node1(f.op, b)));
        return Fired(f, 22, Make_Folded_Node3(TO_SELECT, c, Make_Folded_Node2(f.op, a, f.k1),
                                              Make_Folded_Node2(f.op, b, f.k1)));
    }
    if (f.n == 2 && f.c0 && Fold_Is(f.k1, TO_SELECT, 3)) {
        ND *c = Fold_Kid(f.k1, 0), *a = Fold_Kid(f.k1, 1), *b = Fold_Kid(f.k1, 2);
        if (!Is_Const_Node(a, nullptr) || !Is_Const_Node(b, nullptr)) return nullptr;
        return Fired(f, 23, Make_Folded_Node3(TO_SELECT, c, Make_Folded_Node2(f.op, f.k0, a),
                                              Make_Folded_Node2(f.op, f.k0, b)));
    }
    return nullptr;
}

// The machine type of a kid; a constant's is its own (cheaper than the tree's type).
int32_t kid_machine_type(ND *k) {
    int32_t c = Is_Const_Node(k, nullptr);
    return c && k->ND_op != TO_TAS ? c : Fold_Machine_Type(k);
}

void compute_context(FOLD &f) {
    f.m0 = kid_machine_type(f.k0);
    f.pure0 = Tree_Has_No_Side_Effects(f.k0);
    f.not64 = 1;
    for (ND *k : {f.k0, f.k1, f.k2}) {
        if (!k) continue;
        int32_t m = k == f.k0 ? f.m0 : kid_machine_type(k);
        if (m == BETYPE_I8 || m == BETYPE_U8) f.not64 = 0;
    }
}

// Step 7: the rule family of the operator.
ND *dispatch(FOLD &f) {
    switch (f.op) {
    case OP_IADD: case OP_UADD: case OP_ISUB: case OP_USUB: case OP_FSUBSSS: case OP_FSUBDDD:
        return Fold_Add_Sub(f);
    case OP_INEGATE: case OP_FNEGATESS: case OP_FNEGATEDD:
        return Fold_Negate(f);
    case OP_IABS: case OP_FABSSS: case OP_FABSDD: case OP_FNEG_ABSDD: case OP_FNEG_ABSSS:
        return Fold_Abs(f);
    case OP_IMPY: case OP_UMPY:
        return Fold_Multiply(f);
    case OP_IDIV: case OP_IMOD: case OP_UDIV: case OP_UMOD:
        return Fold_Divide(f);
    case OP_LSHL: case OP_ASHL: case OP_LSHR: case OP_ASHR:
        return Fold_Shift(f);
    case OP_CLR: case OP_SET: case OP_EXTU: case OP_EXTS: case OP_MAK:
        return Fold_Bit_Field_Const(f);
    case OP_ZEXT12: case OP_ZEXT14: case OP_ZEXT24: case OP_ZEXT28: case OP_ZEXT48: case OP_SEXT12:
    case OP_SEXT14: case OP_SEXT24: case OP_SEXT28: case OP_SEXT48:
        return Fold_Extension(f);
    case OP_MERGE: case OP_NULLCHK: case OP_ZEROCHK:
        return Fold_Single(f);
    case OP_BNOT: case OP_BAND: case OP_BOR: case OP_BXOR: case OP_BANDN: case OP_BORN:
        return Fold_Bitwise(f);
    case TO_TAS: case TO_TAS_INT: case TO_TAS_LOG: case TO_TAS_I1: case TO_TAS_I2: case TO_TAS_L1: case TO_TAS_L2:
    case TO_TAS_REAL: case OP_FDTOS: case OP_FSTOD: case OP_FDTOQ: case OP_FQTOS: case OP_FQTOD: case OP_INTSD:
    case OP_NINTSD: case OP_TRUNCSD: case OP_FADDSSS: case OP_FADDDDD: case OP_FMPYSSS: case OP_FMPYDDD:
    case OP_FMPYDSS: case OP_FDIVSSS: case OP_FDIVDDD: case OP_RECIPSS: case OP_RECIPDD: case TO_MOS: case TO_PAREN:
        return Fold_Cast_Float(f);
    case TO_SELECT: case OP_MOV_EQ0: case OP_MOV_NE0: case TO_CFNOT: case TO_CFAND: case TO_CFOR:
        return Fold_Condition(f);
    default:
        if ((f.op >= OP_ILT && f.op <= OP_FNESS) || (f.op >= OP_FLTDD && f.op <= OP_FNEDD)) return Fold_Condition(f);
        return nullptr;
    }
}

// Operators whose exchanged form has no rules and is not kept: the mixed-precision floating
// comparisons, additions and products.
bool drops_exchange(int32_t op) {
    if (op >= OP_FLTSD && op <= OP_FNEDS) return true;
    return (op > OP_FADDSSS && op < OP_FADDDDD) || (op > OP_FMPYSSS && op < OP_FMPYDDD);
}

ND *fold(FOLD &f) {
    bool decided;
    ND *special = fold_special(f, &decided);
    if (decided) return special;
    // Canonical operand order.
    if (f.n >= 2) {
        int32_t r = Reverse_Operands_Op(f.op);
        bool keep_chain = (f.op == OP_BAND || f.op == OP_BOR) && f.k0->ND_op == f.op;
        if (r && !keep_chain && (Is_Const_Node(f.k0, nullptr) || Operand_Order(f.k0, f.k1, f.op) > 0)) {
            ND *t = f.k0;
            f.k0 = f.k1;
            f.k1 = t;
            f.op = r;
            f.exchanged = 1;
        }
    }
    // The constants of the context.
    f.c0 = Is_Const_Node(f.k0, &f.t0);
    f.t1 = Tcon_I4_Zero;
    f.c1 = f.k1 ? Is_Const_Node(f.k1, &f.t1) : 0;
    f.isint0 = f.c0 ? Targ_Is_Full_Number64(f.t0, &f.val0) : 0;
    f.isint1 = f.c1 ? Targ_Is_Full_Number64(f.t1, &f.val1) : 0;
    // All-constant folding.
    if (f.n <= 2 && f.c0 && (f.n == 1 || f.c1) && Targ_Op_Known(f.op)) {
        if (f.op >= OP_FLTSS && f.op <= 591 && Ctrl_Int(CTRL_fltfold) <= 0) return nullptr;
        TCON r;
        int32_t folded = 0;
        Targ_Op(&r, f.op, f.t0, f.t1, &folded);
        return folded ? Fired(f, 20, Make_Const_Node(r)) : nullptr;
    }
    // Two selects of constants combine into one before distribution would nest them.
    if ((f.op == OP_BAND || f.op == OP_BOR) && f.n == 2 && Ctrl_Int(CTRL_xopt) >= 2 && Fold_Is(f.k0, TO_SELECT, 3) &&
        Fold_Is(f.k1, TO_SELECT, 3))
        if (ND *r = Fold_Select_Pair(f.op, f.k0, f.k1)) return Fired(f, 24, r);
    if (ND *d = distribute(f)) return d;
    if (f.op >= TO_TAS_INT && f.op <= 775) {
        compute_context(f);
        if (ND *r = dispatch(f)) return r;
    }
    // Fallback: an exchange is kept unless the exchanged operator is one whose exchange is dropped.
    if (!f.exchanged || drops_exchange(f.op)) return nullptr;
    return Fired(f, 30, f.n == 1 ? Make_Folded_Node1(f.op, f.k0) : Make_Folded_Node2(f.op, f.k0, f.k1));
}

void trace_fold(int32_t rule, int32_t op, ND *k0, ND *k1, ND *k2, ND *result) {
    printf("Make_Folded_Node %d (%s, ", int(rule), Op_Name(op));
    fPrint_Tree_Source_Rec(stdout, k0, 0);
    fputs(",", stdout);
    if (k1) fPrint_Tree_Source_Rec(stdout, k1, 0);
    fputs(",", stdout);
    if (k2) fPrint_Tree_Source_Rec(stdout, k2, 0);
    fputs(") =", stdout);
    fPrint_Tree_Source_Rec(stdout, result, 0);
    fputs("\n", stdout);
}

}  // namespace

int32_t Op_Has_Struct_Result(int32_t op) {
    TY *t = Op_Fixed_Type(op);
    return t && t->TY_kind == KIND_STRUCT;
}

ND *Make_Folded_Node(int32_t op, ND *kid0, ND *kid1, ND *kid2) {
    if (!kid0) return nullptr;
    if (Src_Range_Selected && Source_Point_Selected("fold", 1, 1)) {
        char label[80];
        snprintf(label, sizeof label, "From Make_Folded_Node(%s,) t0", Op_Name(op));
        XPRINT(kid0, label);
        if (kid1) XPRINT(kid1, ".. and t1");
        if (kid2) XPRINT(kid2, ".. and t2");
    }
    if (Fold_Depth >= MAX_FOLD_DEPTH) {
        ++Fold_Runaway_Count;
        return nullptr;
    }
    FOLD f{};
    f.op = op;
    f.k0 = kid0;
    f.k1 = kid1;
    f.k2 = kid1 ? kid2 : nullptr;
    f.n = !kid1 ? 1 : f.k2 ? 3 : 2;
    ++Fold_Depth;
    ND *result = fold(f);
    --Fold_Depth;
    if (result && Fold_Trace) trace_fold(f.rule, op, kid0, kid1, f.k2, result);
    return result;
}

void Refold_Node(ND *node) {
    if (!node) return;
    int32_t n = ND_Kid_Count(node);
    if (n == 4) {
        if (node->ND_op != OP_RLINM) return;
        int64_t v[4];
        for (int32_t i = 0; i < 4; i++)
            if (!Fold_Is_Int_Const(Fold_Kid(node, i), &v[i])) return;
        uint32_t x = uint32_t(v[0]), sh = uint32_t(v[1]) & 31;
        int32_t mb = int32_t(v[2]) & 31, me = int32_t(v[3]) & 31;
        // Bits mb to me counted from the most significant end, wrapping past bit 31 as rlwinm does.
        uint32_t mask = 0;
        for (int32_t i = mb;; i = (i + 1) & 31) {
            mask |= 0x80000000u >> i;
            if (i == me) break;
        }
        uint32_t rotated = sh ? (x << sh) | (x >> (32 - sh)) : x;
        *node = *Make_Int_Const_Node(int32_t(rotated & mask), BETYPE_I4);
        return;
    }
    if (n < 1 || n > 3) return;
    ND *result = Make_Folded_Node(node->ND_op, Fold_Kid(node, 0), n > 1 ? Fold_Kid(node, 1) : nullptr,
                                  n > 2 ? Fold_Kid(node, 2) : nullptr);
    if (result && result != node) *node = *result;
}

void Init_Fold_Traces() {
    Fold_Trace = Trace_On(4, 0x40) ? 1 : 0;
    Fold_Sw4 = Trace_On(TK_SWITCH, 4) ? 1 : 0;
    Fold_Sw45 = Trace_On(TK_SWITCH, 45) ? 1 : 0;
}
