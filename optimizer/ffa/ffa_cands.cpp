// Derivation candidates: the TNs of a region whose value is a linear function of one of its basic
// induction variables. First-level ones combine the variable with an invariant; higher-level ones
// combine a candidate with an invariant; copy-derived ones are variables that the region's
// register copies assign only from candidates. Pruning keeps what strength reduction can use.
// Orders between instructions are their places in the region's walk (its blocks in order), never
// the addresses of their cells, which come from a pool with a free list.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "core/diag/diag.h"
#include "core/run/controls.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/ffa/ffa_tables.h"
#include "optimizer/opt_controls.h"

namespace ffa_cands_impl {

// Walk numbers of the region being searched: by TN (a copy's number goes to its variable, any
// other instruction's to its result), and by copy cell its index in Rgn_Copies.
std::map<int32_t, int32_t> Walk_Num;
std::map<const INSCH *, int32_t> Copy_Place;

// Must run before the region is searched, because the maps hold one region at a time. Numbers
// start at 1, which leaves 0 for a TN the walk did not meet. A later instruction overwrites an
// earlier entry: a variable assigned by copies numbered 3 and 9 ends up with 9.
void number_region(RGN *g) {
    Walk_Num.clear();
    Copy_Place.clear();
    int32_t k = 0;
    Ffa_For_Own_Blocks(g, [&](int32_t, BB *bb) {
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (!ins) continue;
            k++;
            if (ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2 && ins->INS_opnd[1])
                Walk_Num[ins->INS_opnd[1]->TN_number] = k;
            else if (ins->INS_TN)
                Walk_Num[ins->INS_TN->TN_number] = k;
        }
    });
    int32_t r = g->rgnnum;
    if (r < int32_t(Rgn_Copies.size()))
        for (size_t i = 0; i < Rgn_Copies[size_t(r)].size(); i++) Copy_Place.emplace(Rgn_Copies[size_t(r)][i], int32_t(i));
}

// The 0 for an unnumbered TN compares below any real place, so a value not computed in the
// region's own blocks counts as coming before whatever is.
int32_t walk_num(int32_t tn) {
    auto it = Walk_Num.find(tn);
    return it == Walk_Num.end() ? 0 : it->second;
}

int32_t copy_place(const INSCH *c) {
    auto it = Copy_Place.find(c);
    return it == Copy_Place.end() ? -1 : it->second;
}

// Unit_Inv is the copy of region 0's invariant set, so a TN in it passes for any r without a look
// at the region's own set. A null operand is not invariant; callers handle one-operand
// instructions themselves.
bool invariant_in(int32_t r, const TN *t) {
    if (!t) return false;
    if (TN_Is_Literal(t)) return true;
    return Ffa_In(Unit_Inv, t->TN_number) || Ffa_In_Rgn(&Rgn_Inv, r, t->TN_number);
}

// Enters the candidate into the lists of its variable and region.
void note_cand(int32_t cand, int32_t iv, int32_t r) {
    if (LIST *l = Ffa_List(&Iv_Derived, iv)) List_Insert_Sorted(l, cand);
    if (LIST *l = Ffa_List(&Rgn_Cand_List, r)) List_Insert_Sorted(l, cand);
    LIST *rg = Ffa_List(&Cand_Rgns, cand), *ivs = Ffa_List(&Cand_Ivs, cand);
    if (!rg || !ivs) return;
    // Cand_Rgns and Cand_Ivs are parallel: the nth cell of one belongs to the nth cell of the
    // other, so they are walked and appended to together. The pair is what must be unique; a TN
    // may appear again for another region or another variable.
    for (LIST_CELL *a = rg->first, *b = ivs->first; a != &List_End && b != &List_End; a = a->next, b = b->next)
        if (a->value == r && b->value == iv) return;
    List_Append(rg, r);
    List_Append(ivs, iv);
}

