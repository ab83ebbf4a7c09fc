// Forward and backward scans of one block's instruction chain for the uses and definitions of a
// TN: global detection's clean-ups read them first, colouring and spill code later. To use a TN is
// to have it as an operand; to define it, as the result.
#pragma once
#include <cstdint>

struct BB;
struct INSCH;
struct TN;

// From the cell onward, the first cell that uses the TN; none when a cell defining it comes
// first, that cell being stored through redef (when given; none is stored when nothing defines).
INSCH *Find_Use_Before_Redef(const TN *tn, INSCH *cell, INSCH **redef);
// The block's first cell that defines the TN, or none.
INSCH *Find_First_Def_In_BB(const TN *tn, const BB *bb);
// When the TN's global is exposed-used in the block: its first use from the block's start,
// none when a definition comes first; none too when it is not exposed-used.
INSCH *Find_Exposed_Use(const BB *bb, const TN *tn);
// From the block's start up to the first definition of the TN: the last cell met that uses it.
// defined is 1 when a definition was reached, 0 when the block does not define the TN.
INSCH *Find_Use_Before_Def(const BB *bb, const TN *tn, int32_t *defined);
// From the cell (none: the block's first cell), the first cell that uses the TN; none when a
// definition comes first.
INSCH *find_use_from(INSCH *cell, const BB *bb, const TN *tn);
// 1 when an instruction from the cell onward has the TN as an operand; else whether the block's
// ending reads it.
int32_t gra_tn_used_from(INSCH *cell, const TN *tn, BB *bb);
