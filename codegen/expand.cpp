// Placeholder bodies of the expansion engine, replaced by the engine itself.
#include "codegen/expand.h"

// Defines the expansion list and label state at zero or null, with entry points that append
// nothing and leave that state unchanged.
CGINS *Expand_Head = nullptr;
CGINS *Expand_Tail = nullptr;
TN *Zero_Literal_TN = nullptr;
TN **BB_Label_TNs = nullptr;
int32_t BB_Label_TN_Count = 0;
int32_t Label_Base = 0;
int32_t Large_Offsets_Pending = 0;
int32_t BB_Large_Offsets = 0;

void CG_Expand_PU_Setup() {}
void CG_Expand_Setup(BB *, int32_t) {}
void CG_expand(BB *) {}
void CG_Expand_Insts(BB *) {}
void Expand_CGINS(INSCH *) {}
void Expand_CGINS(CGINS *) {}
// Null is the agreed result when expansion appended no instruction.
CGINS *Reexpand_CGINS(CGINS *) { return nullptr; }
void Add_To_CGINS_List(CGINS *) {}
// Returns the operand itself, ignoring both classes, so no copy is made.
TN *Gen_Rclass_Copy(TN *tn, int32_t, int32_t) { return tn; }
void CG_Expand_PU_Finish() {}
void Expand_Reset() {}
