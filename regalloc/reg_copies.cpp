// Turning register-to-register copies of the IR into plain copies before allocation.
#include "regalloc/reg_copies.h"

#include "core/diag.h"

int32_t Reg_Copies_Converted = 0;

void Convert_Reg_Copies() { VX_INTERNAL_ERROR("Convert_Reg_Copies: not built yet"); }