// Takes region r's entry out of the candidate's parallel lists.
void forget_cand(int32_t cand, int32_t r) {
    // Both lists are emptied and rebuilt from the surviving pairs, which keeps them parallel. The
    // candidate leaves its variable's Iv_Derived list only if no surviving pair names that
    // variable: with pairs (2, 40) and (5, 40), forgetting region 2 keeps it under 40 because
    // region 5 still uses it.
    LIST *rg = Ffa_List(&Cand_Rgns, cand), *ivs = Ffa_List(&Cand_Ivs, cand);
    if (!rg || !ivs) return;
    std::vector<std::pair<int32_t, int32_t>> kept;
    int32_t iv = 0;
    for (LIST_CELL *a = rg->first, *b = ivs->first; a != &List_End && b != &List_End; a = a->next, b = b->next) {
        if (a->value == r) iv = b->value;
        else kept.emplace_back(a->value, b->value);
    }
    List_Free(rg);
    List_Free(ivs);
    bool same_iv = false;
    for (auto &p : kept) {
        List_Append(rg, p.first);
        List_Append(ivs, p.second);
        same_iv |= p.second == iv;
    }
    // A zero iv means no pair of region r was found, so there is no variable list to correct.
    if (iv && !same_iv)
        if (LIST *l = Ffa_List(&Iv_Derived, iv)) List_Delete(l, cand);
    if (LIST *l = Ffa_List(&Rgn_Cand_List, r)) List_Delete(l, cand);
}

void add_copy_cell(int32_t r, INSCH *c) {
    if (r >= int32_t(Rgn_Cand_Copy_Cells.size())) return;
    CELL_LIST &cells = Rgn_Cand_Copy_Cells[size_t(r)];
    if (std::find(cells.begin(), cells.end(), c) != cells.end()) return;
    int32_t at = copy_place(c);
    // Insertion goes before the first cell with a higher copy index, which keeps the list in walk
    // order whatever order the search finds copies in. With cells at 0 and 4 present, one at 2
    // goes between them.
    auto pos = std::find_if(cells.begin(), cells.end(), [&](INSCH *o) { return copy_place(o) > at; });
    cells.insert(pos, c);
}

// Tells whether s is acceptable as another source of a copied variable. Each kind widens the test:
// 1 takes first-level candidates, 2 adds copy-derived ones, 3 adds the higher-level ones.
bool in_p(int32_t kind, int32_t r, int32_t s) {
    if (Ffa_In_Rgn(&Rgn_Cands, r, s)) return true;
    if (kind >= 2 && Ffa_In_Rgn(&Rgn_Copy_Cands, r, s)) return true;
    return kind >= 3 && (Ffa_In_Rgn(&Rgn_Cands_Mul, r, s) || Ffa_In_Rgn(&Rgn_Cands_Add, r, s));
}

int32_t pair_bound() {
    int32_t bound = Max_Rgn_Copies;
    // The test value can lower the limit but not raise it: the pair arrays have Max_Rgn_Copies
    // entries, and a larger bound would let writes run past them.
    if (Ffa_Test_Max_Rgn_Copies >= 0 && Ffa_Test_Max_Rgn_Copies < bound) bound = Ffa_Test_Max_Rgn_Copies;
    return bound;
}

