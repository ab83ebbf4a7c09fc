// Duplicate globals and moved definitions: a global that only copies another at a block's end,
// and a single definition that can move down to its one later use. Both shrink the globals
// before allocation and leave the recomputation of the sets to their caller.
#pragma once
#include <cstdint>

struct BB;
struct INS;
struct INSCH;
struct TN;

// The duplicate search for one global TN.
void Find_Duplicate_Global(int32_t tn_number);
// Adds to the walk set the blocks of g's live range connected to b; 0 when another block of it
// defines g.
int32_t Mark_Live_Preds(int32_t bb_num, int32_t g);
// The walk set := {b} and the range of g2 from b; the result of Mark_Live_Preds.
int32_t Walk_Range_From(int32_t bb_num, int32_t g2);
int32_t Duplicate_Range_Safe(TN *t, TN *t2, int32_t bb_num);
// The exposed uses of t2 in the walk set's blocks read t instead.
void Replace_Duplicate_Global(TN *t, TN *t2);
// After the copy d (t := s), s's later uses in the block read t.
void Forward_Copy_Source(INSCH *d, TN *s, TN *t, BB *bb);
// Single definitions moved down to their one later use; 1 when anything moved.
int32_t Sink_Global_Defs();
// 1 when the instruction may move: see the rules in the source.
int32_t Sinkable_INS(const INS *ins);
int32_t Sinkable_TN(const TN *tn);
// 1 when, after the cell (none: only the ending), the TN is used before it is defined again,
// the block's ending included.
int32_t TN_Used_Later_In_BB(INSCH *cell, const TN *tn, BB *bb);
// 1 when the block's ending reads the TN.
int32_t BB_Ending_Reads_TN(BB *bb, const TN *tn);
// Back to the start of a run (tests).
void Dup_Globals_Reset();
