// Bit fields of the special expansion: clear, signed and unsigned extract, insert (make), set,
// rotate-and-mask and the single mask bit, each one rlwinm (an extract of a field that does not
// reach the top bit rotates it there first and shifts it down arithmetically). A field is a
// width a and the position b of its least significant bit; one that does not fit a word stops.
#include <cstdint>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"

namespace {

const char *op_name(const CGINS *m) { return Op_Name(m->CGINS_ins->INS_opcode); }

// The value of literal operand k (from 0); anything else stops.
int32_t literal_operand(const CGINS *m, int32_t k) {
    TN *tn = PPC_Opnd(m, k);
    if (!PPC_Has_Value(tn))
        VX_INTERNAL_ERROR("BB:%d: operand %d of %s is not a numeric literal", int(PPC_BB_Num()), int(k + 1),
                          op_name(m));
    return tn->TN_litvalue;
}

TN *source_operand(const CGINS *m) {
    TN *x = PPC_Opnd(m, 0);
    if (!x) VX_INTERNAL_ERROR("BB:%d: operand 1 of %s is missing", int(PPC_BB_Num()), op_name(m));
    return x;
}

// The non-negative remainder, so that a field reaching the top bit ends its mask at bit 31.
int32_t mod32(int32_t v) { return int32_t(uint32_t(v) & 31u); }

struct Field {
    int32_t a, b;
};

// Width and position: 1 <= a and a + b <= 32 with b >= 0, else the field lies outside the word.
Field field_operands(const CGINS *m) {
    Field f{literal_operand(m, 1), literal_operand(m, 2)};
    if (f.a < 1 || f.b < 0 || f.a > 32 || f.b > 32 - f.a)
        VX_INTERNAL_ERROR("BB:%d: %s of a bit field of width %d at bit %d outside the word", int(PPC_BB_Num()),
                          op_name(m), int(f.a), int(f.b));
    return f;
}

// One rlwinm (source, rotation, mask begin, mask end) into the result, or a new TN when none.
TN *rlwinm(const CGINS *m, TN *result, TN *x, int32_t shift, int32_t mb, int32_t me) {
    CGINS *cg = PPC_Gen(m, MOP_rlinm, PPC_Tree(m), result, 4, 0, {x, PPC_Lit(shift), PPC_Lit(mb), PPC_Lit(me)});
    PPC_Append(cg, Gpr_Class_Word);
    return cg->CGINS_ins->INS_TN;
}

CGINS *expand_clr(CGINS *m) {
    Field f = field_operands(m);
    TN *x = source_operand(m);
    if (f.a == 32) {
        // No rlwinm mask is empty: clearing the whole word is loading 0.
        PPC_Append(PPC_Gen(m, MOP_addi, PPC_Tree(m), PPC_Result(m), 4, 0, {R0_TN, PPC_Lit(0)}), Gpr_Class_Word);
        return nullptr;
    }
    rlwinm(m, PPC_Result(m), x, 0, mod32(32 - f.b), mod32(31 - f.a - f.b));
    return nullptr;
}

CGINS *expand_exts(CGINS *m) {
    Field f = field_operands(m);
    TN *x = source_operand(m);
    // The field's top bit goes to bit 0 first, unless it is there already.
    if (f.a + f.b != 32) x = rlwinm(m, nullptr, x, 32 - f.a - f.b, 0, 31);
    PPC_Append(PPC_Gen(m, MOP_srai, PPC_Tree(m), PPC_Result(m), 4, 0, {x, PPC_Lit(32 - f.a)}), Gpr_Class_Word);
    return nullptr;
}

CGINS *expand_extu(CGINS *m) {
    Field f = field_operands(m);
    rlwinm(m, PPC_Result(m), source_operand(m), mod32(32 - f.b), 32 - f.a, 31);
    return nullptr;
}

CGINS *expand_mak(CGINS *m) {
    Field f = field_operands(m);
    rlwinm(m, PPC_Result(m), source_operand(m), f.b, 32 - f.a - f.b, mod32(31 - f.b));
    return nullptr;
}

CGINS *expand_set(CGINS *m) {
    Field f = field_operands(m);
    // Computed in 64 bits so that a field of the whole word gives all ones.
    uint32_t mask = uint32_t(((uint64_t(1) << f.a) - 1) << f.b);
    TN *r = PPC_Result(m);
    return PPC_Gen(m, OP_BOR, PPC_Tree(m), r, r ? r->TN_size : 4, 0, {source_operand(m), PPC_Lit(int32_t(mask))});
}

// A rotation or a mask bit number must name a bit of the word.
int32_t bit_operand(const CGINS *m, int32_t k) {
    int32_t v = literal_operand(m, k);
    if (v < 0 || v > 31)
        VX_INTERNAL_ERROR("BB:%d: operand %d of %s is %d, not a bit number 0..31", int(PPC_BB_Num()), int(k + 1),
                          op_name(m), int(v));
    return v;
}

CGINS *expand_rlinm(CGINS *m) {
    rlwinm(m, PPC_Result(m), source_operand(m), bit_operand(m, 1), bit_operand(m, 2), bit_operand(m, 3));
    return nullptr;
}

CGINS *expand_mask_bit(CGINS *m) {
    int32_t n = bit_operand(m, 1);
    rlwinm(m, PPC_Result(m), source_operand(m), 0, 31 - n, 31 - n);
    return nullptr;
}

}  // namespace

CGINS *Expand_Bitfield_Op(CGINS *m) {
    switch (m->CGINS_ins->INS_opcode) {
    case OP_CLR:
        return expand_clr(m);
    case OP_EXTS:
        return expand_exts(m);
    case OP_EXTU:
        return expand_extu(m);
    case OP_MAK:
        return expand_mak(m);
    case OP_RLINM:
        return expand_rlinm(m);
    case OP_SET:
        return expand_set(m);
    case MAC_MASK_BIT:
        return expand_mask_bit(m);
    default:
        VX_INTERNAL_ERROR("BB:%d: %s is not a bit-field operator", int(PPC_BB_Num()), op_name(m));
    }
}
