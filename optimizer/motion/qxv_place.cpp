// Taking an instruction out of its region and putting it into a pre-holder: the two halves of
// every move of the invariant motion and of the store motion's hoisted loads, with the
// bookkeeping that keeps the flow-free sets true to the moved code.
#include <vector>

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/motion/motion_data.h"
#include "optimizer/region/opt_graph.h"

int32_t Qxv_Unsafe_Load(const TN *tn) {
    return tn && (tn->TN_flags & TN_LOAD) && !(tn->TN_flags & TN_FIXED_LOC) ? 1 : 0;
}

int32_t Qxv_Preholder(int32_t ph_bb) {
    LIST *preds = Ffa_List(&Pred_BBs, ph_bb);
    return preds && preds->first != &List_End ? preds->first->value : -1;
}

namespace {
// By region, once per pass: 1 side-entered, 0 not, -1 not yet known.
std::vector<int8_t> Side_Entry;
}  // namespace

void Qxv_Forget_Entries() { Side_Entry.clear(); }

int32_t Qxv_Side_Entered(int32_t r) {
    if (r <= 0 || r >= Rgn_Count || !BB_Rgn) return 0;
    if (Side_Entry.size() != size_t(Rgn_Count)) Side_Entry.assign(size_t(Rgn_Count), -1);
    if (Side_Entry[size_t(r)] >= 0) return Side_Entry[size_t(r)];
    auto inside = [r](int32_t b) {
        int32_t q = b >= 0 && b < Cur_BBcnt ? BB_Rgn[b] : -1;
        return q == r || (q > 0 && Ffa_Nested_In(q, r));
    };
    int32_t hdr = Rgn_Table[r]->hdrbbnum, found = 0;
    for (int32_t b = 0; b < Cur_BBcnt && !found; b++) {
        if (b == hdr || !inside(b)) continue;
        LIST *preds = Ffa_List(&Pred_BBs, b);
        for (LIST_CELL *p = preds ? preds->first : &List_End; p && p != &List_End; p = p->next)
            if (!inside(p->value)) found = 1;
    }
    Side_Entry[size_t(r)] = int8_t(found);
    return found;
}

void qxv_unlink_moved(TN *tn, int32_t bb, INSCH *cell, int32_t target_region, int32_t first) {
    int32_t from = bb >= 0 && bb < Cur_BBcnt && BB_Rgn ? BB_Rgn[bb] : 0;
    int32_t rn = Ffa_Num(tn);
    if (first && rn >= 2) {
        bool load = tn && (tn->TN_flags & TN_LOAD) && Sm_On;
        bool store = tn && (tn->TN_flags & TN_STORE) && Sm_On;
        bool arith = Ffa_In(Arith_TNs, rn);
        if (load) Ffa_Clear(Sm_Loads, rn);
        if (store) {
            Ffa_Clear(Sm_Stores, rn);
            Forget_INS(cell->INSCH_ins);
        }
        // The regions the instruction leaves: from its own up to the target (all of them when
        // the target is not an ancestor).
        for (int32_t r = from; r >= 0 && r < Rgn_Count; r = Rgn_Table[r]->parntrgnnum) {
            if (load) Ffa_Set(Ffa_Rgn_Set(&Rgn_Moved_TNs, r), rn);
            if (arith) Ffa_Clear(Ffa_Rgn_Set(&Rgn_Arith, r), rn);
            if (r == target_region || r == 0) break;
        }
    }
    Delete_INSCH(Opt_BB_Table[bb], cell);
}

INSCH *qxv_insert_in_preholder(int32_t ph_bb, int32_t tn, INS *ins, int32_t first) {
    int32_t pre = Qxv_Preholder(ph_bb);
    if (pre < 0 || pre >= Cur_BBcnt) return nullptr;
    BV *moved = Ffa_Rgn_Set(&Moved_Into, pre);
    if (Ffa_In(moved, tn)) return nullptr;
    BB *b = Opt_BB_Table[pre];
    INSCH *cell = Insert_INS(b, ins, b->BB_lastINSCH, 0);
    b->BB_flag |= 0x8;
    Ffa_Set(moved, tn);
    int32_t region = BB_Rgn ? BB_Rgn[pre] : 0;
    if (!(b->BB_flag & BBF_SAFE) && region >= 0 && size_t(region) < Rgn_Cond_Copies.size())
        Rgn_Cond_Copies[size_t(region)].push_back(cell);
    if (first && region != 0 && Ffa_In(Arith_TNs, tn)) Ffa_Set(Ffa_Rgn_Set(&Rgn_Arith, region), tn);
    return cell;
}
