// Symbols relative to the position-independent base: functions follow position-independent code,
// everything else position-independent data, except what stays absolute while read-only data
// does (romabs): read-only placements, the read-only sections' symbols and switch tables.
#include "core/md/targ_symbols.h"

#include <cstring>

#include "core/run/configure.h"
#include "core/ir/data_placement.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/unit/tree_types.h"

namespace {

// The switch-table label prefix: the text of "LCSW.%d" up to its '%'.
const char Switch_Table_Prefix[] = "LCSW.";

bool stays_absolute(const ST *sym) {
    uint32_t placement = (sym->ST_flags >> 28) & 0xF;
    bool near_outside_second = (sym->ST_moreflags & (1u << 23)) && !(sym->ST_moreflags & (1u << 24));
    if (placement == 8 && !near_outside_second) return true;
    const ST *base = Data_Section_Of(sym);
    if (base && (base == Rdata_Sym || base == String_Sym || base == Const_Sym || base == Literal_Sym)) return true;
    // Constants and labels keep bytes or a number where others keep their name.
    int32_t cls = ST_Class(sym);
    if (cls != CLASS_CONST && cls != CLASS_LABEL && sym->ST_name &&
        strncmp(sym->ST_name, Switch_Table_Prefix, sizeof Switch_Table_Prefix - 1) == 0)
        return true;
    return false;
}

}  // namespace

int32_t Sym_Is_Base_Relative(const ST *sym) {
    if (!sym) return 0;
    if (ST_Class(sym) == CLASS_FUNC) return PIC_Flag ? 1 : 0;
    if (!PID_Flag) return 0;
    if (Romabs_Flag == 1 && stays_absolute(sym)) return 0;
    return 1;
}

TN *Make_Var_Copy_TN(ST *sym) {
    const TY *type = sym->ST_type;
    int32_t size = type && type->TY_size > 4 ? type->TY_size : 4;
    int32_t is_float = type && Is_Float_Type(type) ? 1 : 0;
    // Without single-precision arithmetic single values live in double registers.
    if (is_float && size == 4 && !Opdt_Valid_Row(OP_FADDSSS)) size = 8;
    TN *tn = Gen_TN(size, is_float);
    tn->TN_flags |= TN_RADICAL;
    sym->STV_copy_TN = tn;
    return tn;
}
