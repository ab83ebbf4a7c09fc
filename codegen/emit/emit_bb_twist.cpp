// Loop twisting at emission (developer switch 44): a block that loops to itself through a final
// conditional branch on c0, which a compare of the block sets, is written with its exit test
// first: "b CLX.n", "CLY.n:", the inverted branch to "CLZ.n", "CLX.n:", the body ending in
// "b CLY.n", and "CLZ.n:" after the block. The number n counts the twists of the whole run.
#include <cstdio>
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_bb.h"
#include "codegen/emit/emit_bb_state.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/flags.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/run/outputs.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

int32_t Loop_Twist_Count = 0;

namespace {

// The exit test reaches the end of the block from its start: bc's 16-bit displacement.
constexpr int32_t Twist_Reach = 0x8000;

// The register-table row of condition field c0 (the table's rows never move).
int32_t c0_row() {
    static const int32_t row = [] {
        for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
            if (CRDT_Rows[r].CRDT_name && strcmp(CRDT_Rows[r].CRDT_name, "c0") == 0) return r;
        return -1;
    }();
    return row;
}

// A condition field: a row of the classes c0 belongs to.
bool cr_field(int32_t row) {
    int32_t c0 = c0_row();
    return row > 0 && row < CRDT_ROW_COUNT && c0 > 0 && CRDT_Rows[row].CRDT_classes == CRDT_Rows[c0].CRDT_classes;
}

int32_t literal(const TN *t, int32_t otherwise) {
    return t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE) ? t->TN_litvalue : otherwise;
}

// Whether cg may change c0: a result in c0, a record form (sets a field beside a result that is
// no field), a call, or the mark of an instruction kept for its condition.
bool writes_c0(const CGINS *cg) {
    const OPDT *row = Opdt_Row(cg->CGINS_ins->INS_opcode);
    if (cg->CGINS_res_reg == c0_row()) return true;
    if ((cg->CGINS_flags & (CGF_CALL | CGF_COND_HOLDER)) || (row && (row->OPDT_props & OPP_CALL))) return true;
    return row && (row->OPDT_flags & OPF_SETS_CR) && !cr_field(cg->CGINS_res_reg);
}

CGINS *last_real_insn(BB *bb) {
    CGINS *cg = bb->BB_lastCG;
    while (cg && !CGINS_Is_Real_Insn(cg)) cg = cg->CGINS_prev;
    return cg;
}

// The block's final branch when the block may be twisted, else null.
CGINS *twistable_branch(BB *bb) {
    if (bb->BB_num < 0 || bb->BB_ending_type != BB_LOGIF || !BB_Offsets) return nullptr;
    if (BB_branch(bb, 0) != bb && BB_branch(bb, 1) != bb) return nullptr;
    CGINS *br = last_real_insn(bb);
    if (!br || br->CGINS_ins->INS_opcode != MOP_bc || br->CGINS_ins->INS_nopnds < 4) return nullptr;
    const INS *ins = br->CGINS_ins;
    int32_t bo = literal(ins->INS_opnd[1], -1), bi = literal(ins->INS_opnd[2], -1);
    if (bo != 4 && bo != 5 && bo != 12 && bo != 13) return nullptr;
    if (bi < 0 || bi > 2 || br->CGINS_opnd_reg[0] != c0_row()) return nullptr;
    if (!Label_Names_Block(Label_Text(ins->INS_opnd[3]), bb)) return nullptr;
    int64_t size = int64_t(BB_End_Offset(bb)) - int64_t(BB_Offsets[bb->BB_num]);
    if (size >= Twist_Reach) return nullptr;
    // The field must hold a compare's answer: the last writer of c0 before the branch.
    for (const CGINS *cg = br->CGINS_prev; cg; cg = cg->CGINS_prev)
        if (writes_c0(cg)) return Is_Compare_Opcode(cg->CGINS_ins->INS_opcode) ? br : nullptr;
    return nullptr;
}

}  // namespace

void Emit_Loop_Twist(BB *bb) {
    Bb_Emit.twist_pending = 0;
    if (!Trace_On(TK_SWITCH, 44) || (Object_Format == OFORM_XML && Fakedata_Flag)) return;
    CGINS *br = twistable_branch(bb);
    if (!br) return;
    int32_t n = ++Loop_Twist_Count;
    char clx[32], cly[32], clz[32];
    snprintf(clx, sizeof clx, "CLX.%1d", int(n));
    snprintf(cly, sizeof cly, "CLY.%1d", int(n));
    snprintf(clz, sizeof clz, "CLZ.%1d", int(n));
    FILE *f = Asm_Out_File;
    fprintf(f, "\tb\t%s\n%s:\n", clx, cly);
    Count_Emitted_Insts(1);
    INS *ins = br->CGINS_ins;
    ins->INS_opnd[1] = Gen_Literal_TN(literal(ins->INS_opnd[1], 0) ^ 8, 4, 0);
    ins->INS_opnd[3] = Gen_String_Literal_TN(clz, 0);
    fprintf(f, "\t%s\n", sPrint_CGINS(br, CGT_OUTPUT));
    fprintf(f, "%s:\n", clx);
    // The branch stays in its place as the jump back to the test.
    ins->INS_opcode = MOP_b;
    ins->INS_nopnds = 1;
    ins->INS_opnd[0] = Gen_String_Literal_TN(cly, 0);
    br->CGINS_opnd_reg[0] = 0;
    Bb_Emit.twist_pending = n;
    if (Trace_File) fprintf(Trace_File, "Loop twisting done in BB: %d\n", int(bb->BB_num));
}

void Emit_Loop_Twist_End() {
    if (!Bb_Emit.twist_pending) return;
    fprintf(Asm_Out_File, "CLZ.%1d:\n", int(Bb_Emit.twist_pending));
    Bb_Emit.twist_pending = 0;
}
