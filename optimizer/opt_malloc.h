// The optimizer's work storage: heap blocks that its passes take and give back themselves.
// A refused request ends the run with one fatal message, so no pass sees a null block.
#pragma once
#include <cstddef>
#include <cstdint>

// A block of at least size bytes (at least one byte for 0), uninitialised.
void *Opt_Malloc(int32_t size);
// Gives a block of Opt_Malloc back (null does nothing); returns 0 for the caller's variable.
int32_t Opt_Free(void *block);

// The heap request behind Opt_Malloc; a test puts in one that refuses.
extern void *(*Opt_Heap_Alloc)(size_t size);
