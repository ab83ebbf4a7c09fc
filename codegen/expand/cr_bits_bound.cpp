// Condition-register bit numbers made good once a block is bound. Expansion writes the bit
// numbers of a condition field into the instructions that name it by number: the BI field of a
// conditional branch, the rotation that brings a bit out of mfcr's word, the bit operands of a
// cror. For a TN not yet bound to a field it can only write them for field 0, and the binders
// may still give that TN another field: the simple binder gives c1 to a compare in a block whose
// ending branches through the count register, since that branch names c0 throughout the block.
// The numbers then follow the field the TN got. Bits within a field are kept, so a block gone
// over twice stays as it is.
#include "codegen/expand/ppc_expand.h"

#include "codegen/cgins.h"
#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"

namespace {

bool bound_by_expansion(const TN *t) { return t && (t->TN_flags & TN_PARM) && t->TN_reg > 0; }

bool numeric(const TN *t) { return t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE); }

// Operand k, a bit number, moved into field f (a field of -1: the TN has none, nothing moves).
void set_bit(INS *ins, int32_t k, int32_t f) {
    TN *t = k < ins->INS_nopnds ? ins->INS_opnd[k] : nullptr;
    if (f < 0 || !numeric(t)) return;
    int32_t v = 4 * f + (t->TN_litvalue & 3);
    if (v != t->TN_litvalue) ins->INS_opnd[k] = Gen_Literal_TN(v, 4, 0);
}

// The mfcr that wrote the word a bit extraction at c rotates, or null.
CGINS *extraction_source(CGINS *c) {
    const INS *ins = c->CGINS_ins;
    if (ins->INS_nopnds < 4 || !numeric(ins->INS_opnd[1]) || !numeric(ins->INS_opnd[2]) || !numeric(ins->INS_opnd[3]) ||
        ins->INS_opnd[2]->TN_litvalue != 31 || ins->INS_opnd[3]->TN_litvalue != 31)
        return nullptr;
    const TN *word = ins->INS_opnd[0];
    if (!word || TN_Is_Literal(word) || !word->TN_def || word->TN_def->INS_opcode != MOP_mfcr) return nullptr;
    for (CGINS *p = c->CGINS_prev; p; p = p->CGINS_prev)
        if (p->CGINS_ins && p->CGINS_ins->INS_TN == word) return p->CGINS_ins->INS_opcode == MOP_mfcr ? p : nullptr;
    return nullptr;
}

}  // namespace

void Settle_CR_Bit_Numbers(BB *bb) {
    for (CGINS *c = bb ? bb->BB_firstCG : nullptr; c; c = c->CGINS_next) {
        INS *ins = c->CGINS_ins;
        if (!ins) continue;
        switch (ins->INS_opcode) {
        case MOP_bc:
            if (ins->INS_nopnds >= 3 && !bound_by_expansion(ins->INS_opnd[0]))
                set_bit(ins, 2, CR_Field_Of_Row(c->CGINS_opnd_reg[0]));
            break;
        case MOP_rlinm:
            if (CGINS *mf = extraction_source(c)) {
                const TN *cr = mf->CGINS_ins->INS_nopnds > 0 ? mf->CGINS_ins->INS_opnd[0] : nullptr;
                int32_t f = CR_Field_Of_Row(mf->CGINS_opnd_reg[0]);
                if (cr && !bound_by_expansion(cr) && f >= 0) {
                    // Bit n of field f comes to bit 31 by a rotation of 4f + n + 1.
                    int32_t n = int32_t((ins->INS_opnd[1]->TN_litvalue - 1) & 3);
                    int32_t shift = (4 * f + n + 1) & 31;
                    if (shift != ins->INS_opnd[1]->TN_litvalue) ins->INS_opnd[1] = Gen_Literal_TN(shift, 4, 0);
                }
            }
            break;
        case MOP_cror_e_ge:
        case MOP_cror_e_le:
            if (!bound_by_expansion(ins->INS_TN)) set_bit(ins, 1, CR_Field_Of_Row(c->CGINS_res_reg));
            if (ins->INS_nopnds > 0 && !bound_by_expansion(ins->INS_opnd[0])) {
                int32_t g = CR_Field_Of_Row(c->CGINS_opnd_reg[0]);
                set_bit(ins, 2, g);
                set_bit(ins, 3, g);
            }
            break;
        default:
            break;
        }
    }
}
