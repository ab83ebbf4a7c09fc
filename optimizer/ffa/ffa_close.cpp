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

// Whether an operand of the instruction is in the changed set.
bool reads_changed(const INS *d, const BV *mod) {
    for (int32_t k = 0; k < d->INS_nopnds; k++) {
        const TN *o = d->INS_opnd[k];
        if (o && !TN_Is_Literal(o) && in(mod, o->TN_number)) return true;
    }
    return false;
}

}  // namespace ffa_close_impl

using namespace ffa_close_impl;

void Close_Use_Lists() {
    if (!Use_Lists.lists || !Volatile_TNs) return;
    int64_t adds = Use_Closure_Make(Opt_Last_TN, Opt_Trace);
    if (Opt_Trace) {
        // The count is printed as the trace's %d word: beyond it, the largest.
        int32_t shown = adds > INT32_MAX ? INT32_MAX : int32_t(adds);
        printf("OPT: Initial closure of Use Lists done, 'add item' count is %d\n", int(shown));
        printf("OPT: Final closure of Use Lists done, 'add item' count is %d\n", int(shown));
        fflush(stdout);
    }
    Use_Closure_Reach(Volatile_TNs);
}

void ffa_close_rgn_mod() {
    if (!Rgn_Mod.base || !Rgn_Inv.base) return;
    int32_t bits = Opt_Ref_TNs->nbits;
    BV *copy = BV_Create(bits, 0), *vol = BV_Create(bits, 0);
    std::vector<int32_t> later;  // values met before an operand of theirs entered the set
    for (uint32_t R = 0; R < Rgn_Mod.count; R++) {
        BV *mod = BV_Array_At(&Rgn_Mod, R), *ref = BV_Array_At(&Rgn_Ref, R);
        BV_Assign(copy, mod);
        // A closed use list need not hold a value after the operands it is computed from: a
        // value met before its operand entered the set is asked again once the walk is over,
        // until no more enter. Left out, it would count as invariant while its operand changes,
        // and leave the loop ahead of the computation it reads.
        later.clear();
        BV_Clear_All(vol);  // until the invariant set is made: the values in later
        each(copy, [&](int32_t t) {
            if (uint32_t(t) >= Use_Lists.count) return;
            int32_t u;
            for (USE_WALK w(t); w.next(&u);) {
                if (!in(ref, u) || in(mod, u) || u >= Current_TN) continue;
                const TN *tn = TN_Table[u];
                if (!tn) continue;
                bool enters = (tn->TN_flags & TN_LOAD) && (tn->TN_flags & TN_RADICAL);
                if (!enters && tn->TN_def) {
                    enters = reads_changed(tn->TN_def, mod);
                    if (!enters && !in(vol, u)) {
                        if (u < vol->nbits) BV_Set_Bit(vol, u);
                        later.push_back(u);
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
        for (bool added = true; added;) {
            added = false;
            for (int32_t u : later) {
                if (in(mod, u) || !reads_changed(TN_Table[u]->TN_def, mod)) continue;
                BV_Set_Bit(mod, u);
                added = true;
            }
        }
        BV_And(vol, ref, Volatile_TNs);
        BV_Or(vol, vol, mod);
        BV_Not(BV_Array_At(&Rgn_Inv, R), vol);
    }
    BV_Assign(Unit_Inv, BV_Array_At(&Rgn_Inv, 0));
    BV_Destroy(copy);
    BV_Destroy(vol);
}
