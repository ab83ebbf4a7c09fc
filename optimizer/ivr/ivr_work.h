// What the files of the replacement of loop tests share: the values a loop starts from, the
// reads of a variable after a loop, and the new bound with its placement. Internal to
// optimizer/ivr/.
#pragma once
#include <cstdint>

#include "optimizer/region/opt_graph.h"

struct BB;
struct INSCH;
struct TN;

// The 32-bit value TN t holds at the end of block `bb` when the code before that point fixes it
// (literals, copies and integer arithmetic on such values, through blocks with one predecessor).
bool Ivr_Value_At_End(int32_t bb, TN *t, int64_t *value);
// 1 when some path leaving region r (or a region nested in it) reads t before writing it.
bool Ivr_Read_After_Loop(const RGN *r, TN *t);
// 1 when no instruction of region r's nest but `cell` writes t (calls that may write it count).
bool Ivr_Only_Writer_In_Loop(const RGN *r, const TN *t, const INSCH *cell);
// The single block in front of region r's PH in which code runs once before the loop, or -1.
int32_t Ivr_Entry_Block(const RGN *r);

// The new bound, as the test will compare it: a literal, or a new TN computed in the entry block.
struct IVR_BOUND {
    int32_t d_known, i_known;  // whether the start values of d and i are known
    int64_t d0, i0;            // those start values (32-bit patterns, sign-extended)
    TN *d, *i;                 // the TNs of d and i
    int32_t b;                 // the compared literal
    int32_t inc, s;            // the literal amounts of d's update and of i's step
    int32_t inc_sub, s_sub;    // each a subtraction
    int32_t cond;              // the comparison (1 .. 10)
};
// Null when the bound cannot be made (then nothing was changed).
TN *Ivr_Make_Bound(const RGN *r, const IVR_BOUND &bound, int64_t expected, int32_t expected_known);
