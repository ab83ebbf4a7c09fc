// Stand-in entries of block-wise local optimisation (not linked in yet): the blocks are left as
// they are, which is always correct, only less tidy.
#include "regalloc/detect/loc_opt_link.h"

void Loc_Opt_Init() {}
int32_t Loc_Opt_BB(BB *) { return 0; }
void Loc_Opt_Free() {}
