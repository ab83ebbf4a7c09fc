// Loads and stores of a temporary's home put into a block's instruction chain.
#include "regalloc/tn_insert.h"

#include "core/diag.h"

BB *Gen_TN_Load_INS(ND *, TN *, BB *) { VX_INTERNAL_ERROR("Gen_TN_Load_INS: not built yet"); }
void Insert_Expr_Into_TN(ND *, TN *, BB *, INSCH *) { VX_INTERNAL_ERROR("Insert_Expr_Into_TN: not built yet"); }
BB *Gen_TN_Store_INS(ND *, TN *, BB *) { VX_INTERNAL_ERROR("Gen_TN_Store_INS: not built yet"); }
void Insert_TN_Store(ND *, TN *, BB *, INSCH *) { VX_INTERNAL_ERROR("Insert_TN_Store: not built yet"); }
