// Placeholder bodies of the block endings, replaced by the block-ending expansion.
#include "codegen/expand_ending.h"

COND_ROW Cond_Table[COND_TABLE_ROWS];
void Cond_Table_Unit_Setup(int32_t) {}
TN *Block_Label_TN(BB *) { return nullptr; }
int32_t Same_Target_BB(BB *, BB *) { return 0; }
void Expand_BB_Ending() {}
