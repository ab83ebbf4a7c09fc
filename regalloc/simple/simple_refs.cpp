// The nearest references above the current point, for the simple binder's register choice: the
// victim choice asks each owner's nearest reference above, the careful choice and eviction ask a
// value's definition above. Scanning up from the current instruction at every choice costs the
// distance to those references again and again, the whole block for a value set at its top; so
// each asked TN keeps what a scan found until the walk passes it. The walk tells when it reaches
// an instruction (a kept reference it reaches is asked for anew, by a scan that starts where the
// walk is), when spill code is linked in above the current point (nearer than the kept one, it
// takes its place) and when a pair half above is unlinked. A TN's scans thus cover disjoint
// stretches of the block. Cycle numbers never decrease down the block (spill code takes the
// number of its anchor), so block order is settled by the numbers, and among equal numbers by a
// short walk over the run that shares one.
#include <vector>

#include "codegen/cgins.h"
#include "core/diag/diag.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/simple/simple_internal.h"

namespace {

// What is kept for one asked TN; a pointer is used only while its flag is set.
struct NEAR_REFS {
    CGINS *ref;  // nearest instruction above the current point naming the TN, null none
    CGINS *def;  // nearest one writing it, null none
    int32_t tn_number;
    bool ref_known, def_known;
};

// The definition above an instruction other than the current one (the first half of the pair
// being bound), kept for one TN while no definition of it is linked in or out.
struct DEF_ABOVE {
    const TN *tn;
    CGINS *from;
    CGINS *def;
};

struct NEAR_STATE {
    std::vector<int32_t> slot;  // by TN_number: 1 + index into kept, 0 none
    std::vector<NEAR_REFS> kept;
    DEF_ABOVE above;
};
NEAR_STATE Near;

int block_number() { return Simple_Block.bb ? int(Simple_Block.bb->BB_num) : 0; }

// Literals and unnumbered TNs are never owners nor bound values: they are never kept.
bool keepable(const TN *tn) { return tn && !TN_Is_Literal(tn) && tn->TN_number > 1; }

NEAR_REFS *find(const TN *tn) {
    if (!keepable(tn) || size_t(tn->TN_number) >= Near.slot.size()) return nullptr;
    int32_t s = Near.slot[size_t(tn->TN_number)];
    return s ? &Near.kept[size_t(s - 1)] : nullptr;
}

NEAR_REFS &kept_for(const TN *tn) {
    if (NEAR_REFS *k = find(tn)) return *k;
    size_t n = size_t(tn->TN_number);
    if (n >= Near.slot.size()) Near.slot.resize(n + n / 2 + 16, 0);
    Near.kept.push_back({nullptr, nullptr, int32_t(n), false, false});
    Near.slot[n] = int32_t(Near.kept.size());
    return Near.kept.back();
}

// Calls f with the kept record of every distinct TN that cg names, and whether cg writes it.
template <typename F>
void for_kept_named(const CGINS *cg, F f) {
    const INS *ins = cg->CGINS_ins;
    if (Near.above.tn && Near.above.tn == ins->INS_TN) Near.above.tn = nullptr;
    if (NEAR_REFS *k = find(ins->INS_TN)) f(*k, true);
    for (int32_t j = 0; j < ins->INS_nopnds; j++) {
        const TN *t = ins->INS_opnd[j];
        if (t == ins->INS_TN) continue;
        bool seen = false;
        for (int32_t i = 0; i < j && !seen; i++) seen = ins->INS_opnd[i] == t;
        if (seen) continue;
        if (NEAR_REFS *k = find(t)) f(*k, false);
    }
}

// 1 when a lies below b in the block (a != b).
bool below(const CGINS *a, const CGINS *b) {
    if (Simple_Cycle(a) != Simple_Cycle(b)) return Simple_Cycle(a) > Simple_Cycle(b);
    for (const CGINS *c = a->CGINS_prev; c && Simple_Cycle(c) == Simple_Cycle(a); c = c->CGINS_prev)
        if (c == b) return true;
    return false;
}

bool above_current(const CGINS *x) {
    const CGINS *cur = Simple_Block.current;
    return cur && x != cur && below(cur, x);
}

CGINS *scan_ref(const CGINS *from, const TN *tn) {
    for (CGINS *c = from ? from->CGINS_prev : nullptr; c; c = c->CGINS_prev)
        if (Simple_Refers_To(c, tn)) return c;
    return nullptr;
}

CGINS *scan_def(const CGINS *from, const TN *tn) {
    for (CGINS *c = from ? from->CGINS_prev : nullptr; c; c = c->CGINS_prev)
        if (c->CGINS_ins->INS_TN == tn) return c;
    return nullptr;
}

// A pair's definition is its first half.
CGINS *pair_start(CGINS *def) {
    if (def && (def->CGINS_flags & CGF_PAIR_SECOND))
        if (CGINS *first = Simple_Pair_Mate(def)) return first;
    return def;
}

}  // namespace

