// The kill rules of the local motion sets: what an assignment takes out of a block's local
// availability and transparency. A candidate of the region survives the step of its own
// induction variable (strength reduction carries it across the step), so the rules spare it
// there and only there.
#include <unordered_map>
#include <vector>

#include "optimizer/alias/alias_queries.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/fsa/fsa_local.h"

namespace {

// The users of TN x: its use list by expression, whose values are expression numbers.
USE_WALK users_of(const TN *x) {
    int32_t e = fsa_expr_of(x);
    return USE_WALK(e > 0 ? e : -1);
}

// A candidate w of R spared by an assignment of x: x is w's own basic induction variable and the
// assignment is a step of R, or x is a copy-derived candidate that is no induction variable.
bool spared(int32_t w_tn, const TN *x, const TN *assignment) {
    const Local_Scan &s = Fsa_Scan;
    if (!fsa_cand_of(w_tn, s.rgn)) return false;
    int32_t xn = Ffa_Num(x);
    if (fsa_biv_of(xn, s.rgn) && Ffa_Cand_Iv(w_tn, s.rgn) == xn) {
        bool step = assignment ? fsa_step_of(assignment, s.rgn) : fsa_has_step_in(xn, s.rgn);
        if (step) return true;
    }
    return !No_Copy_Cands && Ffa_In_Rgn(&Rgn_Copy_Cands, s.rgn, xn) && !fsa_biv_of(xn, s.rgn);
}

// 1 when some region enclosing R (its parents up to, not including, region 0) has c as a candidate.
bool cand_of_enclosing(int32_t c) {
    int32_t r = Fsa_Scan.rgn;
    for (int32_t guard = 0; r > 0 && r < Rgn_Count && guard < Rgn_Count; guard++) {
        r = Rgn_Table[r]->parntrgnnum;
        if (r <= 0) break;
        if (fsa_cand_of(c, r)) return true;
    }
    return false;
}

// The higher-level and copy-derived candidates of the regions that PH blocks after `slot` up to
// R's last block stand for, and of the regions nested in them: a foreign candidate among them
// must not be carried into such a region from this block.
void wanted_after(int32_t slot, BV *wanted) {
    for (int32_t k = slot + 1; k <= Fsa_Scan.rgn_last_slot && k < Fsa_Slot_Count; k++) {
        int32_t n = Fsa_Slot_BB[k];
        BB *b = n >= 0 && n < Cur_BBcnt ? Opt_BB_Table[n] : nullptr;
        int32_t q = b && (b->BB_flag & BBF_PH) && PH_Region ? PH_Region[n] : -1;
        if (q <= 0 || q >= Rgn_Count) continue;
        for (int32_t r = q; r < Rgn_Count; r++) {
            if (r != q && !Ffa_Nested_In(r, q)) continue;
            for (BV_ARRAY *a : {&Rgn_Cands_Mul, &Rgn_Cands_Add, &Rgn_Copy_Cands}) {
                BV *set = Ffa_Rgn_Set(a, r);
                if (!set || !set->words) continue;
                for (int32_t z = BV_Find_Next(set, 0); z >= 0; z = BV_Find_Next(set, z + 1)) Ffa_Set(wanted, z);
            }
        }
    }
}

}  // namespace

void fsa_kill(int32_t e) {
    Local_Scan &s = Fsa_Scan;
    fsa_put(s.use, e);
    fsa_drop(s.transp, e);
    fsa_drop(s.av, e);
    fsa_put(s.killed_in_blk, e);
}

