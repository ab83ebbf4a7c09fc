// Operations that become calls of run-time routines.
#include "codegen/helper_calls.h"

#include "core/diag.h"

int32_t Needs_Helper_Call(int32_t, const INS *) { VX_INTERNAL_ERROR("Needs_Helper_Call: not built yet"); }
void Setup_Helper_Calls() {}
void Reset_Runtime_Call_State() {}
void Forget_Runtime_Call_XTN() {}
