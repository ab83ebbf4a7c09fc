// Placeholder bodies of the register-class utilities, replaced by the utilities themselves.
#include "regalloc/rclass.h"

int32_t Int4_Class = 0, Int8_Class = 0, Float4_Class = 0, Float8_Class = 0, Pair_Combine_Class = 0;
uint16_t *TN_Rclass_Table = nullptr;
int32_t TN_Rclass_Capacity = 0;
void Find_Standard_Classes() {}
void Make_TN_Rclass_Table(int32_t) {}
void grow_tn_rclass_table() {}
int32_t TN_Rclass(const TN *) { return 0; }
int32_t TN_Rclass_Cached(const TN *) { return 0; }
ND *New_Spill_Temp_Node(int32_t) { return nullptr; }
void Rclass_Reset() {}
