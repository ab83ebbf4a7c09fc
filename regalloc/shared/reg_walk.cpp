// Skeleton: the bodies are being written.
#include "regalloc/shared/reg_walk.h"

#include "core/diag/diag.h"

const REGSET *LRA_Live_Out_Regs(BB *) { VX_INTERNAL_ERROR("LRA_Live_Out_Regs: not built yet"); }
int32_t Multi_Comp_Reg_Live_Out(CGINS *, int32_t) { VX_INTERNAL_ERROR("Multi_Comp_Reg_Live_Out: not built yet"); }
int32_t Def_Reg_Pinned(CGINS *) { VX_INTERNAL_ERROR("Def_Reg_Pinned: not built yet"); }
CGINS *Find_Reg_Def_Before(CGINS *, int32_t, int32_t *) { VX_INTERNAL_ERROR("Find_Reg_Def_Before: not built yet"); }
CGINS *Find_Reg_Use_After(CGINS *, int32_t, int32_t *) { VX_INTERNAL_ERROR("Find_Reg_Use_After: not built yet"); }
int32_t Reg_Clobbered_Between(CGINS *, CGINS *, int32_t) { VX_INTERNAL_ERROR("Reg_Clobbered_Between: not built yet"); }
int32_t Reg_Referenced_By(const CGINS *, int32_t) { VX_INTERNAL_ERROR("Reg_Referenced_By: not built yet"); }
int32_t Reg_Free_Between(int32_t, CGINS *, CGINS *) { VX_INTERNAL_ERROR("Reg_Free_Between: not built yet"); }
CGINS *Next_Ref_Of_Reg(int32_t, CGINS *) { VX_INTERNAL_ERROR("Next_Ref_Of_Reg: not built yet"); }
int32_t Pair_Of_Component(int32_t) { VX_INTERNAL_ERROR("Pair_Of_Component: not built yet"); }
CGINS *Find_Paired_Mate(CGINS *) { VX_INTERNAL_ERROR("Find_Paired_Mate: not built yet"); }
