// Taking the frame-pointer register out of allocation for a unit that needs a frame pointer.
#include "regalloc/reserve_fp.h"

#include "core/diag.h"

void Reserve_FP_Register() { VX_INTERNAL_ERROR("Reserve_FP_Register: not built yet"); }
