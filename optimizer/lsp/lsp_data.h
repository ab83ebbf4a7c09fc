// Limited software pipelining: selected loads of innermost loops moved one iteration ahead (the
// load leaves its place in the body; a copy goes to the block before the loop for the first
// iteration and to the end of the latches for the next). Limited_Software_Pipelining
// (optimizer/opt_phases.h) is the step the driver runs after the second backward motion of
// region invariants; it makes the sets below, runs the steps in order and releases them.
#pragma once
#include <cstdint>
#include <vector>

#include "core/support/bitvec.h"
#include "optimizer/region/opt_graph.h"

struct INSCH;

// One TN set per block of the final numbering (Root_RGN->allbbcnt vectors, Current_TN bits):
// use(b) the TNs b reads before it defines them, def(b) those it defines, and the in and out
// sets of the backward liveness.
extern BV_ARRAY Lsp_In, Lsp_Out, Lsp_Use, Lsp_Def;
// By region: the TNs whose loads move (filled by LSP_Select for innermost proper regions).
extern BV_ARRAY Lsp_Cands;
// By region: the region's blocks that end a pipelining segment (BB_flag 0x4000 or 0x40), in
// block order.
extern std::vector<std::vector<int32_t>> Lsp_Seg_Ends;
// By block: the last instruction cell up to which candidates may move, recorded before any move.
extern std::vector<INSCH *> Lsp_Last_Cell;

// The use and def sets of every ordinary block.
void Lsp_Fill_Local_Sets();
// The liveness of every region's blocks, from its last block to its first.
void Region_Live_Sets();
// The candidate sets of the innermost proper regions.
void LSP_Select();
// The moves.
void LSP_Apply(int32_t headers_only, int32_t interleaved);

// What LSP_Apply did with a candidate instruction, in the order it looked at them: moved to the
// block `to` (one record per block that received it), or left in place and why. Kept until the
// next run of the step (tests and the trace read it).
enum : int32_t {
    LSP_MOVED = 0,
    LSP_KEPT_STORE = 1,     // a store or call between the new place and the old may write it
    LSP_KEPT_LIVE = 2,      // its TN is live where the moved load would go
    LSP_KEPT_OPERAND = 3,   // an operand changes between the new place and the old
    LSP_KEPT_LATCHES = 4,   // the copies would not reach every way back to the header
    LSP_KEPT_UNSAFE = 5,    // its block or the new place is not run on every pass
    LSP_KEPT_CHAIN = 6,     // moved ahead, it would read through a load moved ahead, which
                            // reads past the last pass
};
struct LSP_MOVE {
    int32_t region;
    int32_t tn;
    int32_t from_bb;
    int32_t to_bb;    // the block that received it, or the place that was refused
    int32_t outcome;  // LSP_MOVED or the reason it stayed
};
extern std::vector<LSP_MOVE> Lsp_Moves;

// Test seam: called with every set of the step held, after LSP_Select (LSP_AT_SELECT: a test may
// read or change Lsp_Cands) and after LSP_Apply (LSP_AFTER_APPLY).
enum : int32_t { LSP_AT_SELECT = 1, LSP_AFTER_APPLY = 2 };
extern void (*Lsp_Observer)(int32_t point);

// Back to the start of a run (tests): every set released.
void Lsp_Reset();
