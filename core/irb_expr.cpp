// Expressions into instructions: the operator table, the general path of one- and two-kid
// operators with their immediate operand, and the reinterpretations of the TO_TAS family.
// Leaves and memory operands are built by the address helpers (core/irb_addr.h).
#include "core/irb_expr.h"

#include "core/diag.h"

TN *Irb_Expr(ND *) { VX_INTERNAL_ERROR("Irb_Expr: not built yet"); }
TN *Irb_Expr_Imm(ND *) { VX_INTERNAL_ERROR("Irb_Expr_Imm: not built yet"); }
void Irb_Expr_Reset() {}
