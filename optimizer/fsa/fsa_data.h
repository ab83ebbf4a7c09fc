// The flow-sensitive analysis of one optimization domain (the whole flow graph, or one outermost
// cyclic region wrapped in a dummy acyclic region) and what it hands to the main global
// optimizations: the local motion sets of every block, availability, placement possibility and
// the liveness of expression temporaries, each one vector per block of the domain.
//
// Conventions:
// - An expression is named by the TN that holds its value. Vectors are indexed by expression
//   number: the TN number in whole-graph mode; in per-region mode the region's TNs numbered
//   1 .. n (Opt_TN_Expr / Opt_Expr_TN). Bit 0 names nothing. Every vector of a run has
//   Fsa_Top->tncnt + 1 bits (grown only by mgo_grow_for_new_tn).
// - The vectors of a family are kept by slot: the blocks of the domain in their order (whole
//   graph: slot = block number; per region: the dummy region's blocks, then the wrapped region
//   and its nested regions by number). Fsa_At maps a block number to its vector.
// - The block families are the optimizer's stage sets 6 to 10 (optimizer/region/opt_graph.h);
//   the pointers below are bound to them by Fsa_Bind_Families and cleared when they are
//   released, so a family that is gone reads as null.
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"
#include "optimizer/ffa/ffa_use_lists.h"
#include "core/support/lists.h"
#include "optimizer/region/opt_graph.h"

// --- Block families ---------------------------------------------------------------------------
// Stage 6 (local sets): Ant_Loc, Av_Loc, Use_Loc, Sr_Transp, Sr_Kill start empty; Transp and
// Not_Changed (the per-block scratch family of the scan) start all ones. Their writers take a
// block's vector with Fsa_Own and give it back with Fsa_Settle.
extern BV **Ant_Loc, **Av_Loc, **Use_Loc, **Sr_Transp, **Sr_Kill, **Transp, **Not_Changed;
// Stage 7 availability and stage 8 placement (all ones), stage 9 temporary needed (empty).
extern BV **Av_In, **Av_Out, **Xpp_In, **Xpp_Out, **Ypp_In, **Ypp_Out;
// The five single scratch vectors of stage 6 (meets).
extern BV *Fsa_Meet[5];
// Scratch vector i (0 .. 3) for a meet: Fsa_Meet[i], whose operations cost the words its
// operands store; or, for operands that are dense, a dense vector of the same length, on which
// each operation is a plain pass over the words and which no clearing or filling gives back to
// the allocator. Either holds the same words after the same operations.
BV *Fsa_Scratch(int32_t i, bool dense);

// Points the families of a stage (6 .. 10) at the stage sets just allocated; 10 binds the
// decision vectors of optimizer/mgo/mgo_data.h.
void Fsa_Bind_Families(int32_t stage);
// Releases one family (its pointer becomes null) or, by the lifetime groups of the analysis, a
// group: 6 the scratch family, 8 Use_Loc (read by the narrowing of Transp only), 9 Use_Loc and
// Av_Loc (and Ypp_In without induction-variable replacement), 10 Transp, Ant_Loc, Sr_Transp,
// Sr_Kill (and Ypp_Out without replacement), 11 everything still held.
void Fsa_Release(int32_t group);

// --- The domain ---------------------------------------------------------------------------------
extern RGN *Fsa_Top;           // the domain's top region (Root_RGN, or the dummy region)
extern RGN *Fsa_Last;          // the last region record of the domain in the chain
extern int32_t Fsa_Per_Region; // 1 while a per-region domain is set up
extern int32_t *Fsa_BB_Slot;   // by block number (Fsa_BB_Slot_Size entries): slot, or -1
extern int32_t Fsa_BB_Slot_Size;
extern int32_t *Fsa_Slot_BB;   // by slot: block number
extern int32_t Fsa_Slot_Count; // Fsa_Top->allbbcnt
// The dummy region's blocks in order: the first predecessor of the wrapped region's PH, the PH,
// then the wrapped region's PE blocks (Rgn_Exits).
extern int32_t *Fsa_Dar_BBs;
extern int32_t Fsa_Dar_Count;

// Whole-graph domain: Root_RGN to the last region, slot = block number.
void Fsa_Set_Whole_Domain();
// Per-region domain of outermost cyclic region `ocr` whose nested regions end at `last_rgn`:
// makes the dummy region record (flags DAR | proper, rgnnum 0, chained in front of the region
// for the run), the slot maps, and returns the dummy region.
RGN *Fsa_Set_Region_Domain(int32_t ocr, int32_t last_rgn);
// Undoes either: the chain as it was, the dummy record and slot maps freed, the flow graph's
// use lists back when a per-region domain replaced them.
void Fsa_End_Domain();

// Whether a vector's words are read word by word at no search: dense, or stored over a base (see
// core/support/bitvec.h), whose unstored words are its base's. The operations of fsa_words.h
// take such operands at the cost of a dense one.
inline bool Fsa_Words_Dense(const BV *v) { return !BV_Is_Sparse(v) || BV_Base_Words(v); }

