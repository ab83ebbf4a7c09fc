// What the steps of the application share: the blocks of a region in their order, the decision
// vector of a block, the TN of an expression and back, and the removal of a chain cell that the
// header lists may still name. Internal to optimizer/apply/.
#pragma once
#include <cstdint>
#include <vector>

#include "core/support/bitvec.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/region/opt_graph.h"

inline BB *Apply_BB(int32_t n) { return Opt_BB_Table && n >= 0 && n < Opt_BB_Table_Size ? Opt_BB_Table[n] : nullptr; }
// A block that holds instructions of its own: neither a stand-in for a nested region or an exit
// nor one of the two dummy blocks.
inline bool Apply_Ordinary(const BB *b) {
    return b && !(b->BB_flag & (BBF_PH | BBF_PE | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT));
}
inline bool Apply_Is_PH(const BB *b) { return b && (b->BB_flag & BBF_PH); }
// The region a PH block stands for, or -1.
inline int32_t Apply_PH_Region(int32_t bb) {
    int32_t q = PH_Region && bb >= 0 && bb < Cur_BBcnt ? PH_Region[bb] : -1;
    return q > 0 && q < Rgn_Count ? q : -1;
}
inline bool Apply_In(const BV *bv, int32_t i) { return bv && bv->words && i >= 0 && i < bv->nbits && BV_Bit(bv, i); }
inline void Apply_Set(BV *bv, int32_t i) {
    if (bv && bv->words && i >= 0 && i < bv->nbits) BV_Set_Bit(bv, i);
}
inline void Apply_Clear(BV *bv, int32_t i) {
    if (bv && bv->words && i >= 0 && i < bv->nbits) BV_Clear_Bit(bv, i);
}
inline bool Apply_Empty(BV *bv) { return !bv || !bv->words || BV_Find_Next(bv, 0) < 0; }
// The TN that holds expression e, or null.
inline TN *Apply_Expr_TN(int32_t e) {
    int32_t n = Fsa_Expr_TN(e);
    return n >= 2 && n < Current_TN && TN_Table ? TN_Table[n] : nullptr;
}
// The expression a TN holds (0 for a literal, no TN or a TN without a number).
inline int32_t Apply_Expr_Of(const TN *t) {
    return t && !TN_Is_Literal(t) && t->TN_number > 1 ? Fsa_Expr(t->TN_number) : 0;
}

// The blocks of region q in their order (each callback gets the block number and block; blocks
// that are missing are left out).
template <class F> void Apply_For_Blocks(const RGN *q, F f) {
    int32_t n = Fsa_Rgn_Size(q);
    for (int32_t i = 0; i < n; i++) {
        int32_t bb = Fsa_Rgn_BB(q, i);
        if (BB *b = Apply_BB(bb)) f(bb, b);
    }
}

// By TN number: the TNs this application leaves where they are. The decisions name an expression
// by the TN that holds it and take that TN to be written only by its defining instruction (the
// variables by register copies); a TN that some other instruction writes in place, and every TN
// computed from one, is neither inserted nor deleted, so its computations stay as the program had
// them. Made by apply_opt for the call.
extern BV *Apply_Held;
inline bool Apply_Is_Held(const TN *t) { return t && Apply_In(Apply_Held, t->TN_number); }

// Expression e leaves the vectors at positions [from, to) of a list of vectors by position.
struct APPLY_STRETCH {
    int32_t from, to, e;
};
// Clears every stretch's expression over its positions in `at` (null entries are passed over),
// leaving each vector as clearing the bits one at a time with Apply_Clear would, cursor and
// cached word included; the cost follows the words the stretches cover at each position, not
// their bits.
void Apply_Clear_Stretches(const std::vector<BV *> &at, const std::vector<APPLY_STRETCH> &stretches);

// Removes `cell` from block `bb`: it leaves the region's header list first, so that no list names
// a freed cell.
void Apply_Remove_Cell(BB *bb, INSCH *cell, int32_t region);

// The steps of apply_opt (apply_cancel.cpp, apply_insert.cpp, apply_delete.cpp,
// apply_records.cpp).
void apply_insertions(RGN *top, RGN *last);
void apply_deletions(RGN *top, RGN *last);
void apply_region_records(RGN *top, RGN *last);
