// Machine loads and stores of spill code.
#include "codegen/spill_cgins.h"

#include "core/diag.h"

// Each body here only raises an internal error naming its function; those with a result have no
// return statement, so they rely on VX_INTERNAL_ERROR not coming back.
CGINS *Gen_Load_CGINS(ND *, int32_t, TN *, TN *, TN *) { VX_INTERNAL_ERROR("Gen_Load_CGINS: not built yet"); }
CGINS *Gen_Store_CGINS(ND *, int32_t, TN *, TN *, TN *, TN *) { VX_INTERNAL_ERROR("Gen_Store_CGINS: not built yet"); }
int32_t R0_Reg() { VX_INTERNAL_ERROR("R0_Reg: not built yet"); }
int32_t Is_Move_CGINS(const CGINS *) { VX_INTERNAL_ERROR("Is_Move_CGINS: not built yet"); }
void Cannot_IRA_Profile() { VX_INTERNAL_ERROR("Cannot_IRA_Profile: not built yet"); }