// Copy-derived candidates of candidate c (the search of the first kind for `kind` 1, of later
// kinds otherwise): the variables its copies assign.
void copies_of(int32_t kind, int32_t r, int32_t c, std::vector<int32_t> *made) {
    LIST *targets = Ffa_List(&Copy_Targets, c);
    if (!targets) return;
    std::vector<int32_t> vars;
    for (LIST_CELL *x = targets->first; x != &List_End; x = x->next) vars.push_back(x->value);
    for (int32_t v : vars) {
        // Basic induction variables of the region are passed over, as are members of Rgn_Defs.
        // Refused variables are put into that set too, so they are not asked about again for this
        // region.
        if (Ffa_In_Rgn(&Rgn_Defs, r, v) || TN_List_Has(r, v)) continue;
        // A variable that already is a candidate is passed with flag 1: its copy from c is then
        // recorded without judging its other sources again.
        bool known = Ffa_In_Rgn(&Rgn_Copy_Cands, r, v);
        if (!TN_is_deriv_cand(kind, r, c, v, known ? 1 : 0)) {
            if (kind == 1) Ffa_Set(Ffa_Rgn_Set(&Rgn_Defs, r), v);
            continue;
        }
        note_cand(v, Ffa_Cand_Iv(c, r), r);
        if (!known) {
            Ffa_Set(Arith_TNs, v);
            Ffa_Set(Ffa_Rgn_Set(&Rgn_Copy_Cands, r), v);
            // A copy has its source's value, so it also inherits whether the induction variable
            // enters negated.
            if (Ffa_In_Rgn(&Rgn_Cand_Negated, r, c)) Ffa_Set(Ffa_Rgn_Set(&Rgn_Cand_Negated, r), v);
            if (made) made->push_back(v);
        }
        // Puts c on record as the source of a copy, which is what makes prune keep it. Multiplies
        // have neither mark and need no such protection, since prune does not count them as weak.
        if (Ffa_In(Cand_Added, c) || Ffa_In(Cand_Subtracted, c)) {
            Ffa_Set(Ffa_Rgn_Set(&Rgn_Copied_Cands, r), c);
            if (LIST *l = Ffa_List(&Cand_Copies, c)) List_Add_Unique(l, v);
        }
    }
}

// Copies of copy-derived candidates, repeated while an iteration makes one whose copy comes
// before its source in the walk (its value may feed a copy met earlier).
void copies_of_copies(int32_t kind, int32_t r, std::vector<int32_t> work) {
    for (;;) {
        bool again = false;
        // The list grows while it is walked, hence the index and the fresh read of work[i]. The
        // search ends because copies_of reports a variable as made only when it first enters
        // Rgn_Copy_Cands.
        for (size_t i = 0; i < work.size(); i++) {
            int32_t c = work[i];
            std::vector<int32_t> made;
            copies_of(kind, r, c, &made);
            for (int32_t v : made) {
                work.push_back(v);
                if (walk_num(v) < walk_num(c)) again = true;
            }
        }
        if (!again) break;
    }
}

// Returns a snapshot, so callers can set and clear bits of the same vector while they go through
// its members. A missing or unallocated vector gives an empty result.
std::vector<int32_t> members(BV *bv) {
    std::vector<int32_t> out;
    if (!bv || !bv->words) return out;
    BV_Start(bv);
    for (int32_t t = BV_Next(bv); t >= 0; t = BV_Next(bv)) out.push_back(t);
    return out;
}

// The instruction that computes a candidate (for a copy-derived one, none).
INS *def_of(int32_t tn) {
    TN *t = Ffa_TN(tn);
    return t ? t->TN_def : nullptr;
}