namespace {

// The users an assignment kills are the closed use list of the assigned TN, which for a value
// at the head of a chain reaches most of the unit; and every assignment of the same variable
// walks it again. The scan keeps the long lists it has walked as sets, with the members that are
// candidates of some region (the only ones the sparing rule can keep), so that a kill is a few
// word operations on the block's sets. Each kill is the same four set operations on one member,
// whatever the others, so the order of the members does not matter.
struct KILL_SET {
    BV *users = nullptr;         // null: the list is short, or holds a member the sets cannot
    std::vector<int32_t> cands;  // members whose TN is a candidate of some region
};
std::unordered_map<int32_t, KILL_SET> Kill_Sets;
int64_t Kill_Set_Words = 0;

// Lists shorter than this are walked: their set would cost more than the walk.
int32_t Kill_Set_Min_Users = 64;

bool cand_somewhere(int32_t tn) {
    LIST *l = Ffa_List(&Cand_Rgns, tn);
    return l && l->first != &List_End;
}

// The kept set of expression e's users, made at its first kill; null when the list is walked.
const KILL_SET *kill_set_of(int32_t e) {
    auto it = Kill_Sets.find(e);
    if (it != Kill_Sets.end()) return it->second.users ? &it->second : nullptr;
    KILL_SET &k = Kill_Sets[e];
    int32_t bits = Fsa_Scan.expr_bits;
    int32_t words = BV_Words_For(bits);
    // The sets together stay within a multiple of one full set, so that a unit with many long
    // lists walks the rest as before instead of holding the square of its expressions.
    if (bits <= 0 || Kill_Set_Words + words > 64 * int64_t(words) + 65536) return nullptr;
    std::vector<int32_t> members;
    int32_t w;
    for (USE_WALK users(e); users.next(&w);) {
        if (w <= 0) continue;
        if (w >= bits) return nullptr;
        members.push_back(w);
    }
    if (int32_t(members.size()) < Kill_Set_Min_Users) return nullptr;
    k.users = BV_Create_Sparse(bits, 0);
    for (int32_t m : members) {
        BV_Set_Bit(k.users, m);
        if (cand_somewhere(Fsa_Expr_TN(m))) k.cands.push_back(m);
    }
    Kill_Set_Words += words;
    return &k;
}

// One of fsa_kill's set operations with every member of `users` but those of `keep`, each of
// which keeps the bit it had.
void apply_to(BV *set, const BV *users, const std::vector<int32_t> &keep, bool put) {
    if (!set || !set->words) return;
    std::vector<uint8_t> had;
    for (int32_t m : keep) had.push_back(BV_Bit(set, m) ? 1 : 0);
    if (put) BV_Or_With(set, users);
    else BV_Diff_With(set, users);
    for (size_t i = 0; i < keep.size(); i++) {
        if (had[i]) BV_Set_Bit(set, keep[i]);
        else BV_Clear_Bit(set, keep[i]);
    }
}

}  // namespace

void fsa_kill_sets_free() {
    for (auto &k : Kill_Sets)
        if (k.second.users) BV_Destroy(k.second.users);
    Kill_Sets.clear();
    Kill_Set_Words = 0;
}

void fsa_kill_sets_min_users(int32_t n) { Kill_Set_Min_Users = n; }

void fsa_kill_users(const TN *x, const TN *assignment) {
    int32_t a = fsa_expr_of(assignment), w;
    int32_t e = fsa_expr_of(x);
    const Local_Scan &s = Fsa_Scan;
    const KILL_SET *k = e > 0 ? kill_set_of(e) : nullptr;
    bool fits = k != nullptr;
    for (BV *set : {s.use, s.transp, s.av, s.killed_in_blk})
        if (fits && set && set->words && set->nbits != k->users->nbits) fits = false;
    if (!fits) {
        for (USE_WALK users = users_of(x); users.next(&w);) {
            if (w <= 0 || (a > 0 && w == a)) continue;
            if (spared(Fsa_Expr_TN(w), x, assignment)) continue;
            fsa_kill(w);
        }
        return;
    }
    std::vector<int32_t> keep;
    if (a > 0 && a < k->users->nbits && BV_Bit(k->users, a)) keep.push_back(a);
    for (int32_t c : k->cands)
        if (c != a && spared(Fsa_Expr_TN(c), x, assignment)) keep.push_back(c);
    apply_to(s.use, k->users, keep, true);
    apply_to(s.transp, k->users, keep, false);
    apply_to(s.av, k->users, keep, false);
    apply_to(s.killed_in_blk, k->users, keep, true);
}

namespace {
bool Kill_Targets_Together = true;
}  // namespace

void fsa_kill_targets_together(bool on) { Kill_Targets_Together = on; }

void fsa_kill_targets(const std::vector<TN *> &xs, const TN *assignment) {
    const Local_Scan &s = Fsa_Scan;
    int32_t a = fsa_expr_of(assignment);
    // The targets of one store are often the loads of one variable, whose closed lists share
    // most of the rest of the unit: the kills of all of them are the one union, walked once.
    // Each kill is the same set operations on one member whatever the target that reached it,
    // except for the candidates of R, which the sparing rule asks about with that target: when
    // the union holds one, each target is walked on its own.
    std::vector<int32_t> from, members;
    for (const TN *x : xs) {
        int32_t e = fsa_expr_of(x);
        if (e > 0) from.push_back(e);
    }
    bool spares = xs.size() < 2 || !Kill_Targets_Together;
    if (!spares) {
        Use_Lists_Union(from, &members);
        for (int32_t w : members)
            if (w > 0 && w != a && fsa_cand_of(Fsa_Expr_TN(w), s.rgn)) {
                spares = true;
                break;
            }
    }
    if (spares) {
        for (const TN *x : xs) {
            fsa_kill(fsa_expr_of(x));
            fsa_kill_users(x, assignment);
        }
        return;
    }
    for (const TN *x : xs) fsa_kill(fsa_expr_of(x));
    for (int32_t w : members)
        if (w > 0 && w != a) fsa_kill(w);
}

