// The closure of the use lists and of the modified sets, and the invariant sets.
#include <cstdio>
#include <vector>

#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_use_lists.h"
#include "optimizer/opt_controls.h"

namespace ffa_close_impl {

// The members of a vector in ascending order (the vector's own cursor is left alone).
template <typename F> void each(BV *v, F f) {
    for (int32_t i = BV_Find_Next(v, 0); i >= 0; i = BV_Find_Next(v, i + 1)) f(i);
}

bool in(const BV *s, int32_t t) { return t >= 0 && t < s->nbits && BV_Bit(s, t); }

}  // namespace ffa_close_impl

using namespace ffa_close_impl;

void Close_Use_Lists() {
    if (!Use_Lists.lists || !Volatile_TNs) return;
    int32_t n = int32_t(Use_Lists.count);
    int32_t last = Opt_Last_TN < n - 1 ? Opt_Last_TN : n - 1;
    // The lists are closed in TN order, each by walking it while it grows and adding every
    // member of the lists of the TNs it meets: closed lists for the TNs below, the lists as they
    // were for the others. The add-unique steps are counted as such, but a step that cannot add
    // anything is not made: the members of the list being closed are stamped with its TN (a
    // test, not a walk of the list), and once a closed list - every TN its TN reaches - was
    // added, every TN it holds reaches nothing that is not in the list already. A unit whose
    // values form cycles would otherwise cost a cube of its TNs. Each closed list goes into the
    // store as it is made, the lists of the TNs that are not closed as they are.
    std::vector<int32_t> member(size_t(n > 0 ? n : 1), -1), covered(size_t(n > 0 ? n : 1), -1);
    std::vector<int32_t> list;
    int64_t adds = 0;
    Use_Closure_Begin(n);
    for (int32_t t = 0; t < n; t++) {
        list.clear();
        for (LIST_CELL *c = Use_Lists.lists[t].first; c != &List_End; c = c->next) list.push_back(c->value);
        if (t >= 2 && t <= last) {
            for (int32_t v : list)
                if (v >= 0 && v < n) member[size_t(v)] = t;
            for (size_t i = 0; i < list.size(); i++) {
                int32_t u = list[i];
                if (u < 0 || u >= n) continue;
                adds += u == t ? int64_t(list.size()) : Use_Closure_Count(u);
                if (covered[size_t(u)] == t || u == t) continue;
                bool all_reached = u >= 2 && u < t;
                int32_t w;
                for (USE_WALK from = all_reached ? USE_WALK::Closed(u) : USE_WALK(u); from.next(&w);) {
                    if (w < 0 || w >= n) continue;
                    if (all_reached) covered[size_t(w)] = t;
                    if (member[size_t(w)] == t) continue;
                    member[size_t(w)] = t;
                    list.push_back(w);
                }
            }
        }
        Use_Closure_Put(t, list);
    }
    Use_Closure_Finish();
    if (Opt_Trace) {
        // The count is printed as the trace's %d word: beyond it, the largest.
        int32_t shown = adds > INT32_MAX ? INT32_MAX : int32_t(adds);
        printf("OPT: Initial closure of Use Lists done, 'add item' count is %d\n", int(shown));
        printf("OPT: Final closure of Use Lists done, 'add item' count is %d\n", int(shown));
        fflush(stdout);
    }
    BV *copy = BV_Create(Volatile_TNs->nbits, 0);
    BV_Assign(copy, Volatile_TNs);
    each(copy, [&](int32_t t) {
        if (uint32_t(t) >= Use_Lists.count) return;
        int32_t u;
        for (USE_WALK w(t); w.next(&u);)
            if (u >= 0 && u < Volatile_TNs->nbits) BV_Set_Bit(Volatile_TNs, u);
    });
    BV_Destroy(copy);
}

void ffa_close_rgn_mod() {
    if (!Rgn_Mod.base || !Rgn_Inv.base) return;
    int32_t bits = Opt_Ref_TNs->nbits;
    BV *copy = BV_Create(bits, 0), *vol = BV_Create(bits, 0);
    for (uint32_t R = 0; R < Rgn_Mod.count; R++) {
        BV *mod = BV_Array_At(&Rgn_Mod, R), *ref = BV_Array_At(&Rgn_Ref, R);
        BV_Assign(copy, mod);
        each(copy, [&](int32_t t) {
            if (uint32_t(t) >= Use_Lists.count) return;
            int32_t u;
            for (USE_WALK w(t); w.next(&u);) {
                if (!in(ref, u) || in(mod, u) || u >= Current_TN) continue;
                const TN *tn = TN_Table[u];
                if (!tn) continue;
                bool enters = (tn->TN_flags & TN_LOAD) && (tn->TN_flags & TN_RADICAL);
                if (!enters && tn->TN_def) {
                    const INS *d = tn->TN_def;
                    for (int32_t k = 0; k < d->INS_nopnds && !enters; k++) {
                        const TN *o = d->INS_opnd[k];
                        enters = o && !TN_Is_Literal(o) && in(mod, o->TN_number);
                    }
                } else if (!enters) {
                    // A TN that names no defining instruction (code past the conversion of the
                    // register copies assigns a variable where it likes): computed here from a
                    // TN that changes, it changes too.
                    const BV *defs = Rgn_Defs.base && R < Rgn_Defs.count ? BV_Array_At(&Rgn_Defs, R) : nullptr;
                    enters = defs && in(defs, u);
                }
                if (enters) BV_Set_Bit(mod, u);
            }
        });
        BV_And(vol, ref, Volatile_TNs);
        BV_Or(vol, vol, mod);
        BV_Not(BV_Array_At(&Rgn_Inv, R), vol);
    }
    BV_Assign(Unit_Inv, BV_Array_At(&Rgn_Inv, 0));
    BV_Destroy(copy);
    BV_Destroy(vol);
}
