// Immediate-operand tests for the IR builder. A floating operation (other than a load) never
// takes an immediate; the logical operations take unsigned 16-bit immediates, but only the part
// of that range that a signed 16-bit field also holds; shifts take 0..31.
#include "core/md/targ_imm.h"

#include "core/md/opcodes.h"
#include "core/ir/type_codes.h"

namespace {

// A valid row marked floating and not marked as a load.
int32_t Is_Float_Non_Load(int32_t opcode) {
    const OPDT *row = Opdt_Valid_Row(opcode);
    if (!row) return 0;
    return OPDT_Flag(row, OPF_FLOAT_RESULT) && !OPDT_Prop(row, OPP_LOAD);
}

}  // namespace

int32_t Imm_Is_Unsigned(int32_t opcode) {
    return opcode == OP_ULT || opcode == OP_UGT || (opcode >= OP_BAND && opcode <= OP_BXORN);
}

int32_t Is_Div_Op(int32_t opcode) {
    return opcode == OP_IDIV || opcode == OP_IMOD || opcode == OP_UDIV || opcode == OP_UMOD ||
           (opcode >= OP_FDIVSSS && opcode <= OP_FDIVQQQ);
}

int32_t Targ_Imm_Fits(int32_t value, int32_t opcode) {
    if (Is_Float_Non_Load(opcode)) return 0;
    switch (opcode) {
    case OP_BANDN: case OP_BNAND: case OP_BORN: case OP_BNOR: case OP_BXORN: case OP_BNOT:
        return 0;  // no immediate form
    default:
        break;
    }
    int64_t v = value;
    if (opcode == OP_ISUB || opcode == OP_USUB) v = -v;  // subtracting k adds -k
    switch (opcode) {
    case OP_LSHL: case OP_ASHL: case OP_LSHR: case OP_ASHR:
        return v >= 0 && v <= 31;
    default:
        break;
    }
    if (Imm_Is_Unsigned(opcode)) return v >= 0 && v <= 32767;
    return v >= -32768 && v <= 32767;
}

int32_t Targ_Cmp_Imm_Fits(int32_t value, int32_t type) {
    return Targ_Imm_Fits(value, type >= BETYPE_U4 && type <= BETYPE_R8 ? OP_ULT : OP_IEQ);
}
