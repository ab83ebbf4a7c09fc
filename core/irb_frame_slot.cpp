// Loads and stores of frame-based homes in IR form.
#include "core/irb_frame_slot.h"

#include "core/diag.h"

TN *Irb_Expr_Into_TN(ND *, TN *) { VX_INTERNAL_ERROR("Irb_Expr_Into_TN: not built yet"); }
void Irb_Store_TN(ND *, TN *) { VX_INTERNAL_ERROR("Irb_Store_TN: not built yet"); }
