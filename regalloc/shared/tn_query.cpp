// Questions register allocation asks about temporaries and machine instructions, and the two
// clean-ups of dummy operands that the source languages 6 and 7 need before global detection:
// their range checks define a value nobody reads, and their memory accesses may carry a dummy
// last operand that no machine form has room for.
#include "regalloc/shared/tn_query.h"

#include "codegen/cgins.h"
#include "core/unit/bb.h"
#include "core/support/bitvec.h"
#include "core/unit/ins.h"
#include "core/ir/ir_file.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_codes.h"

namespace {

// Answers for register allocation whether an instruction touches a register and what kind of value
// a TN holds. The register questions look through the CGINS to its IR instruction, so a dummy
// result never counts as a write, and compare rows of the register table. The TN questions rely on
// flags, size and the tree of the defining instruction. The two passes walk the unit's IR from
// First_BB and do nothing unless this test holds; they meet in TN_DUMMY, which the first sets on
// range-check results and the second looks for in last operands.
bool dummy_cleanup_language() { return IR_Language == 6 || IR_Language == 7; }

// 1 when the register (a row) shares storage with r.
bool overlaps(int32_t r, int32_t reg) {
    // A row outside the table, including 0 for no register, overlaps nothing, and the check keeps
    // the table from being indexed with it.
    if (reg <= 0 || reg >= CRDT_ROW_COUNT || r <= 0 || r >= CRDT_ROW_COUNT) return false;
    return !BV_Bit(CRDT_Rows[r].CRDT_non_overlap, reg);
}

bool is_call(const CGINS *cg) {
    if (cg->CGINS_flags & CGF_CALL) return true;
    const OPDT *row = cg->CGINS_ins ? Opdt_Row(cg->CGINS_ins->INS_opcode) : nullptr;
    return row && (row->OPDT_props & OPP_CALL);
}

bool real_result(const CGINS *cg) {
    const TN *r = cg->CGINS_ins ? cg->CGINS_ins->INS_TN : nullptr;
    return r && !(r->TN_flags & TN_DUMMY);
}

}  // namespace

int32_t Spill_Type_Of_TN(const TN *tn) {
    // An integer of 4 bytes or less spills as a full word, and a wider one as I8. A float of any
    // size but 4 or 8 falls through to R16.
    if (!(tn->TN_flags & TN_FLOAT)) return tn->TN_size > 4 ? BETYPE_I8 : BETYPE_I4;
    if (tn->TN_size == 4) return BETYPE_R4;
    return tn->TN_size == 8 ? BETYPE_R8 : BETYPE_R16;
}

int32_t TN_Is_Float(const TN *tn) {
    if (tn->TN_flags & TN_FLOAT) return 1;
    // Only a parameter gets this second look: without TN_FLOAT, the type of its defining tree
    // decides.
    if (!(tn->TN_flags & TN_PARM) || !tn->TN_def || !tn->TN_def->INS_AST) return 0;
    const TY *type = Tree_Type(tn->TN_def->INS_AST);
    if (!type) return 0;
    if (type->TY_kind == KIND_SCALAR)
        return type->TY_btype < BETYPE_ROW_COUNT && BEType_Rows[type->TY_btype].is_float ? 1 : 0;
    // The complex types are structures of two floating parts.
    return type->TY_kind == KIND_STRUCT && type->TY_fetype >= 25 && type->TY_fetype <= 27 ? 1 : 0;
}

ST *TN_User_Symbol(const TN *tn) {
    const ND *tree = tn->TN_def ? tn->TN_def->INS_AST : nullptr;
    if (!tree || tree->ND_op != TK_ID || !tree->ND_val) return nullptr;
    ST *s = static_cast<ST *>(tree->ND_val);
    if (!s->ST_name || s->ST_name[0] == '.' || s->ST_name[0] == '%') return nullptr;
    return s;
}

int32_t CGINS_Writes_Reg(int32_t r, const CGINS *cg) {
    // A call answers 1 for every r, whichever registers it preserves.
    if (is_call(cg)) return 1;
    if (!real_result(cg)) return 0;
    return overlaps(r, cg->CGINS_res_reg) ? 1 : 0;
}

int32_t Reg_Not_In_CGINS(int32_t r, const CGINS *cg) {
    if (real_result(cg) && overlaps(r, cg->CGINS_res_reg)) return 0;
    const INS *ins = cg->CGINS_ins;
    // Only the first four operands are compared, and literals are skipped because they occupy no
    // register. Unlike CGINS_Writes_Reg, a call gets no special treatment here.
    for (int32_t i = 0; ins && i < ins->INS_nopnds && i < 4; i++) {
        const TN *t = ins->INS_opnd[i];
        if (t && !TN_Is_Literal(t) && overlaps(r, cg->CGINS_opnd_reg[i])) return 0;
    }
    return 1;
}

void Mark_Rangechk_Dummies() {
    if (!dummy_cleanup_language()) return;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins && c->INSCH_ins->INS_opcode == OP_RANGECHK && c->INSCH_ins->INS_TN)
                c->INSCH_ins->INS_TN->TN_flags |= TN_DUMMY;
}

void Drop_Dummy_Last_Operands() {
    if (!dummy_cleanup_language()) return;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (!ins || ins->INS_nopnds == 0) continue;
            const OPDT *row = Opdt_Row(ins->INS_opcode);
            if (!row || !(row->OPDT_props & (OPP_LOAD | OPP_STORE))) continue;
            const TN *last = ins->INS_opnd[ins->INS_nopnds - 1];
            // Lowering the count is the whole removal: the slot keeps its pointer, and at most one
            // operand goes per instruction in a pass.
            if (last && (last->TN_flags & TN_DUMMY)) ins->INS_nopnds--;
        }
}
