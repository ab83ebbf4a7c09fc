// Which neighbours a cut can change. When blocks move out of a range into new ranges, the range
// drops its edges with the neighbours it no longer meets, and the new ranges get edges with the
// neighbours they meet. A neighbour that holds none of the moved blocks and that met the range
// the last time all the range's edges were asked, neither side having lost a block since, still
// meets it and meets no new range: nothing changes for it. A range cut piece after piece has
// neighbours over its whole length, so asking only the others keeps a cut at the cost of the
// piece. Two records tell them apart: the ranges by the blocks their first-to-last spans cover,
// in buckets of blocks, and a log of the ranges that lost blocks.
#pragma once
#include <cstdint>
#include <vector>

struct GRA_LR;

// lr's first or last block may have moved out (lr_add_bb); the buckets follow once they exist.
void cut_edges_span(GRA_LR *lr);
// lr lost blocks, or it lost them and only its own edges were asked after: a neighbour's edge
// with it may no longer join two ranges that share a block.
void cut_edges_lost(GRA_LR *lr);
// Every bit of lr's row names a range that shares a block with lr.
void cut_edges_checked(GRA_LR *lr);
// The neighbours of lr that a move of blocks out of lr may change, all new ranges' blocks lying in
// [lo, hi], in ascending order: the neighbours whose spans meet [lo, hi] and those that lost
// blocks since lr was last checked. False when lr was not checked since it last lost blocks (every
// neighbour must be asked).
bool cut_edges_to_ask(GRA_LR *lr, int32_t lo, int32_t hi, std::vector<int32_t> *out);
// The end of a unit's ranges (their records are freed with it).
void cut_edges_reset();