void fsa_kill_all_users(const TN *x, int32_t spare) {
    int32_t w;
    for (USE_WALK users = users_of(x); users.next(&w);)
        if (w > 0 && w != spare) fsa_kill(w);
}

void fsa_biv_assigned(const TN *v) {
    Local_Scan &s = Fsa_Scan;
    int32_t vn = Ffa_Num(v);
    if (!Ffa_In(Biv_TNs, vn)) return;
    LIST *derived = Ffa_List(&Iv_Derived, vn);
    if (!derived) return;
    bool biv_here = fsa_biv_of(vn, s.rgn);
    for (LIST_CELL *c = derived->first; c != &List_End; c = c->next) {
        int32_t cand = c->value;
        int32_t e = Fsa_Expr(cand);
        if (fsa_cand_of(cand, s.rgn) && Ffa_Cand_Iv(cand, s.rgn) == vn) {
            fsa_drop(s.not_changed, e);
            if (biv_here) fsa_drop(s.transp, e);
        } else if (biv_here && !fsa_cand_of(cand, s.rgn)) {
            fsa_drop(s.transp, e);
            int32_t u;
            for (USE_WALK users(e); users.next(&u);)
                if (!fsa_cand_of(Fsa_Expr_TN(u), s.rgn)) fsa_drop(s.transp, u);
        }
    }
}

void fsa_copy_linked_kill(const TN *v) {
    Local_Scan &s = Fsa_Scan;
    if (No_Copy_Cands) return;
    LIST *derived = Ffa_List(&Iv_Derived, Ffa_Num(v));
    if (!derived) return;
    auto consider = [&](int32_t tn) {
        LIST *bases = Ffa_List(&Cand_Copy_Bases, tn);
        if (!bases || bases->first == &List_End || fsa_cand_of(tn, s.rgn)) return;
        for (LIST_CELL *b = bases->first; b != &List_End; b = b->next)
            if (cand_of_enclosing(b->value)) {
                int32_t e = Fsa_Expr(tn);
                fsa_put(s.use, e);
                fsa_drop(s.transp, e);
                return;
            }
    };
    for (LIST_CELL *c = derived->first; c != &List_End; c = c->next) {
        consider(c->value);
        int32_t u;
        for (USE_WALK users(Fsa_Expr(c->value)); users.next(&u);) consider(Fsa_Expr_TN(u));
    }
}

void fsa_follow_foreign(int32_t slot) {
    Local_Scan &s = Fsa_Scan;
    if (No_Copy_Cands || !s.foreign || !s.use) return;
    std::vector<int32_t> work;
    for (int32_t e = BV_Find_Next(s.use, 0); e >= 0; e = BV_Find_Next(s.use, e + 1)) {
        int32_t x = Fsa_Expr_TN(e);
        if (fsa_foreign(x)) work.push_back(x);
    }
    if (work.empty()) return;
    std::vector<bool> visited(size_t(s.tn_bits > 0 ? s.tn_bits : 1), false);
    BV *wanted = BV_Create_Sparse(s.tn_bits, 0);
    wanted_after(slot, wanted);
    while (!work.empty()) {
        int32_t x = work.back();
        work.pop_back();
        LIST *targets = Ffa_List(&Copy_Targets, x);
        for (LIST_CELL *y = targets ? targets->first : &List_End; y != &List_End; y = y->next) {
            if (y->value < 0 || y->value >= int32_t(visited.size()) || visited[size_t(y->value)]) continue;
            visited[size_t(y->value)] = true;
            LIST *zs = Ffa_List(&Copy_Base_Cands, y->value);
            for (LIST_CELL *z = zs ? zs->first : &List_End; z != &List_End; z = z->next) {
                int32_t zt = z->value, ze = Fsa_Expr(zt);
                if (!fsa_foreign(zt) || ze <= 0 || fsa_has(s.use, ze) || !Ffa_In(wanted, zt)) continue;
                fsa_kill(ze);
                fsa_drop(s.ant, ze);
                int32_t u;
                for (USE_WALK users(ze); users.next(&u);)
                    if (!Ffa_In(Arith_TNs, Fsa_Expr_TN(u))) fsa_kill(u);
                work.push_back(zt);
            }
        }
    }
    BV_Destroy(wanted);
}
