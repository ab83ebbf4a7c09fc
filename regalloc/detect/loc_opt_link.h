// Block-wise local optimisation as global detection calls it after inserting code into a few
// blocks. The value-numbering pass that does the work is not linked in yet: these entries do
// nothing (Loc_Opt_BB deletes nothing and answers 0) and are replaced by that pass's own
// declarations when it joins.
#pragma once
#include <cstdint>

struct BB;

void Loc_Opt_Init();
int32_t Loc_Opt_BB(BB *bb);
void Loc_Opt_Free();
