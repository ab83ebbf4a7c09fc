// TNs bound to a register from the start, such as the condition fields that the emitter and
// the compare hoisting use.
#include "regalloc/shared/reg_tn.h"

#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "regalloc/shared/def_use.h"

TN *New_Reg_TN(int32_t row) {
    TN *tn = Gen_TN(Sp_TN ? Sp_TN->TN_size : 4, 0);
    tn->TN_flags |= TN_PARM;
    tn->TN_reg = int16_t(row);
    tn->TN_def = Make_INS(TN_Def_Tree(Sp_TN), OP_PLACEHOLDER, nullptr, 4, 0, 0, 0);
    return tn;
}
