// Questions register allocation asks about temporaries and machine instructions.
#include "regalloc/tn_query.h"

#include "core/diag.h"

// Raises an internal error naming the function called, for questions about a temporary's type,
// kind or symbol, about registers in an instruction, and for two passes over dummies. No arguments
// are looked at, and no answer reaches the caller.
int32_t Spill_Type_Of_TN(const TN *) { VX_INTERNAL_ERROR("Spill_Type_Of_TN: not built yet"); }
int32_t TN_Is_Float(const TN *) { VX_INTERNAL_ERROR("TN_Is_Float: not built yet"); }
ST *TN_User_Symbol(const TN *) { VX_INTERNAL_ERROR("TN_User_Symbol: not built yet"); }
int32_t CGINS_Writes_Reg(int32_t, const CGINS *) { VX_INTERNAL_ERROR("CGINS_Writes_Reg: not built yet"); }
int32_t Reg_Not_In_CGINS(int32_t, const CGINS *) { VX_INTERNAL_ERROR("Reg_Not_In_CGINS: not built yet"); }
void Mark_Rangechk_Dummies() { VX_INTERNAL_ERROR("Mark_Rangechk_Dummies: not built yet"); }
void Drop_Dummy_Last_Operands() { VX_INTERNAL_ERROR("Drop_Dummy_Last_Operands: not built yet"); }
