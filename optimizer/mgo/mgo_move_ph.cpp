// Moving computations built in a scratch block into the end of a region's pre-header side: the
// first predecessor of the region's PH. What that block already makes available, or what the
// earlier motions keep out of it, is not computed again, unless the region kept the pair on
// purpose; what is moved is available there and invariant as far as its operands are.
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/apply/apply_data.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/region/opt_graph.h"

namespace {

bool in_set(const BV *s, int32_t n) { return s && s->words && n >= 0 && n < s->nbits && BV_Bit(s, n); }

BV *row(BV_ARRAY *a, int32_t r) {
    if (!a->base || r < int32_t(a->lower) || r >= int32_t(a->lower + a->count)) return nullptr;
    return BV_Array_At(a, uint32_t(r));
}

void set_bit(BV *s, int32_t n) {
    if (s && s->words && n >= 0 && n < s->nbits) BV_Set_Bit(s, n);
}

bool on_list(ARY *a, int32_t i, int32_t v) {
    return a->lists && i >= 0 && uint32_t(i) < a->count && List_Member(&a->lists[i], v);
}

}  // namespace

void mgo_move_to_preheader(BB *scratch, int32_t region) {
    if (!scratch || !Rgn_Table || region <= 0 || region >= Rgn_Count || !Rgn_Table[region]) return;
    int32_t ph = Rgn_Table[region]->phbbnum;
    if (ph < 0 || !Pred_BBs.lists || uint32_t(ph) >= Pred_BBs.count) return;
    LIST *preds = &Pred_BBs.lists[ph];
    if (preds->first == &List_End) return;
    int32_t p = preds->first->value;
    BB *pb = Opt_BB_Table && p >= 0 && p < Opt_BB_Table_Size ? Opt_BB_Table[p] : nullptr;
    if (!pb) return;
    int32_t pr = Fsa_BB_Region(p);
    // Expression numbers for TNs of the scratch block that have none (per-region mode).
    if (Fsa_Per_Region) mgo_grow_for_new_tn(scratch, Current_TN);
    BV *kept = row(&Mgo_Kept_Sets, region);
    INSCH *next = nullptr;
    for (INSCH *c = scratch->BB_firstINSCH; c; c = next) {
        next = c->INSCH_next;
        INS *ins = c->INSCH_ins;
        TN *t = ins ? ins->INS_TN : nullptr;
        if (!t) continue;
        int32_t n = t->TN_number, e = Fsa_Expr(n);
        BV *out = Fsa_At(Av_Out, p);
        bool fresh = !in_set(out, e) && !in_set(row(&Rgn_Moved_TNs, pr), n) && !on_list(&Rgn_Bivs, pr, n);
        if (!fresh && !in_set(kept, e)) continue;
        Insert_INS(pb, ins, pb->BB_lastINSCH, 0);
        set_bit(out, e);
        bool here = true, everywhere = true;
        for (int32_t i = 0; i < ins->INS_nopnds; i++) {
            TN *o = ins->INS_opnd[i];
            if (!o || TN_Is_Literal(o)) continue;
            here = here && (in_set(row(&Rgn_Inv, pr), o->TN_number) || in_set(Unit_Inv, o->TN_number));
            everywhere = everywhere && in_set(Unit_Inv, o->TN_number);
        }
        if (TN_Is_Literal(t) || everywhere) {
            set_bit(Unit_Inv, n);
            set_bit(row(&Rgn_Inv, pr), n);
        } else if (here) {
            set_bit(row(&Rgn_Inv, pr), n);
        }
        pb->BB_flag |= 0x8;
    }
    scratch->BB_firstINSCH = scratch->BB_lastINSCH = nullptr;
}
