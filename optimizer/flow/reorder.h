// Block reordering of the current unit ("Reorder blocks"): the target of a jump is moved right
// behind the jumping block, so that the jump becomes a fall-through.
#pragma once

struct BB;

// Reorders the chain; afterwards the blocks are numbered 1 .. n in chain order.
void Reorder_BBs();

// The pieces Reorder_BBs is made of; they need the tables of cflow_index_bbs (optimizer/flow/cflow.h).
// Moves t from its place to the place right after b.
void Move_BB_After(BB *t, BB *b);
// Marks (BB_flag 0x40) the blocks from which every path leads to a return; only under numbered
// switch 26, otherwise it just clears the marks.
void mark_return_bound();