// The vector of a block in a family; null when the family is not held or the block is outside.
inline BV *Fsa_At(BV **family, int32_t bb) {
    if (!family || bb < 0 || bb >= Fsa_BB_Slot_Size) return nullptr;
    int32_t s = Fsa_BB_Slot[bb];
    return s >= 0 && s < Fsa_Slot_Count ? family[s] : nullptr;
}
// The vector of a block in a family for a caller about to change it. A local set (stage 6)
// that holds only its family's background is the family's shared record until then: it reads
// like any other, but only the vector this gives may be changed. Null as Fsa_At.
inline BV *Fsa_Own(BV **family, int32_t bb) {
    return Fsa_At(family, bb) ? Opt_Own_Vector(family, Fsa_BB_Slot[bb]) : nullptr;
}
// Once the block's vector is done: back to the shared record when it holds the background only.
inline void Fsa_Settle(BV **family, int32_t bb) {
    if (Fsa_At(family, bb)) Opt_Settle_Vector(family, Fsa_BB_Slot[bb]);
}
// The blocks of region q in ascending order (the dummy region's list, or hdrbbnum .. lastbbnum).
int32_t Fsa_Rgn_Size(const RGN *q);
int32_t Fsa_Rgn_BB(const RGN *q, int32_t i);
// The region a block of the domain belongs to (BB_Rgn; 0 for the dummy region's blocks).
int32_t Fsa_BB_Region(int32_t bb);

// --- Expression numbers -------------------------------------------------------------------------
// The driver's two stage-5 maps (Max_TNcnt entries, Opt_Map_Size): identity in whole-graph mode.
extern int32_t *Opt_TN_Expr;
extern int32_t *Opt_Expr_TN;
extern int32_t Opt_Map_Size;
inline int32_t Fsa_Expr(int32_t tn) { return tn > 0 && tn < Opt_Map_Size && Opt_TN_Expr ? Opt_TN_Expr[tn] : 0; }
inline int32_t Fsa_Expr_TN(int32_t e) { return e > 0 && e < Opt_Map_Size && Opt_Expr_TN ? Opt_Expr_TN[e] : 0; }
extern int32_t Fsa_Expr_Count;  // per region: n; whole graph: the top region's tncnt

// Per-region mode: numbers the TNs of Rgn_Ref[region] 1 .. n, fills both maps, and installs the
// region's use lists (by expression, of expressions) in place of Use_Lists; the flow graph's
// lists are kept in Fsa_Saved_Use_Lists until Fsa_End_Domain puts them back.
void fsa_number_region_exprs(int32_t region);

// --- Local sets ---------------------------------------------------------------------------------
// Scans the blocks of the domain from block `first` to block `last` (slot order) and fills the
// stage-6 families. The per-block scan state is its own.
void get_intra_blk_data(RGN *top, int32_t first, int32_t last);
// L[R] of the step-value bookkeeping: by region number, signed TN numbers (t, or -t). Made by
// the scan, read by the application of the decisions, freed with the domain's stage 11.
extern ARY Step_Value_Lists;

// --- The analysis -------------------------------------------------------------------------------
void Compute_Motion_Vectors(RGN *top, RGN *last);
void fsa_avail_up(RGN *last, RGN *top);
void fsa_avail_down(RGN *q, int32_t is_top);
void fsa_xpp_up(RGN *top, RGN *last);
void fsa_xpp_down(RGN *q, int32_t is_top);
void fsa_ypp_up(RGN *last, RGN *top);
void fsa_ypp_down(RGN *q, int32_t is_top);
// In place of the "down" sweep of a domain that its "up" sweep settled (Fsa_Settled_By_One_Sweep
// in fsa_walk.h): what that sweep's comparisons leave in the vectors.
void fsa_avail_settle(RGN *top);
// Av_In is read by the narrowing of Transp and then only by the decisions: between the two the
// solved blocks' dense vectors give back their words (the placement and the temporaries'
// families are made meanwhile), and are made again from Av_Out as the solved system has them.
// A domain whose "down" sweep stopped at its limit keeps them.
void fsa_avail_drop_in(RGN *top);
void fsa_avail_remake_in(RGN *top);
void fsa_ypp_settle(RGN *top);

// --- Test seams ---------------------------------------------------------------------------------
enum : int32_t {
    FSA_AT_LOCAL_SETS = 1,  // get_intra_blk_data done, Not_Changed still held
    FSA_AT_VECTORS = 2,     // every vector of the analysis made, nothing of it released
    MGO_AT_DECISIONS = 3,   // the decision vectors made, the cost answer in Mgo_Refused
    MGO_AFTER_APPLY = 4,    // apply_opt done, its records for hoisting and replacement still held
    OPT_AFTER_LOOP_OPTS = 5,  // the main global optimizations and the pipelining done, the graph still held
};
extern void (*Fsa_Observer)(int32_t point);

// Back to the start of a run (tests).
void Fsa_Reset();
