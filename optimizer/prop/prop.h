// Constant and copy propagation over the optimizer's flow graph (or block by block when there is
// none), and the iterative data flow the two passes share: per-block Gen, Kill, Rel_In and
// Rel_Out sets over the pass's items, solved in depth-first entry order.
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"

struct BB;
struct INS;
struct TN;

// Constant propagation and folding; nonzero when a conditional branch became unconditional.
int32_t Global_Const_Prop(int32_t first_pass, int32_t via_copy, int32_t local_only);
int64_t Const_Prop_Work_Size(int64_t blocks, int64_t tns);

// Copy propagation; nonzero when the program changed.
int32_t Global_Copy_Prop(int32_t early_reg_copies, int32_t unused, int32_t local_only);
int64_t Copy_Prop_Work_Size(int64_t blocks, int64_t tns);
// The sum of the kill counters an item's validity rests on, and whether it still equals the sum
// recorded when the item was generated (during a copy-propagation block walk).
uint32_t copy_kill_count(int32_t item, TN *source, TN *target);
int32_t Copy_Still_Valid(int32_t item);

// --- The shared data flow ----------------------------------------------------------------------
// Sets by block number 0 .. blocks - 1; every vector has `bits` bits.
struct PROP_SETS {
    int32_t blocks;
    int32_t bits;
    int32_t solved;  // the solver has run: Rel sets of items made since are not yet known
    BV *gen, *kill, *rel_in, *rel_out;
    uint8_t *visited;
};
extern PROP_SETS Prop_Sets;

void Prop_Sets_Make(int32_t blocks, int32_t bits);
// Grows every vector to at least `bits` bits: new Gen and Kill bits clear; new Rel bits set
// before the solver has run (its starting point), clear after it (an item made during a walk
// reaches no other block until the next solve).
void Prop_Sets_Grow(int32_t bits);
void Prop_Sets_Free();

// One step of the solver at block b; returns changed_so_far, or 1 when b's sets changed.
int32_t Prop_Block_Step(int32_t b, int32_t visited_only, int32_t changed_so_far);
// Steps over DFS_Entries until a sweep changes nothing.
void cons_prp_iterate(int32_t visited_only);
// Marks everything reachable from b over Succ_BBs visited, with full Rel_In and Rel_Out.
void cons_prp_mark_closure(int32_t b);

// The block walk's view of the unit: the blocks in list order (stopping before the dummy exit
// when the optimizer graph exists) and whether that graph exists.
int32_t Prop_Have_Graph();
BB *Prop_First_Block();
BB *Prop_Next_Block(BB *bb);
// The largest block number a walk meets, plus one.
int32_t Prop_Block_Limit();

// BB_flag bit of a block that constant propagation found unreachable.
constexpr uint32_t BBF_UNREACHABLE = 1u << 30;