// Step 2 for region r: instructions of its own blocks combining an induction variable with an
// invariant.
void first_level(RGN *g) {
    // Rgn_Arith serves as the worklist: a bit is cleared once its TN is settled, either way. What
    // stays set is left for higher_level, which may find a candidate among the operands.
    int32_t r = g->rgnnum;
    BV *arith = Ffa_Rgn_Set(&Rgn_Arith, r);
    if (!arith || !arith->words) return;
    Ffa_For_Own_Blocks(g, [&](int32_t, BB *bb) {
        for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
            INS *d = cell->INSCH_ins;
            TN *res = d ? d->INS_TN : nullptr;
            if (!res || (res->TN_flags & TN_DUMMY) || !Ffa_In(arith, res->TN_number) || d->INS_nopnds < 1) continue;
            int32_t rn = res->TN_number;
            TN *a = d->INS_opnd[0];
            TN *b = d->INS_nopnds >= 2 ? d->INS_opnd[1] : nullptr;
            bool ai = invariant_in(r, a);
            // A same-size copy has one operand: the other side counts as invariant.
            bool bi = b ? invariant_in(r, b) : true;
            // Two invariant operands give an invariant, and two changing ones give no combination
            // with an invariant. Neither can be a candidate, so the bit goes and higher_level does
            // not look at the TN again.
            if (ai == bi) {
                BV_Clear_Bit(arith, rn);
                continue;
            }
            TN *iv = ai ? b : a;
            // The changing operand is not a basic induction variable here, but it may become a
            // candidate later, so the bit stays set.
            if (!iv || !TN_List_Has(r, iv->TN_number)) continue;
            int32_t ivn = iv->TN_number;
            // When the result is also a value of an accepted step and pairs with this variable, an
            // enclosing region that already has it as a first-level candidate keeps it. The walk
            // goes up from the direct parent and stops at the first hit.
            if (Ffa_In(Biv_Step_Values, rn) && ffa_list_pair_match(r, rn, ivn)) {
                bool taken = false;
                for (int32_t p = g->parntrgnnum; p > 0 && p < Rgn_Count && !taken; p = Rgn_Table[p]->parntrgnnum)
                    taken = Ffa_In_Rgn(&Rgn_Cands, p, rn);
                if (taken) {
                    BV_Clear_Bit(arith, rn);
                    continue;
                }
            }
            BV_Clear_Bit(arith, rn);
            Ffa_Set(Arith_TNs, rn);
            Ffa_Set(Ffa_Rgn_Set(&Rgn_Cands, r), rn);
            if (ai) Ffa_Set(Ffa_Rgn_Set(&Rgn_Cand_Inv_First, r), rn);
            int32_t op = d->INS_opcode;
            if (Ffa_Is_Sub(op)) {
                Ffa_Set(Cand_Subtracted, rn);
                // Only an invariant on the left of a subtract negates: 10 - i falls as i rises,
                // while i - 10 rises with it.
                if (ai) Ffa_Set(Ffa_Rgn_Set(&Rgn_Cand_Negated, r), rn);
            } else if (!Ffa_Is_Mul(op)) {
                Ffa_Set(Cand_Added, rn);
            }
            note_cand(rn, ivn, r);
        }
    });
}

