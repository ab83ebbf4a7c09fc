// Register classes of TNs: the standard classes, the per-unit rclass cache by TN number with its
// growth rule, the class of one TN, and new spill homes in the frame.
#pragma once
#include <cstdint>

struct ND;
struct TN;

// Found once per run on first use.
extern int32_t Int4_Class, Int8_Class, Float4_Class, Float8_Class, Pair_Combine_Class;
void Find_Standard_Classes();

// The cache: class by TN number, 0 not computed yet.
extern uint16_t *TN_Rclass_Table;
extern int32_t TN_Rclass_Capacity;
// Makes the cache anew for a unit with room for the given number of entries.
void Make_TN_Rclass_Table(int32_t capacity);
void grow_tn_rclass_table();
int32_t TN_Rclass(const TN *tn);
// The cached class of a TN, computed and stored on first use.
int32_t TN_Rclass_Cached(const TN *tn);
ND *New_Spill_Temp_Node(int32_t betype);
void Rclass_Reset();
