// Basic induction variables of the regions, from the steps the summaries found: a variable that
// a region changes only by adding or subtracting an amount the region leaves unchanged. One bad
// step spoils the variable for the whole region. Under the reduction through register copies a
// variable that a loop assigns only from one induction variable becomes one as well. A memory
// induction variable gets a register copy of the stored value after each of its stores, so that
// its LOAD TN holds the value the loop stepped.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/ffa/ffa_tables.h"
#include "optimizer/opt_controls.h"
#include "optimizer/region/opt_graph.h"

namespace ffa_ivs_impl {

// Step 1 for one region: accept or reject each of its steps.
void accept_steps(RGN *g) {
    int32_t r = g->rgnnum;
    BV *steps = Ffa_Rgn_Set(&Rgn_Iv_Steps, r);
    BV *var_def = Ffa_Rgn_Set(&Rgn_Var_Def, r);
    BV *inv = Ffa_Rgn_Set(&Rgn_Inv, r);
    if (!steps) return;
    // The members are taken first: the walk takes steps out of the set.
    std::vector<int32_t> members;
    BV_Start(steps);
    for (int32_t t = BV_Next(steps); t >= 0; t = BV_Next(steps)) members.push_back(t);
    std::map<int32_t, std::vector<int32_t>> accepted;  // variable -> its steps accepted in r
    for (int32_t t : members) {
        TN *step = Ffa_TN(t);
        TN *v = Ffa_Step_Var(step);
        if (!v) continue;
        int32_t vn = v->TN_number;
        bool memory = (step->TN_flags & TN_STORE) != 0;
        if (memory) Ffa_Clear(steps, t);
        int32_t x = (t < Ffa_Max_Words() && Iv_Incr) ? Iv_Incr[t] : 0;
        bool x_inv = x == 1 || Ffa_In(inv, x);
        if (ffa_biv_var_ok(v, r) && x_inv && !Ffa_In(var_def, vn)) {
            Ffa_Set(Biv_TNs, vn);
            if (TN *s = Ffa_Step_Value(step)) Ffa_Set(Biv_Step_Values, s->TN_number);
            if (LIST *l = Ffa_List(&Biv_Steps, vn)) List_Add_Unique(l, t);
            accepted[vn].push_back(t);
            if (LIST *l = Ffa_List(&Biv_Rgns, vn)) List_Insert_Sorted(l, r);
            if (LIST *l = Ffa_List(&Rgn_Bivs, r)) List_Add_Unique(l, vn);
            if (!memory) {
                Ffa_Clear(steps, t);
            } else {
                Ffa_Set(Biv_Mem_TNs, vn);
                Ffa_Set(Ffa_Rgn_Set(&Rgn_Mem_Bivs, r), vn);
            }
            if (Opt_Ctrl.mopt < 3 && r != 0) {
                int32_t seen = 0;
                if (LIST *l = Ffa_List(&Rgn_Step_List, r))
                    for (LIST_CELL *c = l->first; c != &List_End; c = c->next) seen += c->value == t;
                if (seen >= 2)
                    if (TN *s = Ffa_Step_Value(step)) Ffa_Clear(Ffa_Rgn_Set(&Rgn_Arith, r), s->TN_number);
            }
            continue;
        }
        if (LIST *l = Ffa_List(&Iv_Step_Rgns, t)) List_Delete(l, r);
        Ffa_Clear(Iv_Valid_Steps, t);
        if (Ffa_In(var_def, vn)) continue;
        // One bad step spoils the variable for the region: the steps accepted before lose it.
        Ffa_Set(var_def, vn);
        if (LIST *l = Ffa_List(&Biv_Rgns, vn)) List_Delete(l, r);
        if (LIST *l = Ffa_List(&Rgn_Bivs, r)) List_Delete(l, vn);
        Ffa_Clear(Ffa_Rgn_Set(&Rgn_Mem_Bivs, r), vn);
        for (int32_t d : accepted[vn])
            if (LIST *l = Ffa_List(&Iv_Step_Rgns, d)) List_Delete(l, r);
        accepted.erase(vn);
    }
}

// A variable spoiled in every region that had accepted it is no induction variable at all.
void drop_spoiled() {
    if (!Biv_TNs || !Biv_TNs->words) return;
    std::vector<int32_t> gone;
    BV_Start(Biv_TNs);
    for (int32_t v = BV_Next(Biv_TNs); v >= 0; v = BV_Next(Biv_TNs)) {
        LIST *l = Ffa_List(&Biv_Rgns, v);
        if (!l || l->count == 0) gone.push_back(v);
    }
    for (int32_t v : gone) {
        Ffa_Clear(Biv_TNs, v);
        Ffa_Clear(Biv_Mem_TNs, v);
        if (LIST *l = Ffa_List(&Biv_Steps, v)) List_Free(l);
    }
}

// Step 2: variables assigned in a region only by copies of one induction variable of it.
void copy_ivs() {
    std::vector<std::set<int32_t>> keep(static_cast<size_t>(Rgn_Count));
    for (RGN *g = Root_RGN ? Root_RGN->nextrgn : nullptr; g; g = g->nextrgn) {
        int32_t r = g->rgnnum;
        if (r >= int32_t(Rgn_Copies.size())) continue;
        std::map<int32_t, int32_t> source;  // variable -> the induction variable it copies
        std::set<int32_t> dropped;
        // A source that the region assigns by a copy other than its own steps is no fixed
        // induction variable to follow.
        std::set<int32_t> copied_vars;
        for (INSCH *c : Rgn_Copies[size_t(r)]) {
            INS *ins = c->INSCH_ins;
            if (!ins || ins->INS_nopnds < 2 || !ins->INS_opnd[1]) continue;
            int32_t w = ins->INS_opnd[1]->TN_number;
            TN *res = ins->INS_TN;
            bool step = res && Ffa_List_Has(&Iv_Step_Rgns, res->TN_number, r) &&
                        Ffa_List_Has(&Biv_Steps, w, res->TN_number);
            if (!step) copied_vars.insert(w);
        }
        for (INSCH *c : Rgn_Copies[size_t(r)]) {
            INS *ins = c->INSCH_ins;
            if (!ins || ins->INS_nopnds < 2 || !ins->INS_opnd[0] || !ins->INS_opnd[1]) continue;
            int32_t w = ins->INS_opnd[1]->TN_number, s = ins->INS_opnd[0]->TN_number;
            if (dropped.count(w)) continue;
            bool ok = !TN_Is_Literal(ins->INS_opnd[0]) && TN_List_Has(r, s) && !copied_vars.count(s) && s != w;
            auto it = source.find(w);
            if (!ok || (it != source.end() && it->second != s)) {
                dropped.insert(w);
                source.erase(w);
                continue;
            }
            source[w] = s;
        }
        for (auto &p : source) keep[size_t(r)].insert(p.first);
    }
    if (!Root_RGN) return;
    RGN *last = Root_RGN;
    while (last->nextrgn) last = last->nextrgn;
    for (RGN *g = last; g && g != Root_RGN; g = g->prevrgn) {
        int32_t r = g->rgnnum;
        std::set<int32_t> &set = keep[size_t(r)];
        if (set.empty()) continue;
        if (!(g->flags & RGNF_INNERMOST))
            for (RGN *n = g->nextrgn; n && n->rgnlev > g->rgnlev; n = n->nextrgn)
                if (n->rgnnum < int32_t(Rgn_Copies.size()))
                    for (INSCH *c : Rgn_Copies[size_t(n->rgnnum)])
                        if (c->INSCH_ins && c->INSCH_ins->INS_nopnds >= 2 && c->INSCH_ins->INS_opnd[1])
                            set.erase(c->INSCH_ins->INS_opnd[1]->TN_number);
        for (INSCH *c : Rgn_Copies[size_t(r)]) {
            INS *ins = c->INSCH_ins;
            if (!ins || ins->INS_nopnds < 2 || !ins->INS_opnd[1] || !ins->INS_TN) continue;
            int32_t v = ins->INS_opnd[1]->TN_number, res = ins->INS_TN->TN_number;
            if (!set.count(v)) continue;
            int32_t a = ins->INS_opnd[0]->TN_number;
            Ffa_Set(Biv_TNs, v);
            if (LIST *l = Ffa_List(&Rgn_Bivs, r)) List_Add_Unique(l, v);
            Ffa_Set(Iv_Step_TNs, res);
            // The copy steps as its source steps: down when a step of the source subtracts.
            if (LIST *l = Ffa_List(&Biv_Steps, a))
                for (LIST_CELL *s = l->first; s != &List_End; s = s->next)
                    if (Ffa_List_Has(&Iv_Step_Rgns, s->value, r) && Ffa_In(Iv_Sub_Steps, s->value)) Ffa_Set(Iv_Sub_Steps, res);
            if (LIST *l = Ffa_List(&Biv_Steps, v)) List_Add_Unique(l, res);
            if (LIST *l = Ffa_List(&Biv_Rgns, v)) List_Insert_Sorted(l, r);
            if (LIST *l = Ffa_List(&Iv_Step_Rgns, res)) List_Insert_Sorted(l, r);
        }
    }
}

// Step 3: steps that step nowhere leave Iv_Step_TNs; valid steps of a variable assigned anywhere
// else in the unit stop being valid.
void settle_steps() {
    if (!Iv_Step_TNs || !Iv_Step_TNs->words) return;
    std::vector<int32_t> members;
    BV_Start(Iv_Step_TNs);
    for (int32_t t = BV_Next(Iv_Step_TNs); t >= 0; t = BV_Next(Iv_Step_TNs)) members.push_back(t);
    for (int32_t t : members) {
        LIST *l = Ffa_List(&Iv_Step_Rgns, t);
        if (!l || l->count == 0) {
            BV_Clear_Bit(Iv_Step_TNs, t);
            continue;
        }
        TN *v = Ffa_Step_Var(Ffa_TN(t));
        if (Ffa_In(Iv_Valid_Steps, t) && v && Ffa_In(All_Var_Defs, v->TN_number)) BV_Clear_Bit(Iv_Valid_Steps, t);
    }
}

// Makes sure the three sets that must hold a TN made here can: the others grow at the entry's
// next resize.
void hold_new_tn(int32_t n) {
    if (Opt_Ref_TNs && n >= Opt_Ref_TNs->nbits) BV_Resize(Opt_Ref_TNs, Current_TN, 0);
    if (Volatile_TNs && n >= Volatile_TNs->nbits) BV_Resize(Volatile_TNs, Current_TN, 0);
    if (BV *any = Ffa_Rgn_Set(&Rgn_Ref, 0); any && n >= any->nbits) BV_Array_Resize(&Rgn_Ref, Current_TN, 0);
}

bool cell_in_block(BB *bb, INSCH *cell) {
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
        if (c == cell) return true;
    return false;
}

// The copy of the stored value into the variable's LOAD TN, right after the store.
void copy_after_store(BB *bb, INSCH *cell, TN *m, int32_t rgn) {
    INS *store = cell->INSCH_ins;
    TN *value = store->INS_opnd[0];
    ND *tree = m->TN_def ? m->TN_def->INS_AST : nullptr;
    TN *res = Gen_TN(m->TN_size, (m->TN_flags & TN_FLOAT) ? 1 : 0);
    res->TN_flags |= TN_DUMMY;
    INS *copy = Make_INS(tree, OP_REGCOPY, res, m->TN_size, 1, 0, 2, value, m);
    res->TN_def = copy;
    copy->INS_mark = 0;
    Insert_INS(bb, copy, cell, 0);
    int32_t n = res->TN_number;
    if (n <= Opt_Last_TN) return;
    hold_new_tn(n);
    Ffa_Set(Opt_Ref_TNs, n);
    for (int32_t p = rgn; p >= 0 && p < Rgn_Count; p = Rgn_Table[p]->parntrgnnum) {
        Ffa_Set(Ffa_Rgn_Set(&Rgn_Ref, p), n);
        Rgn_Table[p]->tncnt++;
    }
}

bool memory_biv_store(INS *ins, int32_t rgn, TN **var) {
    TN *st = ins ? ins->INS_TN : nullptr;
    if (!st || !(st->TN_flags & TN_STORE) || ins->INS_nopnds < 1 || !ins->INS_opnd[0]) return false;
    TN *m = (st->TN_flags & TN_HAS_XTN) && st->TN_xtn ? st->TN_xtn->XTN_match : nullptr;
    if (!m || !TN_List_Has(rgn, m->TN_number)) return false;
    *var = m;
    return true;
}

// Step 4: every store of a memory induction variable of its region gets the copy: the recorded
// stores (those still in their block and still stores) and the accepted steps themselves.
void copy_memory_stores() {
    std::set<INSCH *> done;
    for (int32_t i = 0; i < Store_Site_Count && Store_Site_Cells; i++) {
        INSCH *cell = Store_Site_Cells[i];
        if (!cell) continue;
        if (FFA_Recorded && i < FFA_Recorded_Count && !FFA_Recorded[i]) continue;  // deleted
        int32_t bbn = Store_Site_BBs[i], rgn = Store_Site_Rgns[i];
        if (bbn < 0 || bbn >= Cur_BBcnt || rgn < 0 || rgn >= Rgn_Count) continue;
        BB *bb = Opt_BB_Table[bbn];
        if (!bb || !cell_in_block(bb, cell)) continue;
        if (FFA_Recorded && i < FFA_Recorded_Count && cell->INSCH_ins != FFA_Recorded[i]) continue;
        TN *m = nullptr;
        if (!memory_biv_store(cell->INSCH_ins, rgn, &m) || !done.insert(cell).second) continue;
        copy_after_store(bb, cell, m, rgn);
    }
    for (RGN *g = Root_RGN; g; g = g->nextrgn) {
        int32_t r = g->rgnnum;
        BV *mem = Ffa_Rgn_Set(&Rgn_Mem_Bivs, r);
        if (!mem || !mem->words || BV_Is_Empty(mem)) continue;
        Ffa_For_Own_Blocks(g, [&](int32_t, BB *bb) {
            for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
                TN *m = nullptr;
                if (!memory_biv_store(c->INSCH_ins, r, &m)) continue;
                int32_t t = c->INSCH_ins->INS_TN->TN_number;
                if (!Ffa_List_Has(&Iv_Step_Rgns, t, r) || !done.insert(c).second) continue;
                copy_after_store(bb, c, m, r);
                c = c->INSCH_next;  // past the copy just made
            }
        });
    }
}

}  // namespace ffa_ivs_impl

