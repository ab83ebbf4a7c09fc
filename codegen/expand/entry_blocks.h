// Entry blocks that the routine's own blocks branch to. Register allocation homes the incoming
// arguments at the start of each entry block, so such a block, a loop head that is the routine's
// first block, would store the argument registers again on every trip; it gets an empty entry
// block of its own in front before allocation.
#pragma once
#include <cstdint>

// Gives every entry block that some block of the unit branches or falls to an empty block in
// front of it that takes over its entry role and falls into it. Returns the number of blocks made.
int32_t Separate_Entry_Loop_Heads();
