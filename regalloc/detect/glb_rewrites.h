// Rewrites before global allocation: copy symbols, debug-mode parameter copies, calls and stores,
// the in-block rewrites of the first collection and literal copies.
#pragma once
#include <cstdint>

struct BB;
struct INSCH;
struct TN;

void Mark_Copy_Symbols();
void Copy_Debug_Parms();
void Prepare_Calls_And_Stores();
// The in-block rewrites at one instruction of the first collection. Returns the cell the
// collection reads next: the given one, or none when the instruction was deleted.
INSCH *First_Collection_Rewrites(BB *bb, INSCH *cell);
// Copy forwarding of the block's ending TNs, before the collection reads them.
void First_Collection_Ending(BB *bb);
void Materialize_Literal_Copies();
// The extension that last defines the TN before start (none: from the block's end), followed back
// through copies; *found is set when any definition of the TN was met.
INSCH *Find_Extension_Def(INSCH *start, const TN *tn, BB *bb, int32_t *found);
INSCH *Find_Unique_Extension_Def(const TN *tn);
int32_t TN_Defined_Once(const TN *tn);
// Moves the first use of the copy's result up to right after the copy; 1 when it moved.
int32_t Hoist_First_Use(INSCH *copy, BB *bb, const TN *result);
// The store width that Find_Extension_Def reads (8, 16 or 0).
extern int32_t Store_Width;
// Non-zero when the machine has indexed loads and stores, so that an address sum may fold into
// the access.
extern int32_t MD_Addr_Fold;
// Back to the start of a run (tests).
void Glb_Rewrites_Reset();
