// Block-level machine optimisation of one expanded block.
#pragma once

struct BB;

void CG_optimize(BB *bb);
