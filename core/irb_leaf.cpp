// Leaves of the IR builder: the TN of a variable, constant, label or address, register variables
// and their copy TNs, and variable homes.
#include "core/irb_addr.h"

#include "core/diag.h"

TN *Irb_Tree_To_TN(ND *, TN *, int32_t) { VX_INTERNAL_ERROR("Irb_Tree_To_TN: not built yet"); }
TN *Irb_Addr_To_TN(ND *, TN *, TN **, TN **) { VX_INTERNAL_ERROR("Irb_Addr_To_TN: not built yet"); }
TN *Irb_Const_To_TN(ND *, TN *) { VX_INTERNAL_ERROR("Irb_Const_To_TN: not built yet"); }
TN *Irb_Label_Address(ND *, TN *) { VX_INTERNAL_ERROR("Irb_Label_Address: not built yet"); }
TN *Irb_Load_Address(ND *, TN *, TN *) { VX_INTERNAL_ERROR("Irb_Load_Address: not built yet"); }
TN *Irb_Load_High_Half(TN *, TN **) { VX_INTERNAL_ERROR("Irb_Load_High_Half: not built yet"); }
INS *Irb_Add_Lit_Address(int32_t, ND *, TN *) { VX_INTERNAL_ERROR("Irb_Add_Lit_Address: not built yet"); }
int32_t Irb_Is_Reg_Var(const ND *) { VX_INTERNAL_ERROR("Irb_Is_Reg_Var: not built yet"); }
TN *Irb_Reg_Var_TN(const ND *) { VX_INTERNAL_ERROR("Irb_Reg_Var_TN: not built yet"); }
TN *Irb_Var_Home_TN(ND *) { VX_INTERNAL_ERROR("Irb_Var_Home_TN: not built yet"); }
TN *Irb_Copy_To_Var_Home(TN *, TY *) { VX_INTERNAL_ERROR("Irb_Copy_To_Var_Home: not built yet"); }
int32_t Narrowing_Extension_Op(int32_t) { VX_INTERNAL_ERROR("Narrowing_Extension_Op: not built yet"); }
