// Block weights by loop nest level, the block-by-global priority table (dense rows when small,
// sorted pairs per block otherwise) and the preferred set of the register reservations.
#pragma once
#include <cstdint>

#include "core/support/sparse_array.h"
#include "regalloc/shared/regset.h"

struct PRIO_PAIR {
    int32_t global;
    int16_t count;
};

extern int32_t *BB_Weights;         // by block number
extern int32_t **Priority_Rows;     // dense: the row of each block number
extern PRIO_PAIR **Priority_Pairs;  // sparse: the first pair of each block number
extern int32_t *Priority_Pair_Counts;
extern int32_t Priority_Dense;
extern REGSET NONDEDICATED_REGS;
extern SA Global_Ref_Counts;        // references of each global in the block being reserved

// Larger tables take the sparse form.
constexpr int64_t PRIORITY_DENSE_MAX = 512000;

void Setup_Global_Tables();
void Alloc_Priority_Table();
void Compute_BB_Weights();
void Record_Global_Refs(int32_t bb_num, int32_t g, int32_t count);
int32_t bb_global_weight(int32_t bb_num, int32_t g);
// 10 to the nest level, the levels from 9 on weighing 10^9.
int32_t Nest_Level_Weight(int32_t level);
void Free_Priority_Tables();
