// Address descriptions of trees: the symbol part, the base part and the constant offset that an
// address expression reduces to, as memory accesses and the folder's address rule use them.
#include "core/irb_addr.h"

#include "core/diag.h"

IRB_ADDR Gen_Base_Addr(ND *) { VX_INTERNAL_ERROR("Gen_Base_Addr: not built yet"); }
IRB_ADDR Irb_Addr_Info(ND *) { VX_INTERNAL_ERROR("Irb_Addr_Info: not built yet"); }
