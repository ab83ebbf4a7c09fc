// The candidates' computations copied to the end of the header of each region with conditional
// control flow, so that strength reduction finds every candidate computed on every pass. The
// header holds the same instruction again; its own place still computes it, and every use of a
// candidate's TN follows that computation. A copy-derived base is brought to the header through
// its chain of copies only when no one can read the variable at a point where the extra copy
// changed it.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "core/diag/diag.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_iv_walk.h"

namespace ffa_hdr_insert_impl {

bool copy_derived(int32_t r, int32_t c) { return !No_Copy_Cands && Ffa_In_Rgn(&Rgn_Copy_Cands, r, c); }

bool reads(const INS *ins, int32_t v) {
    for (int32_t k = 0; k < ins->INS_nopnds; k++)
        if (ins->INS_opnd[k] && !TN_Is_Literal(ins->INS_opnd[k]) && ins->INS_opnd[k]->TN_number == v) return true;
    return false;
}

bool ending_reads(BB *b, int32_t v) {
    TN *tns[4] = {nullptr, nullptr, nullptr, nullptr};
    switch (b->BB_ending_type) {
    case BB_LOGIF: tns[0] = BB_condval1(b), tns[1] = BB_condval2(b); break;
    case BB_VARGOTO: tns[0] = BB_vargoto(b); break;
    case BB_RETURN: tns[0] = BB_return_tn(b), tns[1] = BB_return_tn2(b), tns[2] = BB_return_addr(b); break;
    case BB_DOTAIL: tns[0] = BB_doivar_tn(b); break;
    default: break;
    }
    for (TN *t : tns)
        if (t && !TN_Is_Literal(t) && t->TN_number == v) return true;
    return false;
}

// The copy v := s, made again at the header's end, changes nothing another instruction can see
// when every reader of v follows the original copy in the copy's own block (or is a header cell
// this insertion made), and no block ending reads v.
bool copy_movable(INSCH *copy, int32_t v, const std::set<INSCH *> &made) {
    for (int32_t n = 1; n < Cur_BBcnt; n++) {
        BB *b = Opt_BB_Table[n];
        if (!b) continue;
        if (ending_reads(b, v)) return false;
        bool after = false;
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
            if (c == copy) {
                after = true;
                continue;
            }
            if (!c->INSCH_ins || !reads(c->INSCH_ins, v) || made.count(c)) continue;
            if (!after) return false;
        }
    }
    return true;
}