// Step 4 for region r: candidates built on candidates, at most `bound` iterations.
void higher_level(RGN *g, int32_t bound) {
    int32_t r = g->rgnnum;
    BV *arith = Ffa_Rgn_Set(&Rgn_Arith, r);
    int32_t iterations = 0;
    bool found = true;
    while (found && iterations < bound && arith && arith->words) {
        found = false;
        iterations++;
        // Members come in TN number order, not in order of dependence, so a chain may need several
        // iterations. If 50 is computed from 60 and 60 from candidate 30, the first iteration
        // passes over 50 and takes 60, and the second takes 50.
        for (int32_t rn : members(arith)) {
            if (!Ffa_In(arith, rn)) continue;
            INS *d = def_of(rn);
            if (!d || d->INS_nopnds < 1 || !Ffa_Is_Arith_Op(d->INS_opcode)) continue;
            TN *a = d->INS_opnd[0];
            TN *b = d->INS_nopnds >= 2 ? d->INS_opnd[1] : nullptr;
            bool ai = invariant_in(r, a), bi = b ? invariant_in(r, b) : true;
            if (ai == bi) continue;
            TN *base = ai ? b : a;
            if (!base || !Ffa_List_Has(&Rgn_Cand_List, r, base->TN_number)) continue;
            int32_t c = base->TN_number;
            bool copy_base = Ffa_In_Rgn(&Rgn_Copy_Cands, r, c);
            // Cleared before the order test that follows, so a value refused there is settled and
            // does not come up again in later iterations.
            BV_Clear_Bit(arith, rn);
            found = true;
            // A copy-derived base assigned after r in the pass holds the previous pass's value.
            if (copy_base && walk_num(c) > walk_num(rn)) continue;
            int32_t op = d->INS_opcode;
            Ffa_Set(Ffa_Rgn_Set(Ffa_Is_Mul(op) ? &Rgn_Cands_Mul : &Rgn_Cands_Add, r), rn);
            Ffa_Set(Arith_TNs, rn);
            if (ai) Ffa_Set(Ffa_Rgn_Set(&Rgn_Cand_Inv_First, r), rn);
            bool negated = Ffa_In_Rgn(&Rgn_Cand_Negated, r, c);
            if (Ffa_Is_Sub(op)) {
                Ffa_Set(Cand_Subtracted, rn);
                // Subtracting from an invariant flips the sign the base already had. With c = 10 -
                // i, the value 3 - c is i - 7, in which i is no longer negated.
                if (ai) negated = !negated;
            } else if (!Ffa_Is_Mul(op)) {
                Ffa_Set(Cand_Added, rn);
            }
            if (negated) Ffa_Set(Ffa_Rgn_Set(&Rgn_Cand_Negated, r), rn);
            note_cand(rn, Ffa_Cand_Iv(c, r), r);
            if (copy_base) {
                if (LIST *l = Ffa_List(&Cand_Copy_Bases, rn)) List_Add_Unique(l, c);
                if (LIST *l = Ffa_List(&Copy_Base_Cands, c)) List_Add_Unique(l, rn);
            }
            // The new candidate's copies are followed at once, so values later in this same
            // iteration can already be built on the variables they assign.
            std::vector<int32_t> made;
            copies_of(3, r, rn, &made);
            if (!made.empty()) copies_of_copies(3, r, made);
        }
    }
    Ffa_Higher_Iterations = iterations;
}

bool is_first_add(int32_t r, int32_t c) {
    if (!Ffa_In_Rgn(&Rgn_Cands, r, c)) return false;
    INS *d = def_of(c);
    return d && (Ffa_Is_Add_Sub(d->INS_opcode) || d->INS_opcode == OP_UCOPY);
}

// Removes c from region r only. Arith_TNs covers the whole unit and another region may still hold
// c, so c is collected in `dropped` and the caller settles that bit once its removals are done.
void drop_cand(int32_t r, int32_t c, std::set<int32_t> &dropped) {
    Ffa_Clear(Ffa_Rgn_Set(&Rgn_Cands, r), c);
    Ffa_Clear(Ffa_Rgn_Set(&Rgn_Cands_Add, r), c);
    if (Ffa_In_Rgn(&Rgn_Copy_Cands, r, c)) {
        Ffa_Clear(Ffa_Rgn_Set(&Rgn_Copy_Cands, r), c);
        if (r < int32_t(Rgn_Cand_Copy_Cells.size())) {
            CELL_LIST &cells = Rgn_Cand_Copy_Cells[size_t(r)];
            // The cells to go are those whose operand 1, the variable a copy assigns, is c. Copies
            // that merely read c stay.
            cells.erase(std::remove_if(cells.begin(), cells.end(),
                                       [&](INSCH *x) {
                                           INS *i = x->INSCH_ins;
                                           return i && i->INS_nopnds >= 2 && Ffa_Num(i->INS_opnd[1]) == c;
                                       }),
                        cells.end());
        }
    }
    forget_cand(c, r);
    dropped.insert(c);
}

// A same-size copy candidate something else of the region was built on.
bool built_on(int32_t r, int32_t c) {
    // A recorded copy settles the question cheaply; otherwise the operands of the region's other
    // candidates are searched for c.
    if (Ffa_List(&Cand_Copies, c) && Ffa_List(&Cand_Copies, c)->count) return true;
    LIST *l = Ffa_List(&Rgn_Cand_List, r);
    if (!l) return false;
    for (LIST_CELL *x = l->first; x != &List_End; x = x->next) {
        if (x->value == c) continue;
        INS *d = def_of(x->value);
        if (!d) continue;
        for (int32_t k = 0; k < d->INS_nopnds; k++)
            if (Ffa_Num(d->INS_opnd[k]) == c) return true;
    }
    return false;
}

