// The 64-bit integer arithmetic of the special expansion: values are register pairs and every
// step is a 32-bit instruction whose half marks pick the word it reads or writes. Adds and
// subtracts run through the carry (addc/adde, subfc/subfe, addic with addze/addme); the
// multiply builds the low product and the cross terms; shifts by a literal move words across.
#include "codegen/expand/ppc_expand_long.h"

#include <cstdint>

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"

namespace {

// MAC_ADD64, MAC_SUB64: the carry-setting low-word operation, then the carry-using high one.
CGINS *expand_carry_pair(CGINS *m, bool sub) {
    TN *x = Long_Operand(m, 0), *y = Long_Operand(m, 1);
    if (sub)
        Long_Word_Pair(m, MOP_sf, MOP_subfe, PPC_Tree(m), PPC_Result(m), x, y);
    else
        Long_Word_Pair(m, MOP_a, MOP_adde, PPC_Tree(m), PPC_Result(m), x, y);
    return nullptr;
}

// MAC_ADD64IMM, MAC_SUB64IMM: addic on the low word; the carry goes into the high word with
// addze, or with addme when the literal is negative (its high word is all ones).
CGINS *expand_add_literal(CGINS *m, bool sub) {
    TN *x = Long_Operand(m, 0), *n = Long_Operand(m, 1);
    if (!PPC_Has_Value(n))
        VX_INTERNAL_ERROR("BB:%d: %s of a literal without a value", int(PPC_BB_Num()),
                          Op_Name(m->CGINS_ins->INS_opcode));
    int32_t v = n->TN_litvalue;
    if (sub) {
        v = int32_t(0u - uint32_t(v));
        n = PPC_Lit(v);
    }
    ND *tree = PPC_Tree(m);
    TN *low = Long_Word(m, MOP_ai, tree, 4, x, n, CGF_Low(0));
    TN *high = Long_Word(m, v >= 0 ? MOP_addze : MOP_addme, tree, 4, x, nullptr, CGF_High(0));
    Long_Combine(m, tree, PPC_Result(m), high, low);
    return nullptr;
}

// MAC_MPY64: (x.high:x.low) * y keeps the low 64 bits of the product: the low word and the high
// word of x.low * y.low, plus the two cross products in the high word.
CGINS *expand_multiply(CGINS *m) {
    TN *x = Long_Operand(m, 0), *y = Long_Operand(m, 1);
    // The cast stands over the macro's tree; a macro without one leaves its instructions without.
    ND *macro_tree = PPC_Tree(m);
    ND *tree = macro_tree ? Make_Node1(TO_TAS_INT, macro_tree) : nullptr;
    TN *r = PPC_Result(m);
    if (PPC_Has_Value(y) && y->TN_litvalue == 0) {
        TN *words[2];
        for (TN *&w : words) {
            w = Gen_TN(4, 0);
            CGINS *clear = PPC_Gen(m, MAC_CLEAR_GPR, tree, w, 4, 0, {});
            Reexpand_CGINS(clear);
        }
        Long_Combine(m, tree, r, words[0], words[1]);
        return nullptr;
    }
    if (PPC_Has_Value(y) && y->TN_litvalue == 1) {
        // A pair copy in byte order; made as OP_COPY so that it keeps the macro's line.
        Reexpand_CGINS(PPC_Gen(m, OP_COPY, tree, r, 8, 0, {x}));
        return nullptr;
    }
    if (TN_Is_Literal(y) && !(PPC_Has_Value(y) && y->TN_litvalue < 0)) {
        // A positive multiplier (or an address, an unsigned word): its high word is 0, so no
        // cross product with x.low is needed. mulli takes only 16 signed bits.
        TN *t = Expand_Load_Immediate(y, nullptr, 4, m);
        bool short_lit = PPC_Has_Value(y) && y->TN_litvalue <= 32767;
        int32_t mul = short_lit ? MOP_muli : MOP_muls;
        TN *by = short_lit ? y : t;
        TN *p = Long_Word(m, MOP_mulhwu, tree, 4, x, t, CGF_Low(0));
        TN *q = Long_Word(m, mul, tree, 4, x, by, CGF_High(0));
        TN *low = Long_Word(m, mul, tree, 4, x, by, CGF_Low(0));
        TN *high = Long_Word(m, MOP_a, tree, 4, p, q, 0);
        Long_Combine(m, tree, r, high, low);
        return nullptr;
    }
    if (TN_Is_Literal(y)) y = Expand_Load_Immediate(y, nullptr, 8, m);
    TN *p = Long_Word(m, MOP_mulhwu, tree, 4, x, y, CGF_Low(0) | CGF_Low(1));
    TN *q = Long_Word(m, MOP_muls, tree, 4, x, y, CGF_Low(0) | CGF_High(1));
    TN *s = Long_Word(m, MOP_muls, tree, 4, x, y, CGF_High(0) | CGF_Low(1));
    TN *u = Long_Word(m, MOP_a, tree, 4, p, q, 0);
    TN *low = Long_Word(m, MOP_muls, tree, 4, x, y, CGF_Low(0) | CGF_Low(1));
    TN *high = Long_Word(m, MOP_a, tree, 4, u, s, 0);
    Long_Combine(m, tree, r, high, low);
    return nullptr;
}

// MAC_LSHLIMM64, MAC_LSHRIMM64, MAC_ASHRIMM64 by a literal in 0..63.
CGINS *expand_shift(CGINS *m) {
    int32_t op = m->CGINS_ins->INS_opcode;
    TN *x = Long_Operand(m, 0), *nt = Long_Operand(m, 1);
    if (!PPC_Has_Value(nt))
        VX_INTERNAL_ERROR("BB:%d: %s by a literal without a value", int(PPC_BB_Num()), Op_Name(op));
    int32_t n = nt->TN_litvalue;
    // A count outside the pair would ask for a field the instructions do not have.
    if (n < 0 || n > 63)
        VX_INTERNAL_ERROR("BB:%d: %s by %d, outside 0..63", int(PPC_BB_Num()), Op_Name(op), int(n));
    ND *tree = Long_Any_Int_Tree();
    int32_t size = Sp_TN ? Sp_TN->TN_size : 4;
    bool left = op == MAC_LSHLIMM64, arith = op == MAC_ASHRIMM64;
    TN *zero = PPC_Lit(0);
    auto word = [&](int32_t opcode, TN *a, TN *b, uint32_t flags) {
        return Long_Word(m, opcode, tree, size, a, b, flags);
    };
    auto cleared = [&] { return word(MOP_addi, R0_TN, zero, 0); };
    TN *low, *high;
    if (n == 0) {
        low = word(MOP_oril, x, zero, CGF_Low(0));
        high = word(MOP_oril, x, zero, CGF_High(0));
    } else if (n >= 32) {
        int32_t k = n - 32;
        if (left) {
            high = k == 0 ? word(MOP_oril, x, zero, CGF_Low(0)) : word(MOP_sli, x, PPC_Lit(k), CGF_Low(0));
            low = cleared();
        } else {
            int32_t shift = k == 0 ? MOP_oril : arith ? MOP_srai : MOP_sri;
            low = word(shift, x, PPC_Lit(k), CGF_High(0));
            high = arith ? word(MOP_srai, x, PPC_Lit(31), CGF_High(0)) : cleared();
        }
    } else {
        TN *nl = PPC_Lit(n), *kl = PPC_Lit(32 - n);
        if (left) {
            TN *t1 = word(MOP_sli, x, nl, CGF_High(0));
            TN *t2 = word(MOP_sri, x, kl, CGF_Low(0));
            high = word(MOP_or, t1, t2, 0);
            low = word(MOP_sli, x, nl, CGF_Low(0));
        } else {
            TN *t1 = word(MOP_sri, x, nl, CGF_Low(0));
            TN *t2 = word(MOP_sli, x, kl, CGF_High(0));
            low = word(MOP_or, t1, t2, 0);
            high = word(arith ? MOP_srai : MOP_sri, x, nl, CGF_High(0));
        }
    }
    Long_Combine(m, tree, PPC_Result(m), high, low);
    return nullptr;
}

}  // namespace

