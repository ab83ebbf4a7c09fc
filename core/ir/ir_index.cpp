// The reader's side of the signed-index rule: every index from the file is checked against its
// table before ST_From_Index and its companions turn it into a row.
#include "core/ir/ir_index.h"

#include "core/ir/ir_fields.h"
#include "core/ir/symtab.h"

int32_t IR_In_Unit = 0;

namespace {

// Whether index names an existing row of a table of n global and local rows.
bool index_ok(int32_t index, int32_t n_global, int32_t n_local) {
    if (index < 0) return int64_t(index) >= -int64_t(n_global);
    return IR_In_Unit && index <= n_local;
}

}  // namespace

ST *IR_ST(int32_t index, int32_t zero_is_none, const char *field) {
    if (index == 0) {
        if (zero_is_none) return nullptr;
        IR_FAIL("%s: symbol index 0 names no symbol", field);
    }
    if (!index_ok(index, N_Global_Syms, N_Local_Syms + N_Local_Labels))
        IR_FAIL("%s: symbol index %1d names no symbol", field, int(index));
    return ST_From_Index(index);
}

TY *IR_TY(int32_t index, const char *field) {
    if (index == 0) return nullptr;
    if (!index_ok(index, N_Global_Types, N_Local_Types)) IR_FAIL("%s: type index %1d names no type", field, int(index));
    return TY_From_Index(index);
}

FLD *IR_FLD(int32_t index, const char *field) {
    if (index == 0 || !index_ok(index, N_Global_Flds, N_Local_Flds))
        IR_FAIL("%s: field index %1d names no field", field, int(index));
    return FLD_From_Index(index);
}

TY *Get_IR_TY(const char *name) { return IR_TY(Get_IR_Word(name), name); }

ST *Get_IR_ST(const char *name, int32_t zero_is_none) { return IR_ST(Get_IR_Word(name), zero_is_none, name); }
