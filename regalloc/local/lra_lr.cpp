// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

const uint32_t LRA_Live_In_Word = 0;
int64_t LRA_Cycle_Limit = 2147483639;

LRA_LR * New_LRA_LR(TN *tn) { VX_INTERNAL_ERROR("New_LRA_LR: not built yet"); }
void Free_LRA_LR(LRA_LR *lr) { VX_INTERNAL_ERROR("Free_LRA_LR: not built yet"); }
void LRA_Pool_Release() { VX_INTERNAL_ERROR("LRA_Pool_Release: not built yet"); }
TN * LRA_Result_TN(const CGINS *cg) { VX_INTERNAL_ERROR("LRA_Result_TN: not built yet"); }
int32_t LRA_Real_Result(const TN *tn) { VX_INTERNAL_ERROR("LRA_Real_Result: not built yet"); }
int32_t LRA_Is_Pair(const CGINS *cg) { VX_INTERNAL_ERROR("LRA_Is_Pair: not built yet"); }
int32_t Is_Clobbering_Call(const CGINS *cg) { VX_INTERNAL_ERROR("Is_Clobbering_Call: not built yet"); }
int32_t LRA_Opcode_Not_Plain(const CGINS *cg) { VX_INTERNAL_ERROR("LRA_Opcode_Not_Plain: not built yet"); }
uint32_t LRA_Lock_Flags(const CGINS *cg) { VX_INTERNAL_ERROR("LRA_Lock_Flags: not built yet"); }
LRA_LR * Find_Open_LRA_LR(const TN *tn) { VX_INTERNAL_ERROR("Find_Open_LRA_LR: not built yet"); }
LRA_LR * Find_LRA_LR_At(const CGINS *cg, const TN *tn) { VX_INTERNAL_ERROR("Find_LRA_LR_At: not built yet"); }
LRA_LR * Find_LRA_LR_Of_Def(const CGINS *cg, const TN *tn) { VX_INTERNAL_ERROR("Find_LRA_LR_Of_Def: not built yet"); }
LRA_LR * LRA_LR_Of_TN_At(const CGINS *cg, const TN *tn) { VX_INTERNAL_ERROR("LRA_LR_Of_TN_At: not built yet"); }
LRA_LR * LRA_LR_Ending_At(const CGINS *cg, LRA_LR *from, const TN *tn) { VX_INTERNAL_ERROR("LRA_LR_Ending_At: not built yet"); }
CGINS * Find_Next_TN_Use(const TN *tn, int32_t calls_count, CGINS *from, CGINS *to, int32_t *count) { VX_INTERNAL_ERROR("Find_Next_TN_Use: not built yet"); }
CGINS * Find_Pair_Mate(CGINS *cg) { VX_INTERNAL_ERROR("Find_Pair_Mate: not built yet"); }
CGINS * LRA_LR_Start_Or_Mate(const LRA_LR *lr) { VX_INTERNAL_ERROR("LRA_LR_Start_Or_Mate: not built yet"); }
int32_t Count_TN_Operands(const CGINS *cg, const TN *tn) { VX_INTERNAL_ERROR("Count_TN_Operands: not built yet"); }
int32_t TN_Operand_Index(const CGINS *cg, const TN *tn) { VX_INTERNAL_ERROR("TN_Operand_Index: not built yet"); }
int32_t Count_Partial_Operands(const CGINS *cg) { VX_INTERNAL_ERROR("Count_Partial_Operands: not built yet"); }
int32_t CGINS_Uses_TN(const TN *tn, const CGINS *cg) { VX_INTERNAL_ERROR("CGINS_Uses_TN: not built yet"); }
int32_t Lives_Through_Call(const LRA_LR *lr) { VX_INTERNAL_ERROR("Lives_Through_Call: not built yet"); }
int32_t In_Locked_Window(int32_t cycle) { VX_INTERNAL_ERROR("In_Locked_Window: not built yet"); }
void LRA_Renumber_Cycles() { VX_INTERNAL_ERROR("LRA_Renumber_Cycles: not built yet"); }
int32_t Ops_Can_Swap(const CGINS *a, const CGINS *b) { VX_INTERNAL_ERROR("Ops_Can_Swap: not built yet"); }
