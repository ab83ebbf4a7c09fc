// Stand-in for the rewriting of loops of one block.
#include "codegen/single_bb_loops.h"

int32_t Process_Single_BB_Loops_Calls = 0;

void Process_Single_BB_Loops() { Process_Single_BB_Loops_Calls++; }
