// The state that the value-numbering steps of one block share: the per-TN tables, the counter,
// the unit's forwarded set and the block's switches.
#pragma once
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "core/support/bitvec.h"
#include "core/support/sparse_array.h"
#include "core/unit/tn.h"

struct BB;
struct INS;

// An alias vector that the block's stores and calls kill (see loc_opt_kill.cpp).
struct LOC_WHOLE {
    BV *v;
    int32_t count;         // its members
    int64_t stamp;         // its last kill as a whole; 0: none yet
    int32_t older, newer;  // the vectors killed as a whole before and after it, -1 for none
};

struct LOC_OPT_STATE {
    SA vn;          // value numbers by TN number; 0: none known in this block
    SA opsum;       // by store TN: the sum of its operands' numbers when last seen
    SA firstop;     // by store TN: its first operand's number when last seen
    BV stored;      // match TNs of the stores seen in this block
    BV stale;       // killed TNs not defined since: the register holds a value memory lost
    bool made;
    int32_t counter;
    BV *forwarded;  // TNs whose value came from a copy made here (tracking only)
    bool own_forwarded;
    // The block.
    BB *bb;
    bool tracking, keep_prev;
    bool tr_decide, tr_kill, tr_delete;
    int32_t deleted;
    int32_t before_sum, before_first;  // the current store TN's record before this store
    // The unit.
    bool reg_on, alias_high;
    // Kills by whole vectors: the block's vectors and where each stands, the one killed last,
    // the stamp of the last kill; by TN the stamp when it was last defined and whether it is a
    // member of one of the block's vectors (the block's mark); the numbered members (a member
    // may have lost its number since) and whether a TN is listed there.
    std::vector<LOC_WHOLE> whole;
    std::unordered_map<const BV *, int32_t> whole_at;
    int32_t latest = -1;
    int64_t stamp;
    uint32_t mark = 1;
    std::vector<int64_t> defined_at;
    std::vector<uint32_t> marked;
    std::vector<int32_t> held;
    std::vector<uint8_t> in_held;
    std::vector<int32_t> hits;  // the last kill's members that had a number, ascending
    int32_t whole_kills;        // tests: 1 whole whenever it can, -1 never, 0 the cheaper way
};
extern LOC_OPT_STATE Loc;

// Grows the tables to cover TN number n.
void loc_cover(int32_t n);

inline int32_t loc_vn(const TN *t) {
    if (!t) return 0;
    int32_t n = t->TN_number;
    return n >= 0 && uint32_t(n) < Loc.vn.size ? int32_t(Loc.vn.values[n]) : 0;
}
inline void loc_set(SA *sa, const TN *t, int32_t v) {
    loc_cover(t->TN_number);
    SA_Set(sa, uint32_t(t->TN_number), v);
}
inline int32_t loc_get(const SA *sa, const TN *t) {
    int32_t n = t->TN_number;
    return n >= 0 && uint32_t(n) < sa->size ? int32_t(sa->values[n]) : 0;
}
void loc_note_numbered(int32_t i);
inline void loc_set_vn(const TN *t, int32_t v) {
    loc_set(&Loc.vn, t, v);
    if (v && !Loc.whole.empty()) loc_note_numbered(t->TN_number);
}
inline int32_t loc_known_vn(const TN *t) { return loc_vn(t); }
// The TN of number i loses its number; true when it had one. It stays stale until defined
// again: a later use numbers it anew, but that number does not make its reload redundant.
inline bool loc_kill(int32_t i) {
    if (i < 0) return false;
    loc_cover(i);
    bool had = Loc.vn.values[i] != 0;
    SA_Set(&Loc.vn, uint32_t(i), 0);
    BV_Set_Bit(&Loc.stale, i);
    return had;
}
inline int32_t loc_fresh(const TN *t) {
    int32_t v = ++Loc.counter;
    if (t) loc_set_vn(t, v);
    return v;
}
// Every member of v but skip (-1 for none) killed as loc_kill kills it; Loc.hits lists those that
// had a number. Both ways of doing it leave the same numbers and the same stale TNs.
void loc_kill_members(BV *v, int32_t skip);
// Whether t lost its value to a kill and was not defined since.
bool loc_stale(const TN *t);
// t holds its current value again: defined by the instruction just numbered.
void loc_unstale(const TN *t);
// The block's vectors forgotten (a new block); the tables sized for n TNs; all dropped.
void loc_whole_reset();
void loc_whole_cover(uint32_t n);
void loc_whole_free();
inline bool loc_in(const BV *bv, const TN *t) {
    return bv && t && t->TN_number >= 0 && t->TN_number < bv->nbits && BV_Bit(bv, t->TN_number);
}

// Queries of TNs and instructions that the steps share.
TN *loc_match(const TN *t);      // a memory TN's match TN, or none
bool loc_is_store(const TN *t);  // a store's result
bool loc_is_call_op(int32_t opcode);
bool loc_is_call(const INS *ins);
bool loc_is_load_op(int32_t opcode);  // the loads that forwarding reads
// The store opcode that writes what the load opcode reads, 0 for none.
int32_t loc_store_of_load(int32_t load_op);
// The operand's number, a fresh one when it has none (a memory TN with an alias vector keeps 0
// and counts as counter + 1).
int32_t loc_opnd_vn(TN *o);
// 1 when ins writes t: as its result, or as the variable of a register copy.
bool loc_defines(const INS *ins, const TN *t);
FILE *loc_out();
// The trace stream lines of the block's switches.
inline bool loc_trace_delete() { return Loc.tr_delete || Loc.tr_decide; }
