// The shared reads and writes of the sweeps (see fsa_walk.h).
#include "optimizer/fsa/fsa_walk.h"

#include "core/support/bitvec.h"

int32_t Fsa_Proxy_Changes = 0;

namespace {
LIST Empty_List = {nullptr, &List_End, 0, nullptr};

const LIST *list_of(const ARY &a, int32_t b) {
    return b >= 0 && uint32_t(b) < a.count && a.lists ? &a.lists[b] : &Empty_List;
}
}  // namespace

const LIST *Fsa_Preds(int32_t b) { return list_of(Pred_BBs, b); }
const LIST *Fsa_Succs(int32_t b) { return list_of(Succ_BBs, b); }

BV *Fsa_Read(BV **family, int32_t b) {
    if (BV *v = Fsa_At(family, b)) return v;
    // The fifth meet vector is kept empty for the reads of blocks outside the domain.
    BV *empty = Fsa_Meet[4];
    BV_Clear_All(empty);
    return empty;
}

int32_t Fsa_Store(BV **family, int32_t b, const BV *value) {
    BV *v = Fsa_At(family, b);
    if (!v || BV_Equal(v, value)) return 0;
    BV_Assign(v, value);
    return 1;
}

RGN *Fsa_PH_Region(int32_t b) {
    if (!PH_Region || !Fsa_Is_PH(b)) return nullptr;
    int32_t r = PH_Region[b];
    return r > 0 && r < Rgn_Count ? Rgn_Table[r] : nullptr;
}

int32_t Fsa_PE_Source(int32_t b) { return PE_Origin && b >= 0 && b < Cur_BBcnt ? PE_Origin[b] : -1; }

const LIST *Fsa_Rgn_PEs(const RGN *q) { return list_of(Rgn_Exits, q ? q->rgnnum : -1); }

int32_t Fsa_Sweep_Limit(const RGN *q) {
    int64_t bits = Fsa_Top ? int64_t(Fsa_Top->tncnt) + 1 : 1;
    int64_t n = (int64_t(Fsa_Rgn_Size(q)) + 2) * bits * 2 + 8;
    return n > 1000000 ? 1000000 : int32_t(n);
}