TN *Long_Operand(const CGINS *m, int32_t k) {
    TN *tn = PPC_Opnd(m, k);
    if (!tn)
        VX_INTERNAL_ERROR("BB:%d: operand %d of %s is missing", int(PPC_BB_Num()), int(k + 1),
                          Op_Name(m->CGINS_ins->INS_opcode));
    return tn;
}

TN *Long_Word(const CGINS *m, int32_t opcode, ND *tree, int32_t size, TN *a, TN *b, uint32_t flags) {
    CGINS *cg = b ? PPC_Gen(m, opcode, tree, nullptr, size, 0, {a, b}, flags)
                  : PPC_Gen(m, opcode, tree, nullptr, size, 0, {a}, flags);
    PPC_Append(cg, Gpr_Class_Word);
    return cg->CGINS_ins->INS_TN;
}

TN *Long_Word_Pair(const CGINS *m, int32_t low_op, int32_t high_op, ND *tree, TN *r, TN *x, TN *y) {
    uint32_t low = CGF_RES_LOW | CGF_Low(0) | (y ? CGF_Low(1) : 0) | CGF_PAIR_FIRST;
    uint32_t high = CGF_RES_HIGH | CGF_High(0) | (y ? CGF_High(1) : 0) | CGF_PAIR_SECOND;
    CGINS *first = y ? PPC_Gen(m, low_op, tree, r, 8, 0, {x, y}, low) : PPC_Gen(m, low_op, tree, r, 8, 0, {x}, low);
    r = first->CGINS_ins->INS_TN;
    CGINS *second =
        y ? PPC_Gen(m, high_op, tree, r, 8, 0, {x, y}, high) : PPC_Gen(m, high_op, tree, r, 8, 0, {x}, high);
    PPC_Append(first, Pair_Class_Word);
    PPC_Append(second, Pair_Class_Word);
    return r;
}

TN *Long_Combine(const CGINS *m, ND *tree, TN *r, TN *high, TN *low) {
    CGINS *cg = PPC_Gen(m, MOP_gprcombine, tree, r, 8, 0, {high, low});
    PPC_Append(cg, Pair_Class_Word);
    return cg->CGINS_ins->INS_TN;
}

ND *Long_Any_Int_Tree() {
    if (!Any_Int_Tree) Make_Any_Int_Sym();
    return Any_Int_Tree;
}

CGINS *Expand_Long_Op(CGINS *m) {
    switch (m->CGINS_ins->INS_opcode) {
    case MAC_ADD64: return expand_carry_pair(m, false);
    case MAC_SUB64: return expand_carry_pair(m, true);
    case MAC_ADD64IMM: return expand_add_literal(m, false);
    case MAC_SUB64IMM: return expand_add_literal(m, true);
    case MAC_MPY64: return expand_multiply(m);
    case MAC_LSHLIMM64:
    case MAC_LSHRIMM64:
    case MAC_ASHRIMM64: return expand_shift(m);
    default: return Expand_Long_Logic(m);
    }
}