// The copies that make `base` in region r, followed back to a source the header computes:
// source side first. Empty when the chain ends elsewhere (or goes round).
std::vector<INSCH *> copy_chain(int32_t r, int32_t base, const std::set<int32_t> &h) {
    std::vector<INSCH *> chain;
    if (r >= int32_t(Rgn_Cand_Copy_Cells.size())) return chain;
    const CELL_LIST &cells = Rgn_Cand_Copy_Cells[size_t(r)];
    int32_t bound = Max_Rgn_Copies;
    if (Ffa_Test_Max_Rgn_Copies >= 0 && Ffa_Test_Max_Rgn_Copies < bound) bound = Ffa_Test_Max_Rgn_Copies;
    std::set<int32_t> seen;
    int32_t cur = base;
    for (;;) {
        INSCH *found = nullptr;
        for (INSCH *c : cells) {
            INS *i = c->INSCH_ins;
            if (i && i->INS_nopnds >= 2 && Ffa_Num(i->INS_opnd[1]) == cur) {
                found = c;
                break;
            }
        }
        if (!found || !seen.insert(cur).second) return {};
        if (int32_t(chain.size()) >= bound)
            VX_INTERNAL_ERROR("insert_cands_in_rgn_hdr: last_rgcp_ix reached %d", int(bound));
        chain.push_back(found);
        TN *src = found->INSCH_ins->INS_opnd[0];
        if (!src || TN_Is_Literal(src)) return {};
        if (h.count(src->TN_number)) break;
        cur = src->TN_number;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// The rule for an add or subtract candidate that a nested region steps as its own variable's
// stepped value without having it as a first-level candidate there.
bool nested_steps(int32_t r, int32_t c, int32_t iv) {
    for (RGN *n = Rgn_Table[r]->nextrgn; n; n = n->nextrgn) {
        if (!Ffa_Nested_In(n->rgnnum, r)) continue;
        if (ffa_list_pair_match(n->rgnnum, c, iv) && !Ffa_In_Rgn(&Rgn_Cands, n->rgnnum, c)) return true;
    }
    return false;
}

void insert_in_region(RGN *g) {
    int32_t r = g->rgnnum;
    LIST *cl = Ffa_List(&Rgn_Cand_List, r);
    if (!cl || cl->count == 0 || !(g->flags & RGNF_COND) || g->hdrbbnum < 1 || g->hdrbbnum >= Cur_BBcnt) return;
    BB *hdr = Opt_BB_Table[g->hdrbbnum];
    if (!hdr) return;
    std::set<int32_t> k;
    for (BV_ARRAY *a : {&Rgn_Cands, &Rgn_Cands_Mul, &Rgn_Cands_Add, &Rgn_Copy_Cands}) {
        if (a == &Rgn_Copy_Cands && No_Copy_Cands) continue;
        BV *s = Ffa_Rgn_Set(a, r);
        if (!s || !s->words) continue;
        BV_Start(s);
        for (int32_t t = BV_Next(s); t >= 0; t = BV_Next(s)) k.insert(t);
    }
    std::set<int32_t> h;
    for (INSCH *c = hdr->BB_firstINSCH; c; c = c->INSCH_next) {
        INS *i = c->INSCH_ins;
        if (!i) continue;
        if (i->INS_opcode == OP_REGCOPY && i->INS_nopnds >= 2 && i->INS_opnd[1]) h.insert(i->INS_opnd[1]->TN_number);
        else if (i->INS_TN && !(i->INS_TN->TN_flags & TN_DUMMY)) h.insert(i->INS_TN->TN_number);
    }
    BV *pinned = Ffa_Rgn_Set(&Rgn_Pinned, r);
    bool any_pinned = pinned && pinned->words && !BV_Is_Empty(pinned);
    std::set<int32_t> refused;
    std::set<INSCH *> made;
    int32_t rounds = No_Copy_Cands ? 1 : int32_t(cl->count);
    // Whether a copy may go to the header: decided once per copy (the header cells made later
    // only add readers that are allowed).
    std::map<INSCH *, bool> movable_copy;
    auto may_move = [&](INSCH *cc) {
        auto it = movable_copy.find(cc);
        if (it != movable_copy.end()) return it->second;
        bool ok = copy_movable(cc, Ffa_Num(cc->INSCH_ins->INS_opnd[1]), made);
        movable_copy.emplace(cc, ok);
        return ok;
    };
    auto add_cell = [&](INSCH *cell) {
        made.insert(cell);
        if (r < int32_t(Rgn_Hdr_Cells.size())) Rgn_Hdr_Cells[size_t(r)].push_back(cell);
    };
    for (int32_t round = 0; round < rounds; round++) {
        bool moved = false;
        for (int32_t c : std::vector<int32_t>(k.begin(), k.end())) {
            if (h.count(c) || copy_derived(r, c)) continue;
            TN *ct = Ffa_TN(c);
            INS *d = ct ? ct->TN_def : nullptr;
            if (!d) continue;
            bool bad = false;
            for (int32_t o = 0; o < d->INS_nopnds && !bad; o++) {
                int32_t on = Ffa_Num(d->INS_opnd[o]);
                if (d->INS_opnd[o] && TN_Is_Literal(d->INS_opnd[o])) continue;
                bad = refused.count(on) || (any_pinned && Ffa_In(pinned, on));
            }
            if (bad) {
                moved |= refused.insert(c).second;
                continue;
            }
            int32_t iv = Ffa_Cand_Iv(c, r);
            if (iv && Ffa_In_Rgn(&Rgn_Mem_Bivs, r, iv)) continue;
            if (Ffa_In_Rgn(&Rgn_Cands, r, c) && Ffa_Is_Add_Sub(d->INS_opcode) && nested_steps(r, c, iv)) continue;
            if (Ffa_In_Rgn(&Rgn_Cands_Mul, r, c) || Ffa_In_Rgn(&Rgn_Cands_Add, r, c)) {
                int32_t at = Ffa_In_Rgn(&Rgn_Cand_Inv_First, r, c) ? 1 : 0;
                int32_t base = at < d->INS_nopnds ? Ffa_Num(d->INS_opnd[at]) : 0;
                if (!h.count(base)) {
                    std::vector<INSCH *> chain;
                    if (copy_derived(r, base)) chain = copy_chain(r, base, h);
                    bool movable = !chain.empty();
                    for (INSCH *cc : chain) movable = movable && may_move(cc);
                    // Deferred to the next round; a round that only defers leaves the next one
                    // the same tables, so it does not count as progress.
                    if (!movable) continue;
                    for (INSCH *cc : chain) {
                        add_cell(Insert_INS_In_BB(hdr, cc->INSCH_ins, 0));
                        h.insert(Ffa_Num(cc->INSCH_ins->INS_opnd[1]));
                    }
                }
            }
            add_cell(Insert_INS_In_BB(hdr, d, 0));
            h.insert(c);
            k.erase(c);
            if (Ffa_In(Biv_Step_Values, c) && iv && ffa_list_pair_match(r, c, iv))
                if (LIST *l = Ffa_List(&Rgn_Hdr_Steps, r)) List_Add_Unique(l, c);
            moved = true;
        }
        if (!moved) break;
    }
}

}  // namespace ffa_hdr_insert_impl

void insert_cands_in_rgn_hdr() {
    for (RGN *g = Root_RGN; g; g = g->nextrgn) ffa_hdr_insert_impl::insert_in_region(g);
}
