// The full global allocator's entry.
#include "regalloc/gra_driver.h"

#include "core/diag.h"

void GRA_Driver() { VX_INTERNAL_ERROR("GRA_Driver: not built yet"); }
