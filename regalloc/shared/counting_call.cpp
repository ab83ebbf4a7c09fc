/*
 * Classifies an instruction by opcode, then file-wide settings, then callee symbol; a call whose
 * callee cannot be read as a symbol still counts.
 */
#include "regalloc/shared/counting_call.h"

#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "regalloc/shared/gra.h"

int32_t Is_Counting_Call(const INS *ins) {
    int32_t op = ins->INS_opcode;
    if (op != OP_CALL && op != OP_CALL2 && op != OP_VCALL) return 0;
    if (Asmreg_On || !File_Has_Asm_Stmts) return 1;
    const ND *tree = ins->INS_AST;
    if (!tree || ND_Kid_Count(tree) == 0) return 1;
    const ND *callee = ND_Kid(tree, 0);
    if (callee->ND_op != TK_ID || !callee->ND_val) return 1;
    // 0x20 is the bit cgins_search.cpp names ST_ASM_ROUTINE: flags of 0x21 give 0, flags of 0x01
    // give 1.
    return !(static_cast<const ST *>(callee->ND_val)->ST_moreflags & 0x20u);
}
