// The step-value bookkeeping of the local scan: for each region, the list L[R] of the stepped
// values that strength reduction must keep in step with their shadows. A value t that is a
// first-level candidate and steps its own variable in R goes on the list as t; when a derived
// candidate read t before it was recomputed and stepped, the list holds -t instead. The sets
// (by TN, reset at the region head):
//   C  the stepped values of R that are first-level candidates, not yet seen stepped at once;
//   S  stepped values copied by a step since they were last computed;
//   H  values a derived candidate of R was computed from since they were last computed;
//   D  values whose computation is followed at once by their step copy;
//   U  values of C read by something that is no candidate of R.
// The list lives in Step_Value_Lists (by region number), which the application of the decisions
// reads and the release of the domain frees.
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/fsa/fsa_local.h"

namespace {

// A first-level candidate of R that is a stepped value and the value that steps its own base.
bool steps_own_base(const TN *t, int32_t rgn) {
    int32_t n = Ffa_Num(t);
    if (!Ffa_In(Biv_Step_Values, n) || !Ffa_In_Rgn(&Rgn_Cands, rgn, n)) return false;
    TN *base = fsa_cand_base(t, rgn);
    return base && !Ffa_Literal(base) && ffa_list_pair_match(rgn, n, base->TN_number);
}

bool on_list(LIST *l, int32_t v) { return l && List_Member(l, v); }

// The cell is one the candidate search added to the head block of R.
bool hdr_cell(INSCH *cell, int32_t rgn) {
    if (rgn < 0 || size_t(rgn) >= Rgn_Hdr_Cells.size()) return false;
    for (INSCH *c : Rgn_Hdr_Cells[size_t(rgn)])
        if (c == cell) return true;
    return false;
}

}  // namespace

LIST *fsa_step_list(int32_t rgn) {
    if (rgn < 0) return nullptr;
    uint32_t want = uint32_t(Rgn_Count > rgn ? Rgn_Count : rgn + 1);
    if (!Step_Value_Lists.lists) ARY_Init_List(&Step_Value_Lists, want);
    else if (Step_Value_Lists.count < want) ARY_Change_Size(&Step_Value_Lists, want);
    return Ffa_List(&Step_Value_Lists, rgn);
}

void fsa_steps_region_start() {
    Local_Scan &s = Fsa_Scan;
    for (BV *v : {s.C, s.S, s.H, s.D, s.U}) BV_Clear_All(v);
    BV *cands = Ffa_Rgn_Set(&Rgn_Cands, s.rgn);
    if (!cands || !Biv_Step_Values) return;
    for (int32_t t = BV_Find_Next(cands, 0); t >= 0; t = BV_Find_Next(cands, t + 1))
        if (Ffa_In(Biv_Step_Values, t)) Ffa_Set(s.C, t);
}

void fsa_steps_computed(INSCH *cell, INSCH *next, bool head_block) {
    Local_Scan &s = Fsa_Scan;
    TN *t = cell->INSCH_ins->INS_TN;
    int32_t n = Ffa_Num(t);
    if (!Ffa_In(Biv_Step_Values, n) || !Ffa_In_Rgn(&Rgn_Cands, s.rgn, n)) return;
    if (head_block && Ffa_List_Has(&Rgn_Hdr_Steps, s.rgn, n)) return;
    const INS *ni = next ? next->INSCH_ins : nullptr;
    if (ni && ni->INS_opcode == OP_REGCOPY && ni->INS_nopnds >= 2 && ni->INS_opnd[0] == t &&
        fsa_step_of(ni->INS_TN, s.rgn)) {
        Ffa_Set(s.D, n);
        Ffa_Clear(s.C, n);
        return;
    }
    if (!steps_own_base(t, s.rgn)) return;
    Ffa_Clear(s.S, n);
    LIST *l = fsa_step_list(s.rgn);
    if (!l) return;
    if (!Ffa_In(s.H, n)) {
        if (!on_list(l, -n)) List_Add_Unique(l, n);
    } else {
        Ffa_Clear(s.H, n);
        if (Ffa_In(s.D, n) && !on_list(l, n)) List_Add_Unique(l, -n);
    }
}

void fsa_steps_derived(INSCH *cell, bool head_block) {
    Local_Scan &s = Fsa_Scan;
    TN *t = cell->INSCH_ins->INS_TN;
    int32_t n = Ffa_Num(t);
    if (!fsa_cand_of(n, s.rgn) || Ffa_In_Rgn(&Rgn_Cands, s.rgn, n)) return;
    TN *b0 = fsa_cand_base(t, s.rgn);
    if (!b0 || Ffa_Literal(b0) || !steps_own_base(b0, s.rgn)) return;
    int32_t bn = b0->TN_number;
    if (!(head_block && hdr_cell(cell, s.rgn))) Ffa_Set(s.H, bn);
    LIST *l = fsa_step_list(s.rgn);
    if (Ffa_In(s.S, bn) && on_list(l, bn)) {
        List_Delete(l, bn);
        if (Ffa_In(s.U, bn)) List_Add_Unique(l, -bn);
    }
}

void fsa_steps_read(const TN *t) {
    Local_Scan &s = Fsa_Scan;
    if (t && Ffa_In(s.C, t->TN_number)) Ffa_Set(s.U, t->TN_number);
}
