// What the sweeps of the flow-sensitive analysis share: the roles of blocks, their lists, the
// vectors of a block read so that a block outside the domain reads as an empty vector, the walk
// over the domain's regions, and the count of changes made to proxy blocks (PH and PE) after a
// nested region was re-solved.
#pragma once
#include <cstdint>

#include "core/unit/bb.h"
#include "optimizer/fsa/fsa_data.h"

inline uint32_t Fsa_Flags(int32_t b) {
    if (!Opt_BB_Table || b < 0 || b >= Cur_BBcnt || b >= Opt_BB_Table_Size) return 0;
    BB *bb = Opt_BB_Table[b];
    return bb ? bb->BB_flag : 0;
}
inline bool Fsa_Is_PH(int32_t b) { return (Fsa_Flags(b) & BBF_PH) != 0; }
inline bool Fsa_Is_PE(int32_t b) { return (Fsa_Flags(b) & BBF_PE) != 0; }
inline bool Fsa_Is_Proxy(int32_t b) { return (Fsa_Flags(b) & (BBF_PH | BBF_PE)) != 0; }
inline bool Fsa_Entry_Bound(int32_t b) { return (Fsa_Flags(b) & BBF_ENTRY_BOUND) != 0; }
inline bool Fsa_Exit_Bound(int32_t b) { return (Fsa_Flags(b) & BBF_EXIT_BOUND) != 0; }

// Pred_BBs / Succ_BBs of a block; an empty list for a number past the tables.
const LIST *Fsa_Preds(int32_t b);
const LIST *Fsa_Succs(int32_t b);

// The vector of block b in a family, or the empty vector when b has none in the domain.
BV *Fsa_Read(BV **family, int32_t b);
// Stores `value` into the vector of b when they differ; 1 when it changed.
int32_t Fsa_Store(BV **family, int32_t b, const BV *value);
// The stores of the availability, placement and temporary families (Av_, Xpp_, Ypp_ In and Out)
// of a wide unit: a value that would make a block's vector dense is stored as its difference
// from a base of the family (fsa_bases.cpp). False when `v` is not stored so (another family, a
// narrow or sparse value, a vector that stays sparse): the caller stores it as it would.
bool Fsa_Store_Over_Base(BV **family, BV *v, const BV *value);
// Fsa_Store of a dense value of v's length into v, a vector stored over a base: compared and,
// when close to the base, stored in one pass; 1 when it changed.
int32_t Fsa_Store_Based(BV **family, BV *v, const BV *value);
// Gives up the bases a family holds for its next stores (null: every family's); the vectors
// stored over them keep them until they go.
void Fsa_Drop_Bases(BV **family);
// Whether b's vector in a family is held dense or over a base: the meets that make or read it
// then take dense scratch vectors (Fsa_Scratch).
inline bool Fsa_Dense(BV **family, int32_t b) {
    BV *v = Fsa_At(family, b);
    return v && Fsa_Words_Dense(v);
}
// Whether the vector of the first block of a list is held dense in a family: a block's first
// solving, before its own vector was stored, follows its neighbour's.
inline bool Fsa_First_Dense(BV **family, const LIST *list) {
    return list->first != &List_End && Fsa_Dense(family, list->first->value);
}
// Whether the vector of any block of a list is held dense in a family.
inline bool Fsa_Any_Dense(BV **family, const LIST *list) {
    for (LIST_CELL *c = list->first; c != &List_End; c = c->next)
        if (Fsa_Dense(family, c->value)) return true;
    return false;
}

// The region a PH stands for (null when b is none), a PE's source block (-1 when unknown).
RGN *Fsa_PH_Region(int32_t b);
int32_t Fsa_PE_Source(int32_t b);
// The PE blocks that stand for the exits of nested region q.
const LIST *Fsa_Rgn_PEs(const RGN *q);

// The regions of an "up" sweep, from `last` back to `top`: calls visit(q) for each.
template <typename F> void Fsa_Walk_Up(RGN *last, RGN *top, F visit) {
    int32_t guard = Rgn_Count + 2;
    for (RGN *q = last; q && guard-- > 0; q = q->prevrgn) {
        visit(q);
        if (q == top) break;
    }
}

// Changes made by the PH and PE assignments that close the re-solving of a nested region. The
// enclosing sweep counts them as its own changes: a block of the enclosing region that reads a
// PE or the PH may have been visited before they changed, and must see the new values.
extern int32_t Fsa_Proxy_Changes;

// Whether the domain is the one region `top` (last == top), proper, with no PH or PE block among
// the blocks the sweeps solve (positions `from` on).
bool Fsa_One_Plain_Region(RGN *top, RGN *last, int32_t from);
// Whether the "up" sweep of a one-way problem already solved the domain, so that the "down"
// sweep would change no vector: the domain is the one region `top` (last == top), proper, with
// no PH or PE block, and each block the sweeps solve (positions `from` on) comes after every
// block it reads that they solve too: its predecessors for a forward problem, its successors
// for a backward one. Each block is then solved from final values.
bool Fsa_Settled_By_One_Sweep(RGN *top, RGN *last, int32_t from, bool forward);
// What a "down" sweep that changes nothing leaves in b's vector of a family: the comparison of
// its store clears the unused bits of the last word.
void Fsa_Compared(BV **family, int32_t b);

// An upper bound on the sweeps of one fixed-point loop: the problems are monotone, so this is
// never reached by a sound graph; it keeps a malformed one from looping without end.
int32_t Fsa_Sweep_Limit(const RGN *q);
