// Branches and condition fields of the PowerPC special expansion: a bc on one bit of a field (the
// bit number is 4 x the field bound to the condition TN plus the bit within it), the count-register
// loop branch, a condition bit moved into a register, the bit numbers of a cror, and the tail of
// a 64-bit compare that compares the low words only when the high words were equal.
#include <cstdint>

#include "codegen/cgins.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"

namespace {

struct BRANCH_BIT_ROW {
    int32_t opcode;
    int32_t bit;  // 0 less than, 1 greater than, 2 equal
    int32_t bo;   // 12 branch when set, 4 when clear
};

const BRANCH_BIT_ROW Branch_Bit_Table[] = {
    {MAC_BCEQ, 2, 12}, {MAC_BCNE, 2, 4}, {MAC_BCLT, 0, 12},
    {MAC_BCLE, 1, 4},  {MAC_BCGT, 1, 12}, {MAC_BCGE, 0, 4},
};

// The macro's result when it is DUMMY, else a new DUMMY TN: a branch defines nothing.
TN *dummy_result(const CGINS *m) {
    TN *r = PPC_Result(m);
    return r && (r->TN_flags & TN_DUMMY) ? r : nullptr;
}

int32_t literal_operand(const CGINS *m, int32_t k) {
    TN *tn = PPC_Opnd(m, k);
    if (!PPC_Has_Value(tn))
        VX_INTERNAL_ERROR("BB:%d: operand %d of %s is not a numeric literal", int(PPC_BB_Num()), int(k + 1),
                          Op_Name(m->CGINS_ins->INS_opcode));
    return tn->TN_litvalue;
}

}  // namespace

CGINS *Expand_Branch_On_Bit(CGINS *m) {
    int32_t op = m->CGINS_ins->INS_opcode;
    for (const BRANCH_BIT_ROW &row : Branch_Bit_Table) {
        if (row.opcode != op) continue;
        TN *c = PPC_Opnd(m, 0);
        int32_t bi = 4 * CR_Field_Of_TN(c) + row.bit;
        PPC_Append(
            PPC_Gen(m, MOP_bc, PPC_Tree(m), dummy_result(m), 0, 1, {c, PPC_Lit(row.bo), PPC_Lit(bi), PPC_Opnd(m, 1)}));
    }
    return nullptr;
}

CGINS *Expand_Dec_Branch(CGINS *m) {
    return PPC_Gen(m, MOP_bc, PPC_Tree(m), dummy_result(m), 0, 1, {PPC_Opnd(m, 0), PPC_Lit(16), PPC_Lit(0), PPC_Opnd(m, 1)});
}

CGINS *Expand_Get_Crf_Bit(CGINS *m) {
    TN *c = PPC_Opnd(m, 0);
    int32_t n = literal_operand(m, 1);
    ND *tree = PPC_Tree(m);
    CGINS *mf = PPC_Gen(m, MOP_mfcr, tree, nullptr, 4, 0, {c});
    PPC_Append(mf, Gpr_Class_Word);
    // mfcr leaves condition bit i at bit i of the word: rotating by i + 1 brings it to bit 31
    // (a rotation by 32 is one by 0).
    int32_t shift = (4 * CR_Field_Of_TN(c) + n + 1) & 31;
    PPC_Append(PPC_Gen(m, MOP_rlinm, tree, PPC_Result(m), 4, 0,
                       {mf->CGINS_ins->INS_TN, PPC_Lit(shift), PPC_Lit(31), PPC_Lit(31)}),
               Gpr_Class_Word);
    return nullptr;
}

CGINS *Expand_Cror(CGINS *m) {
    int32_t op = m->CGINS_ins->INS_opcode;
    TN *r = PPC_Result(m), *c = PPC_Opnd(m, 0);
    int32_t f = CR_Field_Of_TN(r), g = CR_Field_Of_TN(c);
    // The equal bit of the result field becomes greater-or-equal (less-or-equal).
    int32_t other = op == MOP_cror_e_ge ? 1 : 0;
    CGINS *cg = PPC_Gen(m, op, PPC_Tree(m), r, r ? r->TN_size : 4, 0,
                        {c, PPC_Lit(4 * f + 2), PPC_Lit(4 * g + other), PPC_Lit(4 * g + 2)}, m->CGINS_flags);
    PPC_Append(cg, Crf_Class_Word);
    PPC_Last_Cror = cg;
    return nullptr;
}

CGINS *Expand_Cmp64_Tail(CGINS *m) {
    TN *x = PPC_Opnd(m, 0), *y = PPC_Opnd(m, 1), *h = PPC_Opnd(m, 2);
    ND *tree = PPC_Tree(m);
    TN *label = PPC_Lit(++Local_Label_Counter);
    // Skip the low-word compare when the high words differ: the equal bit of h's own field.
    PPC_Append(PPC_Gen(m, MOP_bc, tree, nullptr, 0, 1, {h, PPC_Lit(5), PPC_Lit(4 * CR_Field_Of_TN(h) + 2), label}));
    bool literal = y && TN_Is_Literal(y);
    uint32_t marks = CGF_Low(0) | (!literal && y && y->TN_size == 8 ? CGF_Low(1) : 0);
    TN *r = PPC_Result(m);
    PPC_Append(PPC_Gen(m, literal ? MOP_cmpli : MOP_cmpl, tree, r, r ? r->TN_size : 4, 0, {x, y}, marks), Crf_Class_Word);
    PPC_Append(PPC_Gen(m, MOP_label, tree, nullptr, 0, 1, {label}));
    return nullptr;
}
