// Duplicate globals and moved definitions. The search and the sinking are not built yet; the use
// query is, as the register reservations read it.
#include "regalloc/detect/dup_globals.h"

#include "core/unit/bb.h"
#include "core/unit/tn.h"

void Find_Duplicate_Global(int32_t) {}

int32_t Sink_Global_Defs() { return 0; }

int32_t BB_Ending_Reads_TN(BB *bb, const TN *tn) {
    switch (bb->BB_ending_type) {
    case BB_LOGIF: return BB_condval1(bb) == tn || BB_condval2(bb) == tn;
    case BB_VARGOTO: return BB_vargoto(bb) == tn;
    case BB_RETURN: return BB_return_tn(bb) == tn || BB_return_tn2(bb) == tn || BB_return_addr(bb) == tn;
    default: return 0;
    }
}

int32_t TN_Used_Later_In_BB(INSCH *cell, const TN *tn, BB *bb) {
    if (cell)
        for (INSCH *c = cell->INSCH_next; c; c = c->INSCH_next) {
            const INS *ins = c->INSCH_ins;
            if (!ins) continue;
            for (int32_t k = 0; k < ins->INS_nopnds; k++)
                if (ins->INS_opnd[k] == tn) return 1;
            if (ins->INS_TN == tn) return 0;
        }
    return BB_Ending_Reads_TN(bb, tn);
}

