// Chain scans over one block. A cell without an instruction is skipped everywhere: rewrites may
// leave such cells behind until the chain is next rebuilt.
#include "regalloc/detect/chain_scan.h"

#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/shared/def_use.h"

namespace {

bool uses(const INSCH *c, const TN *tn) { return c->INSCH_ins && INS_Uses_TN(tn, c->INSCH_ins); }
bool defines(const INSCH *c, const TN *tn) { return c->INSCH_ins && c->INSCH_ins->INS_TN == tn; }

}  // namespace

INSCH *Find_Use_Before_Redef(const TN *tn, INSCH *cell, INSCH **redef) {
    if (redef) *redef = nullptr;
    for (INSCH *c = cell; c; c = c->INSCH_next) {
        // An instruction that reads the TN to compute its new value uses it first.
        if (uses(c, tn)) return c;
        if (defines(c, tn)) {
            if (redef) *redef = c;
            return nullptr;
        }
    }
    return nullptr;
}

INSCH *Find_First_Def_In_BB(const TN *tn, const BB *bb) {
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
        if (defines(c, tn)) return c;
    return nullptr;
}

INSCH *Find_Exposed_Use(const BB *bb, const TN *tn) {
    int32_t g = TN_Gtn(tn);
    if (g < 0 || !EUSE.base || bb->BB_id < 1 || uint32_t(bb->BB_id) >= EUSE.lower + EUSE.count) return nullptr;
    const BV *euse = BV_Array_At(&EUSE, uint32_t(bb->BB_id));
    if (g >= euse->nbits || !BV_Bit(euse, g)) return nullptr;
    return Find_Use_Before_Redef(tn, bb->BB_firstINSCH, nullptr);
}

INSCH *Find_Use_Before_Def(const BB *bb, const TN *tn, int32_t *defined) {
    INSCH *last = nullptr;
    *defined = 0;
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        if (uses(c, tn)) last = c;
        if (defines(c, tn)) {
            *defined = 1;
            break;
        }
    }
    return last;
}

INSCH *find_use_from(INSCH *cell, const BB *bb, const TN *tn) {
    return Find_Use_Before_Redef(tn, cell ? cell : bb->BB_firstINSCH, nullptr);
}

int32_t gra_tn_used_from(INSCH *cell, const TN *tn, BB *bb) {
    for (INSCH *c = cell; c; c = c->INSCH_next)
        if (uses(c, tn)) return 1;
    return BB_Ending_Uses_TN(tn, bb);
}
