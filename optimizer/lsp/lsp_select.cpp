// LSP_Select: the loads of each innermost proper region that may move one iteration ahead. A
// load qualifies when its value changes from pass to pass (an operand is defined in the region,
// is itself such a load, or is a basic induction variable of the region) and nothing in the
// region makes it unsafe to read early: it is not live after the loop, not compared by the test
// that closes the loop, not computed from a disqualified TN, and no call or store of the region
// may change the location it reads. The walk also notes the blocks that end a pipelining segment
// and each block's last cell, before LSP_Apply appends anything.
#include <vector>

#include "optimizer/alias/alias_queries.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/lsp/lsp_data.h"
#include "optimizer/lsp/lsp_walk.h"

namespace {

// dst |= src over the words both hold.
void or_into(BV *dst, BV *src) {
    if (!dst || !src || !dst->words || !src->words) return;
    int32_t n = BV_Nwords(dst) < BV_Nwords(src) ? BV_Nwords(dst) : BV_Nwords(src);
    for (int32_t w = 0; w < n; w++) dst->words[w] |= src->words[w];
    // The last word of src may hold bits beyond dst's end when src is longer.
    if (BV_Nwords(src) > BV_Nwords(dst) && (dst->nbits & 31))
        dst->words[BV_Nwords(dst) - 1] &= (1u << (dst->nbits & 31)) - 1;
}

struct Sets {
    BV D, L, B, X, K, A, W;
    BV *all[7] = {&D, &L, &B, &X, &K, &A, &W};
    explicit Sets(int32_t bits) {
        for (BV *s : all) BV_Init(s, bits, 0);
    }
    ~Sets() {
        for (BV *s : all) BV_Free_Words(s);
    }
    void disqualify(int32_t n) {
        Lsp_Set(&X, n);
        Lsp_Clear(&K, n);
    }
    void disqualify_all(BV *v) {
        if (!v || !v->words) return;
        for (int32_t n = BV_Find_Next(v, 0); n >= 0 && n < X.nbits; n = BV_Find_Next(v, n + 1)) disqualify(n);
    }
    // Every loaded TN: a call or store whose effect on memory nobody described.
    void disqualify_loads() {
        for (int32_t n = 2; n < X.nbits && n < Current_TN; n++)
            if (TN_Table[n] && (TN_Table[n]->TN_flags & TN_LOAD)) disqualify(n);
    }
};

bool region_walked(const RGN *g) {
    return g && g->rgnnum > 0 && (g->flags & RGNF_INNERMOST) && !(g->flags & RGNF_IMPROPER) &&
           g->hdrbbnum >= 0 && g->lastbbnum < Cur_BBcnt && g->hdrbbnum <= g->lastbbnum;
}

// Step 1: D, L and B.
void first_sets(const RGN *g, Sets &s) {
    int32_t r = g->rgnnum;
    for (int32_t b = g->hdrbbnum; b <= g->lastbbnum; b++)
        if (Lsp_Ordinary(Lsp_BB(b))) or_into(&s.D, Lsp_At(&Lsp_Def, b));
    or_into(&s.D, Lsp_At(&Rgn_Defs, r));
    or_into(&s.D, Lsp_At(&Rgn_Var_Def, r));
    if (Rgn_Exits.lists && uint32_t(r) < Rgn_Exits.count && PE_Origin)
        for (LIST_CELL *c = Rgn_Exits.lists[r].first; c && c != &List_End; c = c->next)
            if (c->value >= 0 && c->value < Cur_BBcnt) or_into(&s.L, Lsp_At(&Lsp_Out, PE_Origin[c->value]));
    int32_t h = g->hdrbbnum;
    if (Pred_BBs.lists && uint32_t(h) < Pred_BBs.count)
        for (LIST_CELL *c = Pred_BBs.lists[h].first; c && c != &List_End; c = c->next) {
            BB *p = Lsp_BB(c->value);
            if (!p || (p->BB_flag & BBF_PH)) continue;
            const TN *tns[2] = {nullptr, nullptr};
            if (p->BB_ending_type == BB_LOGIF) tns[0] = BB_condval1(p), tns[1] = BB_condval2(p);
            else if (p->BB_ending_type == BB_VARGOTO) tns[0] = BB_vargoto(p);
            for (const TN *t : tns)
                if (Lsp_Named(t)) Lsp_Set(&s.B, t->TN_number);
        }
}

// Step 2 for one instruction.
void walk_ins(const INS *ins, int32_t r, Sets &s, std::vector<const INS *> &def_of) {
    TN *t = ins->INS_TN;
    if (Lsp_Is_Call(ins->INS_opcode)) {
        BV *mod = TN_Alias_Vector(t);
        if (mod && mod->words) s.disqualify_all(mod);
        else s.disqualify_loads();
        return;
    }
    if (Lsp_Is_Store(ins)) {
        BV *a = TN_Alias_Vector(t);
        if (a && a->words) s.disqualify_all(a);
        else s.disqualify_loads();
        if (const TN *v = Lsp_Store_Var(t))
            if (Lsp_Named(v)) s.disqualify(v->TN_number);
        return;
    }
    if (ins->INS_opcode == OP_REGCOPY) {
        const TN *v = ins->INS_nopnds >= 2 ? ins->INS_opnd[1] : nullptr;
        if (!Lsp_Named(v)) return;
        int32_t n = v->TN_number;
        if (!TN_List_Has(r, n)) {
            Lsp_Set(&s.X, n);
            if (v->TN_flags & TN_LOAD) {
                s.disqualify(n);
                if (BV *a = TN_Alias_Vector(v)) s.disqualify_all(a);
            }
        } else if (!Lsp_In_Set(&s.A, n)) {
            Lsp_Set(&s.W, n);
        }
        return;
    }
    if (!Lsp_Named(t) || (t->TN_flags & TN_DUMMY)) return;
    int32_t n = t->TN_number;
    if (!(t->TN_flags & TN_LOAD)) {
        if (!Lsp_In_Set(&s.D, n)) Lsp_Set(&s.X, n);
        else if (!Lsp_In_Set(&s.A, n)) Lsp_Set(&s.W, n);
        return;
    }
    if (Lsp_In_Set(&s.X, n)) return;
    // A load the region makes in two places, or one of a volatile location, is read where the
    // program reads it.
    bool twice = n < int32_t(def_of.size()) && def_of[size_t(n)] && def_of[size_t(n)] != ins;
    bool vol = (t->TN_flags & (TN_VOLATILE | TN_VOLDEP)) || Lsp_In_Set(Volatile_TNs, n);
    if (Lsp_In_Set(&s.L, n) || Lsp_In_Set(&s.B, n) || twice || vol) {
        s.disqualify(n);
        return;
    }
    bool bad = false, varies = false;
    for (int32_t i = 0; i < ins->INS_nopnds; i++) {
        const TN *o = ins->INS_opnd[i];
        if (!Lsp_Named(o)) continue;
        int32_t m = o->TN_number;
        if (Lsp_In_Set(&s.X, m) || Lsp_In_Set(&s.W, m)) bad = true;
        if (Lsp_In_Set(&s.D, m) || Lsp_In_Set(&s.K, m) || TN_List_Has(r, m)) varies = true;
    }
    if (bad || !varies) {
        s.disqualify(n);
        return;
    }
    Lsp_Set(&s.K, n);
    if (n < int32_t(def_of.size())) def_of[size_t(n)] = ins;
    for (int32_t i = 0; i < ins->INS_nopnds; i++)
        if (Lsp_Named(ins->INS_opnd[i])) Lsp_Set(&s.A, ins->INS_opnd[i]->TN_number);
}

void select_region(const RGN *g, int32_t bits) {
    int32_t r = g->rgnnum;
    Sets s(bits);
    first_sets(g, s);
    std::vector<const INS *> def_of(size_t(bits), nullptr);
    std::vector<int32_t> &ends = Lsp_Seg_Ends[size_t(r)];
    for (int32_t b = g->hdrbbnum; b <= g->lastbbnum; b++) {
        BB *bb = Lsp_BB(b);
        if (!Lsp_Ordinary(bb)) continue;
        if (bb->BB_flag & (BBF_SAFE | 0x40)) ends.push_back(b);
        Lsp_Last_Cell[size_t(b)] = bb->BB_lastINSCH;
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins) walk_ins(c->INSCH_ins, r, s, def_of);
    }
    // Step 3: a candidate computed from a disqualified TN is disqualified, until nothing changes.
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t n = BV_Find_Next(&s.K, 0); n >= 0; n = BV_Find_Next(&s.K, n + 1)) {
            const INS *d = n < int32_t(def_of.size()) ? def_of[size_t(n)] : nullptr;
            bool bad = !d;
            for (int32_t i = 0; d && i < d->INS_nopnds; i++)
                if (Lsp_Named(d->INS_opnd[i]) && Lsp_In_Set(&s.X, d->INS_opnd[i]->TN_number)) bad = true;
            if (bad) {
                s.disqualify(n);
                changed = true;
            }
        }
    }
    BV_Assign(Lsp_At(&Lsp_Cands, r), &s.K);
}

}  // namespace

void LSP_Select() {
    if (!Rgn_Table || Rgn_Count <= 0) return;
    int32_t bits = Current_TN > 2 ? Current_TN : 2;
    if (Lsp_Cands.base) BV_Array_Free(&Lsp_Cands);
    BV_Array_Init(&Lsp_Cands, 0, uint32_t(Rgn_Count), bits, 0);
    Lsp_Seg_Ends.assign(size_t(Rgn_Count), {});
    Lsp_Last_Cell.assign(size_t(Cur_BBcnt > 0 ? Cur_BBcnt : 1), nullptr);
    for (int32_t r = 1; r < Rgn_Count; r++)
        if (region_walked(Rgn_Table[r])) select_region(Rgn_Table[r], bits);
}
