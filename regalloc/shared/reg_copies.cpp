// Turning the copies into register variables (OP_REGCOPY: value, variable) and the unsigned
// copies into plain one-operand copies whose result is the variable itself. Each converted copy
// keeps the number of its former result in its work word (negated for one found in a block), so
// that the optimizer can still tell which statement defined the variable.
#include "regalloc/shared/reg_copies.h"

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"

int32_t Reg_Copies_Converted = 0;

namespace {

void to_plain_copy(INS *ins) {
    ins->INS_opcode = OP_COPY;
    ins->INS_nopnds = 1;
}

// The variable becomes the result; the former result's number goes to the work word.
void convert_regcopy(INS *ins, int32_t sign) {
    ins->INS_mark = sign * intptr_t(ins->INS_TN ? ins->INS_TN->TN_number : 0);
    TN *var = ins->INS_nopnds > 1 ? ins->INS_opnd[1] : ins->INS_TN;
    ins->INS_TN = var;
    to_plain_copy(ins);
    if (var && !var->TN_def) var->TN_def = ins;
}

}  // namespace

void Convert_Reg_Copies() {
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (!ins) continue;
            if (ins->INS_opcode == OP_REGCOPY) {
                convert_regcopy(ins, -1);
                continue;
            }
            ins->INS_mark = 0;
            if (ins->INS_opcode == OP_UCOPY) to_plain_copy(ins);
        }
    for (int32_t n = 2; n < Current_TN && n <= TN_Table_Capacity; n++) {
        TN *tn = TN_Table[n];
        INS *def = tn ? tn->TN_def : nullptr;
        if (!def) continue;
        if (def->INS_opcode == OP_REGCOPY)
            convert_regcopy(def, 1);
        else if (def->INS_opcode == OP_UCOPY)
            to_plain_copy(def);
    }
    Reg_Copies_Converted = 1;
}