void Simple_Refs_Reset() {
    for (const NEAR_REFS &k : Near.kept) Near.slot[size_t(k.tn_number)] = 0;
    // A long block's records are given back; the table by TN number stays for the unit.
    if (Near.kept.capacity() > 4096)
        std::vector<NEAR_REFS>().swap(Near.kept);
    else
        Near.kept.clear();
    Near.above = {};
}

void Simple_Refs_Pass(CGINS *cg) {
    for_kept_named(cg, [cg](NEAR_REFS &k, bool def) {
        // cg is the instruction right above the point the walk leaves: the nearest reference.
        if (k.ref_known && k.ref != cg)
            VX_INTERNAL_ERROR("kept reference of TN%d out of step in BB:%d", int(k.tn_number), block_number());
        k.ref_known = false;
        if (def) k.def_known = false;
    });
}

void Simple_Refs_Inserted(CGINS *cg) {
    if (!above_current(cg)) return;
    for_kept_named(cg, [cg](NEAR_REFS &k, bool def) {
        if (k.ref_known && (!k.ref || below(cg, k.ref))) k.ref = cg;
        if (def && k.def_known && (!k.def || below(cg, k.def))) k.def = cg;
    });
}

void Simple_Refs_Removed(CGINS *cg) {
    for_kept_named(cg, [cg](NEAR_REFS &k, bool) {
        if (k.ref == cg) k.ref_known = false;
        if (k.def == cg) k.def_known = false;
    });
    if (Near.above.from == cg) Near.above = {};
}

int32_t Simple_Prev_Ref_Cycle(const TN *tn) {
    const CGINS *cur = Simple_Block.current;
    if (!cur || !keepable(tn)) return Simple_Cycle(scan_ref(cur, tn));
    NEAR_REFS &k = kept_for(tn);
    if (!k.ref_known) {
        k.ref = scan_ref(cur, tn);
        k.ref_known = true;
    }
    return Simple_Cycle(k.ref);
}

CGINS *Simple_Prev_Def_Near(CGINS *from, const TN *tn) {
    CGINS *found;
    if (!from || !keepable(tn) || !Simple_Block.current) {
        found = scan_def(from, tn);
    } else if (from == Simple_Block.current) {
        NEAR_REFS &k = kept_for(tn);
        if (!k.def_known) {
            k.def = scan_def(from, tn);
            k.def_known = true;
        }
        found = k.def;
    } else {
        // From above the current point (the first half of the pair being bound): kept while
        // no definition of tn is linked in or out.
        DEF_ABOVE &a = Near.above;
        if (a.tn != tn || a.from != from) a = {tn, from, scan_def(from, tn)};
        found = a.def;
    }
    found = pair_start(found);
#ifndef NDEBUG
    if (found != Simple_Prev_Def(from, tn))
        VX_INTERNAL_ERROR("kept definition of TN%d differs from the scan in BB:%d", int(tn->TN_number), block_number());
#endif
    return found;
}