void ffa_find_rgn_ivs() {
    using namespace ffa_ivs_impl;
    if (All_Var_Defs && All_Var_Defs->words) BV_Clear_All(All_Var_Defs);
    for (RGN *g = Root_RGN; g; g = g->nextrgn) accept_steps(g);
    drop_spoiled();
    // The union is taken after the walk, so that it also holds the variables the walk found
    // spoiled: their remaining steps elsewhere are no longer valid either.
    for (RGN *g = Root_RGN; g; g = g->nextrgn)
        if (BV *d = Ffa_Rgn_Set(&Rgn_Var_Def, g->rgnnum); d && All_Var_Defs && All_Var_Defs->words)
            BV_Or_With(All_Var_Defs, d);
    if (Opt_Strength_Reduction == 0) copy_ivs();
    settle_steps();
    copy_memory_stores();
    First_Biv = Last_Biv = -1;
    if (Biv_TNs && Biv_TNs->words) {
        BV_Start(Biv_TNs);
        for (int32_t v = BV_Next(Biv_TNs); v >= 0; v = BV_Next(Biv_TNs)) {
            if (First_Biv < 0) First_Biv = v;
            Last_Biv = v;
        }
    }
}

int32_t ffa_biv_var_ok(TN *v, int32_t region) {
    if (!v || TN_Is_Literal(v)) return 0;
    int32_t n = v->TN_number;
    if (Ffa_In_Rgn(&Rgn_Inv, region, n) || Ffa_In_Rgn(&Rgn_Var_Def, region, n)) return 0;
    uint32_t f = v->TN_flags;
    // Something outside the program may change a volatile variable between two of its steps,
    // so a value derived from its steps would go stale.
    if ((f & TN_VOLATILE) || ((f & TN_HAS_XTN) && v->TN_xtn && (v->TN_xtn->XTN_flags & XTN_VOL))) return 0;
    if (f & (TN_FIXED_LOC | TN_PARM)) return 1;
    if (!(f & TN_LOAD)) return 0;
    const INS *d = v->TN_def;
    if (!d) return 1;
    for (int32_t k = 0; k < d->INS_nopnds; k++) {
        const TN *o = d->INS_opnd[k];
        if (o && !TN_Is_Literal(o) && !Ffa_In_Rgn(&Rgn_Inv, region, o->TN_number)) return 0;
    }
    return 1;
}

int32_t TN_List_Has(int32_t region, int32_t tn) {
    return Ffa_In(Biv_TNs, tn) && Ffa_List_Has(&Biv_Rgns, tn, region) ? 1 : 0;
}

int32_t ffa_list_pair_match(int32_t region, int32_t a, int32_t b) {
    LIST *l = Ffa_List(&Biv_Steps, b);
    if (!l) return 0;
    for (LIST_CELL *c = l->first; c != &List_End; c = c->next) {
        if (!Ffa_List_Has(&Iv_Step_Rgns, c->value, region)) continue;
        TN *d = Ffa_TN(c->value);
        TN *s = Ffa_Step_Value(d);
        if (s && s->TN_number == a && !TN_Is_Literal(s)) return 1;
    }
    return 0;
}
