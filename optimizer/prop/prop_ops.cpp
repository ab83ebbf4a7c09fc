// Instruction shapes shared by constant and copy propagation.
#include "optimizer/prop/prop_ops.h"

#include <cstring>

#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"

int32_t Prop_Writes_Operands(const INS *ins) {
    int32_t op = ins->INS_opcode;
    if (op == OP_SWAP || op == OP_MACHINE || op == OP_VMACHINE || op == OP_POP || op == OP_ADDR_UPDATE) return 1;
    // The load and store forms with update write the new address back into their base.
    const char *name = Op_Name(op);
    return name && strstr(name, "_UPDATE") ? 1 : 0;
}

int32_t Prop_Is_Copy(const INS *ins) {
    return (ins->INS_opcode == OP_REGCOPY || ins->INS_opcode == OP_COPY) && ins->INS_nopnds >= 1 && ins->INS_opnd[0];
}

TN *Prop_Copy_Target(const INS *ins) {
    if (ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2 && ins->INS_opnd[1]) return ins->INS_opnd[1];
    return ins->INS_TN;
}

int32_t Prop_Is_Call(int32_t opcode) { return opcode == OP_CALL || opcode == OP_CALL2 || opcode == OP_VCALL; }

int32_t Prop_Is_Marker(int32_t opcode) {
    switch (opcode) {
    case OP_INITCALL: case OP_PUSHARG: case OP_RETURN: case OP_LINENO: case OP_SCOPE: case OP_NOOP_START:
    case OP_NOOP_STOP:
        return 1;
    default:
        return 0;
    }
}
