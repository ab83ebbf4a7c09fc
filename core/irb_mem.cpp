/*
 * Memory-operand, opcode-choice and store entry points, each of which stops the run with an
 * internal error naming itself.
 */
#include "core/irb_addr.h"
#include "core/diag.h"
IRB_MEM_OPERANDS Irb_Mem_Addr(ND *, int32_t) { VX_INTERNAL_ERROR("Irb_Mem_Addr: not built yet"); }
IRB_MEM_OPCODES determine_opcodes_and_size(ND *) { VX_INTERNAL_ERROR("determine_opcodes_and_size: not built yet"); }
TN *Irb_Store_TN(ND *, ND *, TN *) { VX_INTERNAL_ERROR("Irb_Store_TN: not built yet"); }
