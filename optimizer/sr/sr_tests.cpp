// The small questions the steps of strength reduction ask about candidates, regions and the
// decisions: pairing lists, the region a candidate belongs to, insertion within a region, and
// the deferral of a shadow to a region's entry.
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/sr/sr_data.h"
#include "optimizer/sr/sr_state.h"

namespace {

RGN *rgn(int32_t r) { return Rgn_Table && r >= 0 && r < Rgn_Count ? Rgn_Table[r] : nullptr; }

// The blocks of region r, and for each PH among them the blocks of the region it stands for,
// in order; calls visit(block) until it answers true.
template <typename F>
bool walk_region_blocks(int32_t r, F &&visit, int32_t depth = 0) {
    RGN *g = rgn(r);
    if (!g || depth > Rgn_Count) return false;
    for (int32_t i = 0, n = Fsa_Rgn_Size(g); i < n; i++) {
        int32_t b = Fsa_Rgn_BB(g, i);
        if (visit(b)) return true;
        BB *bb = Sr_BB(b);
        if (bb && (bb->BB_flag & BBF_PH) && PH_Region && b < Cur_BBcnt && PH_Region[b] > 0)
            if (walk_region_blocks(PH_Region[b], visit, depth + 1)) return true;
    }
    return false;
}

}  // namespace

int32_t sr_pair_matches(int32_t tn, int32_t region, int32_t partner) {
    std::vector<int32_t> rg = Sr_List_Values(&Cand_Rgns, tn), iv = Sr_List_Values(&Cand_Ivs, tn);
    for (size_t i = 0; i < rg.size() && i < iv.size(); i++)
        if (rg[i] == region && iv[i] == partner) return 1;
    return 0;
}

int32_t sr_inserted_in_region(int32_t e, int32_t region) {
    if (e <= 0) return 0;
    return walk_region_blocks(region, [&](int32_t b) {
        BB *bb = Sr_BB(b);
        return !(bb && (bb->BB_flag & (BBF_PH | BBF_PE))) && Sr_Decided(Qinsert, b, e);
    }) ? 1 : 0;
}

int32_t sr_find_candidate_region(int32_t tn, int32_t start_rgn, int32_t skip_rgn) {
    RGN *start = rgn(start_rgn);
    if (!start) return -1;
    int32_t found_base = -1;
    for (RGN *g = start; g; g = g->nextrgn) {
        if (g != start && g->rgnlev <= start->rgnlev) break;
        int32_t r = g->rgnnum;
        if (r == skip_rgn) continue;
        if (Sr_In_Rgn(&Rgn_Cands, r, tn)) return r;
        if (found_base < 0 && (Sr_In_Rgn(&Rgn_Cands_Mul, r, tn) || Sr_In_Rgn(&Rgn_Cands_Add, r, tn))) found_base = r;
    }
    return found_base;
}

int32_t sr_defer_to_region_entry(int32_t from_bb, int32_t last_bb, int32_t e, int32_t region) {
    RGN *g = rgn(region);
    if (!g || e <= 0 || g->phbbnum < 0) return 0;
    int32_t ph = g->phbbnum;
    bool deleted = false;
    for (int32_t b = from_bb; b <= last_bb && b != ph && !deleted; b++) {
        BB *bb = Sr_BB(b);
        if (!bb) continue;
        if (bb->BB_flag & BBF_PH) {
            int32_t q = PH_Region && b < Cur_BBcnt ? PH_Region[b] : -1;
            walk_region_blocks(q, [&](int32_t x) { return deleted = Sr_Decided(Qdelete, x, e); });
            continue;
        }
        if (b == from_bb) continue;
        if (Sr_Decided(Qdelete, b, e)) deleted = true;
        else if (Sr_Decided(Qinsert, b, e)) return 0;
    }
    if (!deleted) return 0;
    // The first predecessor of the PH computes the shadow instead.
    LIST *preds = Sr_List(&Pred_BBs, ph);
    if (!preds || preds->first == &List_End) return 0;
    int32_t pred = preds->first->value;
    BV *q = Fsa_At(Qinsert, pred);
    if (!q || e >= q->nbits || pred <= from_bb) return 0;
    BV_Set_Bit(q, e);
    return 1;
}
