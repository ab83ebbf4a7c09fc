// Block-level machine optimisation of one expanded block.
#pragma once

struct BB;

void CG_optimize(BB *bb);
// Everything back to the start of a run (tests).
void Block_Opt_Reset();
