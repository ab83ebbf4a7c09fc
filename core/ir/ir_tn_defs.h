// Defining instructions of a unit as the file gives them. Later passes read a TN's defining
// instruction as the one place its value comes from (known values and conditions, counted loops,
// address arithmetic, the allocators' stores), which holds only for a TN that one instruction
// writes. The reader settles this once per unit, right after the unit is read.
#pragma once
#include <cstdint>

struct TN;

struct TN_DEF_COUNTS {
    int32_t several;     // TNs with a defining instruction that more than one instruction writes
    int32_t home_copies; // of those, the home copies whose defining instruction stays
};

// Whether tn's defining instruction loads a variable into it: a load whose source tree is the
// variable's leaf. Such a TN stands for the variable, the allocators store it back there after
// its other writes, and its defining instruction names the variable for them and for the debug
// information, so it keeps it however often it is written.
bool TN_Is_Home_Copy(const TN *tn);

// For every regular TN that more than one instruction of the unit's blocks writes (an instruction
// met again in another block counts once): a home copy keeps its defining instruction, any other
// TN has none from here on. Returns the counts, which the reader's trace prints.
TN_DEF_COUNTS Settle_TN_Defs();
