// Stand-in for block-level machine optimisation.
#include "codegen/block_opt.h"

// Still missing: every rewrite of the block's machine instructions; the block is left as it is.
void CG_optimize(BB *) {}

void Block_Opt_Reset() {}
