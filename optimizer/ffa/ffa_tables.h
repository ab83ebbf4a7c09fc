// The storage helpers that the analysis' files share: the tables are made and released through
// these, so that every release can be repeated and the growth of the TN sets reaches them all.
#pragma once
#include <cstdint>

#include "optimizer/ffa/ffa_data.h"

// Zeroed words from the optimizer's allocator (at least one).
int32_t *Ffa_Take_Ints(int32_t n);
// Each leaves the table null or empty; releasing a released table does nothing.
void Ffa_Free_Set(BV **s);
void Ffa_Free_Array(BV_ARRAY *a);
void Ffa_Free_List_Array(ARY *a);
// A by-region (or by-block) array of count cleared sets of bits bits; any old one goes first.
void Ffa_Alloc_Array(BV_ARRAY *a, int32_t count, int32_t bits);
void Ffa_Alloc_Lists(ARY *a, int32_t count);

// The store sites with room for size entries, and the recording that Forget_INS reads switched
// on; nothing (and no recording) for a size of 0.
void Ffa_Alloc_Store_Sites(int32_t size);
// Appends a site, growing the arrays when they are full.
void Ffa_Record_Store_Site(INSCH *cell, int32_t bb, int32_t rgn);
void Ffa_Stop_Recording();
void Ffa_Free_Store_Sites();
void Ffa_Free_Rgcp();
// The entries of the words arrays by TN (Iv_Incr, Store_Var): Max_TNcnt, or more after growth.
int32_t Ffa_Max_Words();
// Forgets every table without giving back list cells (after a run that stopped, whose list
// chunks may be gone).
void Ffa_Drop_Tables();
