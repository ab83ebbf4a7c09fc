// Conditions and selections as control flow: comparisons as values (branch-free against 0, else
// a selection), TO_SELECT through a spill temporary and three blocks, conditional branches with
// the condition table, and the choice between the value and control-flow forms of AND / OR.
#include "core/irb_expr.h"

#include "core/bb.h"
#include "core/diag.h"

TN *Irb_Select(ND *) { VX_INTERNAL_ERROR("Irb_Select: not built yet"); }
void Irb_Cond_Branch(ND *) { VX_INTERNAL_ERROR("Irb_Cond_Branch: not built yet"); }
int32_t Choose_And_Or_Form(ND *, int32_t) { VX_INTERNAL_ERROR("Choose_And_Or_Form: not built yet"); }
void End_BB_With_LOGIF(ND *, int32_t, BB *, BB *) { VX_INTERNAL_ERROR("End_BB_With_LOGIF: not built yet"); }
