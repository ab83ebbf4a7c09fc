// The global optimizer changes nothing yet; it takes the first-run flag as the local
// optimisation would.
#include "optimizer/global_opt.h"

int32_t Loc_Opt_First_Run = 0;

void Optimizer() { Loc_Opt_First_Run = 0; }
