// The floating-point operators of the special expansion: integer to double by the magic
// constant (the integer becomes the low word of 2^52 + x, built in the conversion temporary,
// and the constant is subtracted), double to signed integer by fctiwz/fctiw and a word load,
// double to unsigned integer by integer operations on the two words alone, absolute values
// with and without floating registers, and the guarded divisions.
#include "codegen/expand/ppc_expand_float.h"

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_float_temp.h"
#include "codegen/expand/ppc_expand_long.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"

namespace {

// 2^52 + 2^31 and 2^52: the doubles whose low word holds x (signed: with its sign bit flipped).
constexpr double SIGNED_MAGIC = 4503601774854144.0;
constexpr double UNSIGNED_MAGIC = 4503599627370496.0;

TN *operand(const CGINS *m, int32_t k) { return PPC_Need_Opnd(m, k); }

// One general-register instruction of a sequence into a new TN (or the result given).
TN *gpr(const CGINS *m, int32_t opcode, ND *tree, TN *result, std::initializer_list<TN *> opnds) {
    CGINS *cg = PPC_Gen(m, opcode, tree, result, 4, 0, opnds);
    PPC_Append(cg, Gpr_Class_Word);
    return cg->CGINS_ins->INS_TN;
}

// OP_FLOATDS, OP_FLOATDUS: x (4 bytes) as the low word under the high word 0x4330, the
// double loaded and the constant subtracted.
CGINS *expand_int_to_double(CGINS *m, bool is_signed) {
    TN *x = operand(m, 0);
    ND *tree = PPC_Tree(m);
    TN *c = is_signed ? Double_Constant_TN(VALUE_SLOT_SIGNED, SIGNED_MAGIC)
                      : Double_Constant_TN(VALUE_SLOT_UNSIGNED, UNSIGNED_MAGIC);
    Ensure_Conversion_Temp(m);
    TN *h = gpr(m, MOP_addis, tree, nullptr, {R0_TN, PPC_Lit(0x4330)});
    TN *l = x;
    // A literal has no register to store: it is loaded first.
    if (TN_Is_Literal(l)) l = Expand_Load_Immediate(l, nullptr, 4, m);
    if (is_signed) l = gpr(m, MOP_xoriu, tree, nullptr, {l, PPC_Lit(0x8000)});
    Append_Conversion_Access(m, CONV_STORE_LOW, l);
    Append_Conversion_Access(m, CONV_STORE_HIGH, h);
    CGINS *load = Append_Conversion_Access(m, CONV_LOAD_DOUBLE, nullptr, Fpr_Class_Word);
    TN *d = load->CGINS_ins->INS_TN;
    TN *r = PPC_Result(m);
    CGINS *sub = PPC_Gen(m, MOP_fs, tree, r, r ? r->TN_size : 8, 0, {d, c});
    PPC_Append(sub, Fpr_Class_Word);
    return nullptr;
}

// The truncating and rounding conversions to a signed word: fctiwz/fctiw, the doubleword
// stored, its low word loaded and copied into the result.
CGINS *expand_double_to_int(CGINS *m, bool truncate) {
    TN *x = operand(m, 0);
    ND *tree = PPC_Tree(m);
    Ensure_Conversion_Temp(m);
    CGINS *conv = PPC_Gen(m, truncate ? MOP_fctiwz : MOP_fctiw, tree, nullptr, x->TN_size, 0, {x});
    PPC_Append(conv, Fpr_Class_Word);
    Append_Conversion_Access(m, CONV_STORE_DOUBLE, conv->CGINS_ins->INS_TN);
    CGINS *word = Append_Conversion_Access(m, CONV_LOAD_LOW, nullptr, Gpr_Class_Word);
    TN *r = PPC_Result(m);
    if (!r) VX_INTERNAL_ERROR("BB:%d: %s without a result", int(PPC_BB_Num()), Op_Name(m->CGINS_ins->INS_opcode));
    // The loaded word is the template's TN, shared by every conversion of the unit.
    CGINS *copy = Gen_Reg_Copy_CGINS(tree, word->CGINS_ins->INS_TN, r);
    if (!copy) return nullptr;
    copy->CGINS_insch = m->CGINS_insch;
    return copy;
}

// OP_TRUNCUSS, OP_TRUNCUSD: the double's words, exponent and significand taken apart with
// integer instructions; negative values wrap, |x| < 1 gives 0 and from 2^32 up all ones.
CGINS *expand_double_to_unsigned(CGINS *m) {
    TN *x = operand(m, 0);
    ND *tree = Long_Any_Int_Tree();
    Ensure_Conversion_Temp(m);
    Append_Conversion_Access(m, CONV_STORE_DOUBLE, x);
    TN *hi = Append_Conversion_Access(m, CONV_LOAD_HIGH, nullptr, Gpr_Class_Word)->CGINS_ins->INS_TN;
    TN *lo = Append_Conversion_Access(m, CONV_LOAD_LOW, nullptr, Gpr_Class_Word)->CGINS_ins->INS_TN;
    auto op = [&](int32_t opcode, std::initializer_list<TN *> opnds) { return gpr(m, opcode, tree, nullptr, opnds); };
    // s = 1054 - biased exponent: the right shift that leaves the integer part of the value
    // whose leading significand bit is at the top of a word.
    TN *k = op(MOP_addis, {R0_TN, PPC_Lit(0x7ff0)});
    TN *e = op(MOP_and, {hi, k});
    e = op(MOP_sri, {e, PPC_Lit(20)});
    TN *s = op(MOP_sfi, {e, PPC_Lit(1054)});
    TN *mant = op(MOP_rlinm, {hi, PPC_Lit(0), PPC_Lit(12), PPC_Lit(31)});
    TN *i = op(MOP_addis, {R0_TN, PPC_Lit(0x0010)});
    mant = op(MOP_or, {mant, i});
    mant = op(MOP_sli, {mant, PPC_Lit(11)});
    TN *t = op(MOP_sri, {lo, PPC_Lit(21)});
    mant = op(MOP_or, {mant, t});
    TN *v = op(MOP_sr, {mant, s});
    TN *g = op(MOP_rlinm, {hi, PPC_Lit(0), PPC_Lit(0), PPC_Lit(0)});
    TN *n = op(MOP_srai, {hi, PPC_Lit(31)});
    n = op(MOP_oril, {n, PPC_Lit(1)});
    TN *o = op(MOP_srai, {s, PPC_Lit(31)});
    v = op(MOP_or, {v, o});
    TN *q = op(MOP_nand, {g, v});
    q = op(MOP_srai, {q, PPC_Lit(31)});
    TN *p = op(MOP_muls, {n, v});
    p = op(MOP_and, {p, q});
    p = op(MOP_or, {p, g});
    TN *z = op(MOP_sfi, {s, PPC_Lit(31)});
    z = op(MOP_srai, {z, PPC_Lit(31)});
    gpr(m, MOP_andc, tree, PPC_Result(m), {p, z});
    return nullptr;
}

// OP_FABSSS, OP_FABSDD: fabs, or without floating registers the sign bit cleared (in the
// high word of a double's pair).
CGINS *expand_abs(CGINS *m) {
    TN *x = operand(m, 0);
    ND *tree = PPC_Tree(m);
    TN *r = PPC_Result(m);
    if (Hard_Float) {
        PPC_Append(PPC_Gen(m, MOP_fabs, tree, r, r ? r->TN_size : x->TN_size, 0, {x}), Fpr_Class_Word);
        return nullptr;
    }
    TN *sh = PPC_Lit(0), *mb = PPC_Lit(1), *me = PPC_Lit(31);
    if (x->TN_size != 8) {
        PPC_Append(PPC_Gen(m, MOP_rlinm, tree, r, 4, 0, {x, sh, mb, me}), Gpr_Class_Word);
        return nullptr;
    }
    CGINS *low = PPC_Gen(m, MOP_oril, tree, nullptr, 4, 0, {x, PPC_Lit(0)}, CGF_Low(0));
    PPC_Append(low, Gpr_Class_Word);
    CGINS *high = PPC_Gen(m, MOP_rlinm, tree, nullptr, 4, 0, {x, sh, mb, me}, CGF_High(0));
    PPC_Append(high, Gpr_Class_Word);
    Long_Combine(m, tree, r, high->CGINS_ins->INS_TN, low->CGINS_ins->INS_TN);
    return nullptr;
}

// MAC_FDIVD_GUARDED, MAC_FDIVS_GUARDED: the guarded division with 0.0 to compare the divisor
// against and the macro's guard operand.
CGINS *expand_guarded_divide(CGINS *m, bool is_double) {
    TN *a = operand(m, 0), *b = operand(m, 1), *guard = operand(m, 2);
    TN *z = Double_Constant_TN(VALUE_SLOT_ZERO, 0.0);
    TN *r = PPC_Result(m);
    int32_t opcode = is_double ? MOP_fdivd_guarded : MOP_fdivs_guarded;
    // Adding a guarded division makes the unit a caller: a zero divisor calls the hook.
    PPC_Append(PPC_Gen(m, opcode, PPC_Tree(m), r, a->TN_size, 0, {a, b, z, guard}), Fpr_Class_Word);
    return nullptr;
}

}  // namespace

CGINS *Expand_Float_Op(CGINS *m) {
    switch (m->CGINS_ins->INS_opcode) {
    case OP_FLOATDS: return expand_int_to_double(m, true);
    case OP_FLOATDUS: return expand_int_to_double(m, false);
    case OP_TRUNCSS:
    case OP_TRUNCSD: return expand_double_to_int(m, true);
    case OP_INTSS:
    case OP_INTSD:
    case OP_NINTSS:
    case OP_NINTSD: return expand_double_to_int(m, false);
    case OP_TRUNCUSS:
    case OP_TRUNCUSD: return expand_double_to_unsigned(m);
    case OP_FABSSS:
    case OP_FABSDD: return expand_abs(m);
    case MAC_FDIVD_GUARDED: return expand_guarded_divide(m, true);
    case MAC_FDIVS_GUARDED: return expand_guarded_divide(m, false);
    default: PPC_No_Expansion_Yet(m);
    }
}
