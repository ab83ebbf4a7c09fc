// Removal of redundant stores of register variables passed by reference: a variable kept in a
// copy TN is stored back into its memory before every call that takes its address, and the
// stores that find the memory already holding the copy's value are deleted (or, for static
// variables and in the save mode, turned into uses of the copy).
#pragma once
#include <cstdint>

struct BB;
struct TN;

// The unit's instructions whose result is a STORE TN, counted by the step (the flow-free
// analysis and the store motion read it).
extern int32_t Store_Count;

// The optimizer's step "Insertion of Stores".
void Store_Removal();
// Numbers the reference-argument items of the unit and counts Store_Count; the item count.
int32_t Find_Redundant_Ref_Stores();
// The per-block sets; deletes the stores that an earlier store in the same block made redundant.
void Ref_Store_Local_Sets();
// One data-flow step of block number b; 1 when its in or out set changed (or changed is set).
int32_t Ref_Store_Block_Step(int32_t b, int32_t changed);
// Deletes or converts the first store of the item in block bb; 1 when it found one.
int32_t Delete_Redundant_Store(BB *bb, TN *item);

// The TNs this unit's store removal took as reference-argument items. The global allocator's
// spill code never gives them a memory home: their stores were removed on the assumption that
// only the reference stores write that memory. Empty before the step ran, after it stopped
// early, and once the unit's storage is released.
int32_t Store_Removal_Keeps_TN(const TN *tn);
int32_t Store_Removal_Kept_Count();

// Whether the save mode is on: language 1 with control save above 0, or trace 12/2.
int32_t Store_Removal_Save_Mode();

// The step's state back to the start of a run (tests).
void Store_Removal_Reset();
