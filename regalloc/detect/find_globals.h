// Global detection: which TNs carry a value across a block boundary, their numbering, the data
// flow over them and the tables the colouring allocator reads.
#pragma once
#include <cstdint>

struct BB;

// Block flags of global detection.
enum : uint32_t { BBF_RETURNS = 1u << 1, BBF_HAS_CALL = 1u << 5 };

void Find_Globals();
void Init_Find_Globals();
void Init_Global_TN_Map();
void Collect_BB_Globals(BB *bb);
void Renumber_Globals();
void Prune_Globals();
// Set once Find_Globals has run for the unit (the scaffold's simple detection then skips what
// it already did); cleared by GRA's choice of modes.
extern int32_t Global_Detection_Ran;
// Called at the end of Find_Globals when set, while its tables still stand (tests).
extern void (*Find_Globals_Observer)();
