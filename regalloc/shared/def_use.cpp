// Definition and use searches for the allocators: backward walks over a block's chain cells for
// the instruction that writes a TN, and the operand and ending tests of a use.
#include "regalloc/shared/def_use.h"

#include "core/unit/bb.h"
#include "core/unit/tn.h"

ND *TN_Def_Tree(const TN *tn) { return tn && tn->TN_def ? tn->TN_def->INS_AST : nullptr; }

INSCH *Find_Last_Def_In_BB(const TN *tn, const BB *bb) { return Find_Prev_Def(tn, nullptr, bb); }

INSCH *Find_Prev_Def(const TN *tn, const INSCH *cell, const BB *bb) {
    for (INSCH *c = cell ? cell->INSCH_prev : bb->BB_lastINSCH; c; c = c->INSCH_prev)
        if (c->INSCH_ins && c->INSCH_ins->INS_TN == tn) return c;
    return nullptr;
}

int32_t INS_Uses_TN(const TN *tn, const INS *ins) {
    for (int32_t i = 0; i < ins->INS_nopnds; i++)
        if (ins->INS_opnd[i] == tn) return 1;
    return 0;
}

int32_t BB_Ending_Uses_TN(const TN *tn, BB *bb) {
    if (!tn) return 0;
    switch (bb->BB_ending_type) {
    case BB_LOGIF: return BB_condval1(bb) == tn || BB_condval2(bb) == tn;
    case BB_VARGOTO: return BB_vargoto(bb) == tn;
    // The return address lies in the word that holds a LOGIF's second compared TN.
    case BB_RETURN: return BB_return_tn(bb) == tn || BB_return_tn2(bb) == tn || BB_return_addr(bb) == tn;
    default: return 0;
    }
}