// Step 5.
void prune() {
    std::set<int32_t> dropped;
    for (RGN *g = Root_RGN ? Root_RGN->nextrgn : nullptr; g; g = g->nextrgn) {
        int32_t r = g->rgnnum;
        LIST *l = Ffa_List(&Rgn_Cand_List, r);
        if (!l) continue;
        // The candidates are copied out first because drop_cand deletes from the very list being
        // read.
        std::vector<int32_t> cands;
        for (LIST_CELL *x = l->first; x != &List_End; x = x->next) cands.push_back(x->value);
        for (int32_t c : cands) {
            // First-level adds, subtracts and same-size copies, and copy-derived candidates,
            // survive only if a copy-derived candidate was made from them. Multiplies and
            // higher-level candidates are not weak and stay.
            bool weak = is_first_add(r, c) || Ffa_In_Rgn(&Rgn_Copy_Cands, r, c);
            if (weak && !Ffa_In_Rgn(&Rgn_Copied_Cands, r, c)) drop_cand(r, c, dropped);
        }
        if (Opt_Ctrl.mopt != 4) continue;
        for (int32_t c : cands) {
            INS *d = def_of(c);
            // The snapshot still names candidates the loop above dropped, so membership in the
            // region's list is checked again.
            if (!d || d->INS_opcode != OP_UCOPY || !Ffa_List_Has(&Rgn_Cand_List, r, c)) continue;
            if (Ffa_In_Rgn(&Rgn_Copy_Cands, r, c) || built_on(r, c)) continue;
            drop_cand(r, c, dropped);
        }
    }
    // Runs after the last region, when Cand_Rgns is final: a TN dropped in one region but held by
    // another keeps its Arith_TNs bit.
    for (int32_t c : dropped) {
        LIST *rg = Ffa_List(&Cand_Rgns, c);
        if (!rg || rg->count == 0) Ffa_Clear(Arith_TNs, c);
    }
}

void free_copy_bookkeeping() {
    Ffa_Free_List_Array(&Copy_Targets);
    Ffa_Free_List_Array(&Cand_Copy_Results);
    Ffa_Free_List_Array(&Cand_Copy_Bases);
    Ffa_Free_List_Array(&Copy_Base_Cands);
    // Swapping with an empty vector gives the storage back, which clear() would not promise.
    CELL_LISTS().swap(Rgn_Cand_Copy_Cells);
    Ffa_Free_Array(&Rgn_Copy_Cands);
    Ffa_Free_Array(&Rgn_Defs);
    Ffa_Free_Rgcp();
}

}  // namespace ffa_cands_impl

void Ffa_Drop_Cand_Chain(int32_t r, int32_t cand) {
    using namespace ffa_cands_impl;
    std::set<int32_t> chain{cand}, dropped;
    LIST *l = Ffa_List(&Rgn_Cand_List, r);
    // The candidates built on a dropped one, to the end of the chain: their updates follow its.
    for (bool grew = true; grew && l;) {
        grew = false;
        for (LIST_CELL *x = l->first; x != &List_End; x = x->next) {
            if (chain.count(x->value)) continue;
            INS *d = def_of(x->value);
            for (int32_t k = 0; d && k < d->INS_nopnds; k++)
                if (d->INS_opnd[k] && !TN_Is_Literal(d->INS_opnd[k]) && chain.count(Ffa_Num(d->INS_opnd[k]))) {
                    chain.insert(x->value);
                    grew = true;
                    break;
                }
        }
    }
    for (int32_t c : chain) {
        if (!Ffa_In_Rgn(&Rgn_Cands, r, c) && !Ffa_In_Rgn(&Rgn_Cands_Mul, r, c) && !Ffa_In_Rgn(&Rgn_Cands_Add, r, c) &&
            !Ffa_List_Has(&Rgn_Cand_List, r, c))
            continue;
        // These three sets are not touched by drop_cand, so they are cleared here to leave no
        // trace of the candidate in the region.
        Ffa_Clear(Ffa_Rgn_Set(&Rgn_Cands_Mul, r), c);
        Ffa_Clear(Ffa_Rgn_Set(&Rgn_Cand_Inv_First, r), c);
        Ffa_Clear(Ffa_Rgn_Set(&Rgn_Cand_Negated, r), c);
        drop_cand(r, c, dropped);
    }
    for (int32_t c : dropped) {
        LIST *rg = Ffa_List(&Cand_Rgns, c);
        if (!rg || rg->count == 0) Ffa_Clear(Arith_TNs, c);
    }
}

