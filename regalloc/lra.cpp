// Local register allocation of one block: for now a stand-in that binds nothing.
#include "regalloc/lra.h"

#include "core/diag.h"

void CG_LRA(BB *) {}
void LRA_Init_PU() {}
void LRA_Summary() {}
void lra_allocate_bb(BB *) { VX_INTERNAL_ERROR("lra_allocate_bb: not built yet"); }
void LRA_Record_IRA_Usage() {}
