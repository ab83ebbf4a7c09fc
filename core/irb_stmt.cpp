// Statements of the IR builder: assignments, side effects of trees whose value is unused, and
// the two tree predicates the selection form asks (a zero constant, an assignment to a symbol).
#include "core/irb_expr.h"

#include "core/diag.h"

TN *Irb_Let_Stmt(ND *) { VX_INTERNAL_ERROR("Irb_Let_Stmt: not built yet"); }
void Irb_Side_Effects(ND *) { VX_INTERNAL_ERROR("Irb_Side_Effects: not built yet"); }
int32_t Is_Zero_Int_Const(const ND *) { VX_INTERNAL_ERROR("Is_Zero_Int_Const: not built yet"); }
int32_t Tree_Assigns_ST(const ND *, const ST *) { VX_INTERNAL_ERROR("Tree_Assigns_ST: not built yet"); }