// Answers whether variable b can be a candidate of the region because of its copies from a. At
// least one copy must read a, and any other source must pass in_p for this kind. Pairs are
// gathered first and entered into the lists only after acceptance, so a refusal leaves no
// half-made records. Example: with b copied from a and from s, the answer is 1 if s passes in_p
// and 0 if it does not.
int32_t TN_is_deriv_cand(int32_t kind, int32_t region, int32_t a, int32_t b, int32_t flag) {
    using namespace ffa_cands_impl;
    int32_t r = region;
    if (r < 0 || r >= int32_t(Rgn_Copies.size())) return 0;
    // The pairs are counted against the copies the region can have; only inconsistent tables
    // reach the bound, and nothing is written at or past it.
    int32_t bound = pair_bound();
    // Without the pair arrays the bound is 0, so the first attempt to record a pair raises the
    // internal error instead of writing through null.
    if (!Rgcp_Results || !Rgcp_Cells) bound = 0;
    last_rgcp_ix = 0;
    int32_t first_a = -1, last_from_a = -1;
    bool copied = false, other = false, failed = false;
    auto record = [&](TN *res, INSCH *c) {
        if (last_rgcp_ix >= bound) VX_INTERNAL_ERROR("TN_is_deriv_cand: last_rgcp_ix has reached %d", int(bound));
        Rgcp_Results[last_rgcp_ix] = Ffa_Num(res);
        Rgcp_Cells[last_rgcp_ix] = c;
        last_rgcp_ix++;
    };
    const CELL_LIST &copies = Rgn_Copies[size_t(r)];
    for (size_t i = 0; i < copies.size(); i++) {
        INSCH *c = copies[i];
        INS *ins = c->INSCH_ins;
        if (!ins || ins->INS_nopnds < 2 || !ins->INS_opnd[0] || !ins->INS_opnd[1]) continue;
        int32_t w = ins->INS_opnd[1]->TN_number;
        int32_t s = TN_Is_Literal(ins->INS_opnd[0]) ? 1 : ins->INS_opnd[0]->TN_number;
        if (w == a && first_a < 0) first_a = int32_t(i);
        if (w != b) continue;
        if (s == a) {
            if (flag) {
                if (LIST *l = Ffa_List(&Cand_Copy_Results, b)) List_Add_Unique(l, Ffa_Num(ins->INS_TN));
                add_copy_cell(r, c);
                return 1;
            }
            copied = true;
            last_from_a = int32_t(i);
            record(ins->INS_TN, c);
        } else {
            other = true;
            if (!in_p(kind, r, s)) failed = true;
            else record(ins->INS_TN, c);
        }
    }
    // With the flag set, b was accepted earlier; finding no copy from a in this region does not
    // change that.
    if (flag) return 1;
    if (failed) return 0;
    // Here a is itself assigned by copies, the first of them after the last copy from a into b, so
    // b receives a's value from the previous pass while mixing it with another source. With b
    // copied from a at index 1 and a assigned first at index 4, b is refused; with a assigned at
    // index 0 this test lets it through. Entering b into Rgn_Defs makes the refusal final for the
    // region.
    if (copied && other && first_a >= 0 && last_from_a < first_a) {
        Ffa_Set(Ffa_Rgn_Set(&Rgn_Defs, r), b);
        return 0;
    }
    // Copy_Targets is kept for the whole unit, so b may be a target of a through a copy in some
    // other region.
    if (!copied) return 0;
    for (int32_t k = 0; k < last_rgcp_ix; k++) {
        INSCH *c = Rgcp_Cells[k];
        if (LIST *l = Ffa_List(&Cand_Copy_Results, b)) List_Add_Unique(l, Rgcp_Results[k]);
        add_copy_cell(r, c);
        int32_t s = Ffa_Num(c->INSCH_ins->INS_opnd[0]);
        // Marks each source of b, not just a, so that prune keeps them too. The test picks the
        // kinds prune would otherwise drop as weak: copy-derived ones and first-level adds,
        // subtracts and same-size copies.
        bool counted = Ffa_In_Rgn(&Rgn_Copy_Cands, r, s) ||
                       (Ffa_In_Rgn(&Rgn_Cands, r, s) && (Ffa_In(Cand_Added, s) || Ffa_In(Cand_Subtracted, s)));
        if (counted) {
            Ffa_Set(Ffa_Rgn_Set(&Rgn_Copied_Cands, r), s);
            if (LIST *l = Ffa_List(&Cand_Copies, s)) List_Add_Unique(l, b);
        }
    }
    return 1;
}

