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

// The asked TNs of a block are few against the unit's TN numbers, and a table by number would
// hold a word for every TN of the unit until it ends (the largest part of the binder's memory on
// a long unit): the kept records are found by number through a small open-addressed table of
// their own, twice their count at least, that goes with them when the block is done.
struct NEAR_SLOT {
    int32_t tn_number;  // 0: empty
    int32_t index;      // into kept
};

struct NEAR_STATE {
    std::vector<NEAR_SLOT> slot;  // a power of two entries, or none
    std::vector<NEAR_REFS> kept;
    DEF_ABOVE above;
};
NEAR_STATE Near;

size_t slot_start(int32_t tn_number) { return (uint32_t(tn_number) * 2654435761u) & (Near.slot.size() - 1); }

// The entry of a TN number: its own, or the empty one where it would go.
NEAR_SLOT &slot_for(int32_t tn_number) {
    size_t mask = Near.slot.size() - 1;
    for (size_t i = slot_start(tn_number);; i = (i + 1) & mask)
        if (Near.slot[i].tn_number == tn_number || Near.slot[i].tn_number == 0) return Near.slot[i];
}

// Room for one more kept record at most half full; the entries are made again from kept.
void grow_slots() {
    if ((Near.kept.size() + 1) * 2 <= Near.slot.size()) return;
    size_t size = Near.slot.empty() ? 64 : Near.slot.size() * 2;
    Near.slot.assign(size, NEAR_SLOT{0, 0});
    for (size_t k = 0; k < Near.kept.size(); k++)
        slot_for(Near.kept[k].tn_number) = NEAR_SLOT{Near.kept[k].tn_number, int32_t(k)};
}

int block_number() { return Simple_Block.bb ? int(Simple_Block.bb->BB_num) : 0; }

// Literals and unnumbered TNs are never owners nor bound values: they are never kept.
bool keepable(const TN *tn) { return tn && !TN_Is_Literal(tn) && tn->TN_number > 1; }

NEAR_REFS *find(const TN *tn) {
    if (!keepable(tn) || Near.kept.empty()) return nullptr;
    const NEAR_SLOT &s = slot_for(tn->TN_number);
    return s.tn_number ? &Near.kept[size_t(s.index)] : nullptr;
}

NEAR_REFS &kept_for(const TN *tn) {
    if (NEAR_REFS *k = find(tn)) return *k;
    grow_slots();
    int32_t n = tn->TN_number;
    slot_for(n) = NEAR_SLOT{n, int32_t(Near.kept.size())};
    Near.kept.push_back({nullptr, nullptr, n, false, false});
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
    // A long block's records and table are given back; a short one's are emptied in place, the
    // last made first: no entry made later can have probed past the one being cleared.
    if (Near.kept.capacity() > 4096) {
        std::vector<NEAR_REFS>().swap(Near.kept);
        std::vector<NEAR_SLOT>().swap(Near.slot);
    } else {
        for (size_t k = Near.kept.size(); k-- > 0;) slot_for(Near.kept[k].tn_number) = NEAR_SLOT{0, 0};
        Near.kept.clear();
    }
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
