// Machine instructions of the frame code. Allocation is over when they are made, so each one
// carries its registers as rows; the TNs only keep the instruction well formed for the
// printers and the dumps.
#include "codegen/emit/emit_frame_insn.h"

#include <cstdio>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_unit_setup.h"
#include "core/diag/diag.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/shared/reg_tn.h"

namespace {

// Turns hardware register numbers and names into register-table rows and builds instructions that
// carry those rows. The tables below are filled on the first lookup and kept until
// Frame_Regs_Reset, so callers need no setup call. Operands made by the small builders go to
// Frame_Insn, which pairs each TN with its row. Row 0 means "no register" throughout.
FRAME_REGS Regs;
bool Regs_Known = false;
int32_t Gpr_Rows[32], Fpr_Rows[32];

// Rows of one class by hardware number: names of the form <letter><n>, one component, of the
// given width.
void map_class(char letter, int32_t width, int32_t *rows) {
    for (int32_t n = 0; n < 32; n++) rows[n] = 0;
    // Starts at 1 because row 0 is kept for "none".
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        const CRDT &c = CRDT_Rows[r];
        if (!c.CRDT_name || c.CRDT_name[0] != letter || c.CRDT_ncomp > 1 || c.CRDT_width != width) continue;
        int32_t n = -1;
        char tail = 0;
        // The %c catches trailing text: "r12" converts one item and passes, "r12x" converts two
        // and is skipped, "rtoc" converts none.
        if (sscanf(c.CRDT_name + 1, "%d%c", &n, &tail) != 1 || n < 0 || n > 31) continue;
        // The first matching row wins; later rows with the same number are ignored.
        if (!rows[n]) rows[n] = r;
    }
}

void learn_regs() {
    if (Regs_Known) return;
    map_class('r', 32, Gpr_Rows);
    map_class('f', 64, Fpr_Rows);
    Regs.r0 = Gpr_Rows[0];
    Regs.r11 = Gpr_Rows[11];
    Regs.r12 = Gpr_Rows[12];
    Regs.r31 = Gpr_Rows[31];
    Regs.sp = find_reg_named("sp");
    Regs.lr = find_reg_named("l8");
    Regs.rtoc = find_reg_named("rtoc");
    // A row of 0 must not get through: Frame_Insn would take it for an instruction without a
    // result.
    if (!Regs.r0 || !Regs.r11 || !Regs.r12 || !Regs.sp || !Regs.lr)
        VX_INTERNAL_ERROR("frame registers missing from the register table");
    Regs_Known = true;
}

}  // namespace

const FRAME_REGS &Frame_Regs() {
    learn_regs();
    return Regs;
}

int32_t Gpr_Row(int32_t n) {
    learn_regs();
    return n >= 0 && n < 32 ? Gpr_Rows[n] : 0;
}

int32_t Fpr_Row(int32_t n) {
    learn_regs();
    return n >= 0 && n < 32 ? Fpr_Rows[n] : 0;
}

TN *Frame_Reg_TN(int32_t row) {
    const FRAME_REGS &r = Frame_Regs();
    // The unit's own sp and r0 TNs take precedence over the table's.
    if (row == r.sp && Sp_TN) return Sp_TN;
    if (row == r.r0 && R0_TN) return R0_TN;
    if (row > 0 && row < CRDT_ROW_COUNT && CRDT_Rows[row].CRDT_tn) return CRDT_Rows[row].CRDT_tn;
    return New_Reg_TN(row);
}

FRAME_OPND Reg_Opnd(int32_t row) { return FRAME_OPND{Frame_Reg_TN(row), row}; }

FRAME_OPND Lit_Opnd(int32_t value) { return FRAME_OPND{Gen_Literal_TN(value, 4, 0), 0}; }

FRAME_OPND Text_Opnd(const char *text) { return FRAME_OPND{Gen_String_Literal_TN(text, 0), 0}; }

CGINS *Frame_Insn(int32_t opcode, int32_t res_row, std::initializer_list<FRAME_OPND> opnds) {
    TN *tns[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t n = 0;
    for (const FRAME_OPND &o : opnds)
        if (n < 4) tns[n++] = o.tn;
    TN *result = res_row ? Frame_Reg_TN(res_row) : nullptr;
    CGINS *cg = Gen_CGINS(opcode, nullptr, result, 4, res_row ? 0 : 1, n, tns[0], tns[1], tns[2], tns[3]);
    int32_t k = 0;
    // Rows are stored after creation, in the same order as the TNs, so operand k and its row stay
    // matched.
    for (const FRAME_OPND &o : opnds)
        if (k < 4) cg->CGINS_opnd_reg[k++] = int16_t(o.row);
    cg->CGINS_res_reg = int16_t(res_row);
    return cg;
}

CGINS *Frame_Copy(int32_t to_row, int32_t from_row) {
    // Or-immediate reads r0 as a register, where addi would take it as zero, so any general
    // register can be the source.
    return Frame_Insn(MOP_oril, to_row, {Reg_Opnd(from_row), Lit_Opnd(0)});
}

// Clearing the flag is enough, as the next lookup refills both tables and Regs.
void Frame_Regs_Reset() { Regs_Known = false; }