void ffa_find_deriv_cands() {
    using namespace ffa_cands_impl;
    No_Copy_Cands = 0;
    Max_Rgn_Cands = 0;
    Ffa_Higher_Iterations = 0;
    if (Arith_TNs && Arith_TNs->words) BV_Clear_All(Arith_TNs);
    if (!Root_RGN) return;
    int32_t xopt = Ctrl_Int(CTRL_xopt);
    // The iteration limit is 25 for xopt 0 or 1 and grows by 5 a step from there: xopt 3 gives 5 *
    // 3 + 20 = 35.
    int32_t bound = xopt ? 5 * xopt + 20 : 25;
    for (RGN *g = Root_RGN->nextrgn; g; g = g->nextrgn) {
        int32_t r = g->rgnnum;
        // The order within a region matters: numbering feeds the order tests, first-level
        // candidates seed the copies, those seed copies of copies, and the higher levels build on
        // both. Pruning waits for the last region, because first_level consults the candidates of
        // enclosing regions.
        number_region(g);
        first_level(g);
        for (int32_t c : members(Ffa_Rgn_Set(&Rgn_Cands, r))) copies_of(1, r, c, nullptr);
        copies_of_copies(2, r, members(Ffa_Rgn_Set(&Rgn_Copy_Cands, r)));
        higher_level(g, bound);
    }
    prune();
    bool any_copy = false;
    for (RGN *g = Root_RGN->nextrgn; g; g = g->nextrgn) {
        int32_t r = g->rgnnum;
        LIST *l = Ffa_List(&Rgn_Cand_List, r);
        int32_t n = l ? int32_t(l->count) : 0;
        if (r < int32_t(Rgn_Cand_Copy_Cells.size())) n += int32_t(Rgn_Cand_Copy_Cells[size_t(r)].size());
        // Measured after pruning, as candidates plus copy cells: a region with 6 candidates and 2
        // cells counts 8.
        Max_Rgn_Cands = std::max(Max_Rgn_Cands, n);
        BV *cc = Ffa_Rgn_Set(&Rgn_Copy_Cands, r);
        if (cc && cc->words && !BV_Is_Empty(cc)) any_copy = true;
    }
    // Copy_Place is keyed by cell address, and a freed cell can be handed out again, so the
    // entries must not outlive the search.
    Walk_Num.clear();
    Copy_Place.clear();
    if (!any_copy || Max_Rgn_Cands == 0) {
        No_Copy_Cands = 1;
        free_copy_bookkeeping();
    }
}
