// Save and restore code of the used callee-saved registers. The save area sits at the top of the
// frame: floating registers highest, general registers below them, then the condition slot; the
// link register goes to the caller's link slot. Slots are addressed from sp after the frame is
// allocated, or from r11 (the caller's sp) when the frame is too large for 16-bit displacements
// or a frame pointer is used. The wince dialect saves below the caller's sp before allocating,
// and may save the general registers through the millicode routines.
#include "codegen/emit/save_restore.h"

#include <cstdio>
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_frame_insn.h"
#include "codegen/expand/expand.h"
#include "codegen/output/file_begin_end.h"
#include "codegen/expand/ppc_expand_call.h"
#include "codegen/output/xml_elements.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/ir/frame_segments.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/reg_usage.h"

uint8_t Save_Restore_Vector[90];
int32_t Save_Restore_Calls = 0;
int32_t Save_Restore_Out_Of_Range = 0;

namespace {

// Set when a slot's displacement does not fit 16 bits.
int32_t Out_Of_Range = 0;

int32_t round_up(int32_t v, int32_t a) { return int32_t((int64_t(v) + a - 1) / a * a); }

struct SAVE_PLAN {
    int32_t g, f;          // lowest saved general and floating register numbers, 32 for none
    int32_t base;          // row of the base register of every slot
    int32_t go, fo, lo, co;
    int32_t link;          // row that carries the link register
    bool millicode;
};

void prologue(CGINS *cg) { Append_CGINS_To_BB(&Prologue_BB, cg); }
void epilogue(CGINS *cg) { Append_CGINS_To_BB(&Epilogue_BB, cg); }

void note_disp(int32_t disp) {
    if (disp >= -32768 && disp <= 32767) return;
    Out_Of_Range = 1;
    Large_Offsets_Pending = 1;
}

CGINS *store(int32_t opcode, int32_t value_row, int32_t base_row, int32_t disp) {
    note_disp(disp);
    return Frame_Insn(opcode, 0, {Reg_Opnd(value_row), Reg_Opnd(base_row), Lit_Opnd(disp)});
}

CGINS *load(int32_t opcode, int32_t result_row, int32_t base_row, int32_t disp) {
    note_disp(disp);
    return Frame_Insn(opcode, result_row, {Reg_Opnd(base_row), Lit_Opnd(disp)});
}

CGINS *branch_to(int32_t opcode, const char *format, int32_t n) {
    char name[32];
    snprintf(name, sizeof name, format, int(n));
    return Frame_Insn(opcode, 0, {Text_Opnd(name)});
}

int32_t lowest_used(const uint8_t *used, int32_t (*row_of)(int32_t)) {
    for (int32_t n = 0; n < 32; n++) {
        int32_t row = row_of(n);
        if (row > 0 && row < 90 && used[row]) return n;
    }
    return 32;
}

int32_t withheld_from(int32_t g) {
    int32_t count = 0;
    for (int32_t n = g; n < 32; n++)
        if (GPR_Reserved[n]) count++;
    return count;
}

void store_frame_size(int32_t size) {
    Frame_Len = size;
    Stack_Size = size;
}

}  // namespace

void Check_Millicode_Tail(const BB *epi) {
    const CGINS *last = epi ? epi->BB_lastCG : nullptr;
    if (!last || last->CGINS_ins->INS_opcode != MOP_b)
        VX_INTERNAL_ERROR("code after branch to millicode (which does not return)");
}

int32_t Gen_Save_Restore(const uint8_t *save, int32_t count) {
    uint8_t used[90] = {};
    if (count > int32_t(sizeof used)) count = int32_t(sizeof used);
    if (save && count > 0) memcpy(used, save, size_t(count));
    memcpy(Save_Restore_Vector, used, sizeof used);
    Save_Restore_Calls++;

    const FRAME_REGS &r = Frame_Regs();
    const int32_t oform = Object_Format;
    const bool wince = oform == OFORM_WINCE, winnt = oform == OFORM_WINNT;
    const bool qxv = oform == OFORM_QXV;
    const int32_t align = (qxv || oform == OFORM_EABI || winnt || wince) ? 8 : 16;
    Millicode_Used = 0;
    No_Return_Insn = 0;
    Out_Of_Range = 0;

    const bool frame_pointer = (Symbolic_Debug_Mode & 0x8) != 0;
    if (frame_pointer && FP_tn && FP_tn->TN_reg > 0 && FP_tn->TN_reg < 90) used[FP_tn->TN_reg] = 1;
    // Set and cleared here: a unit that calls must never inherit the leaf mark of the unit before.
    Unit_Is_Leaf = Unit_Makes_Calls ? 0 : 1;

    SAVE_PLAN p{};
    p.g = lowest_used(used, Gpr_Row);
    p.f = Ctrl_Int(CTRL_sfpe) == 0 ? lowest_used(used, Fpr_Row) : 32;
    p.link = r.r0;

    int32_t size = 8 * (32 - p.f) + 4 * (32 - p.g);
    if (qxv) size -= 4 * withheld_from(p.g);
    if ((qxv || oform == OFORM_EABI || winnt || wince) && CR_Save_Needed) size += 4;
    if ((winnt || wince) && !Unit_Is_Leaf) size += 4;

    const int32_t f0 = Stack_Size;
    if (size <= 0 && !CR_Save_Needed && Unit_Is_Leaf) {
        store_frame_size(f0 == Frame_Segs[1].first_offset ? 0 : round_up(f0, align));
        return Out_Of_Range || Save_Restore_Out_Of_Range ? 1 : 0;
    }
    const int32_t frame = round_up(f0 + size, align);
    store_frame_size(frame);

    if (wince) {
        int32_t k = Ctrl_Int(CTRL_space) >= 3 ? 0 : Ctrl_Int(CTRL_inllev);
        if (p.g + 3 * Unit_Is_Leaf + 2 * k <= 32) {
            p.millicode = true;
            Unit_Is_Leaf = 0;
            p.link = p.g == 32 ? r.r31 : p.g == 14 ? r.r0 : Gpr_Row(p.g);
        }
    }

    p.base = r.sp;
    int32_t f = frame;
    if (!winnt && !wince && (!Frame_Disp_Fits(frame) || frame_pointer)) {
        p.base = r.r11;
        f = 0;
    }

    if (wince) {
        p.go = -4 * (32 - p.g);
        p.lo = Unit_Is_Leaf ? p.go : p.go - 4;
        p.co = CR_Save_Needed ? p.lo - 4 : p.lo;
        p.fo = p.co - 8 * (32 - p.f);
    } else {
        p.fo = f - 8 * (32 - p.f);
        p.go = p.fo - 4 * (32 - p.g);
        if (qxv) p.go += 4 * withheld_from(p.g);
        if (winnt) {
            p.go -= frame;
            p.fo -= frame;
            p.co = p.go - 4;
            p.lo = CR_Save_Needed ? p.go - 8 : p.go - 4;
        } else if (qxv || oform == OFORM_EABI) {
            p.co = p.go - 4;
            p.lo = f + 4;
        } else {
            p.co = f + 4;
            p.lo = f + 8;
        }
    }

    if (!Unit_Is_Leaf) {
        if (p.link != r.r0) prologue(store(MOP_st, p.link, p.base, p.lo));
        prologue(Frame_Insn(MOP_mflr, p.link, {Reg_Opnd(r.lr)}));
        if (p.link == r.r0) epilogue(load(MOP_l, r.r0, p.base, p.lo));
        epilogue(Frame_Insn(MOP_mtlr, r.lr, {Reg_Opnd(p.link)}));
    }
    if (CR_Save_Needed) {
        // mfcr names sp only as a placeholder operand; mtcr's one operand is the register it reads.
        prologue(Frame_Insn(MOP_mfcr, r.r12, {Reg_Opnd(r.sp)}));
        epilogue(load(MOP_l, r.r12, p.base, p.co));
        epilogue(Frame_Insn(MOP_mtcr, find_reg_named("cr_all"), {Reg_Opnd(r.r12)}));
    }
    for (int32_t n = p.f, fo = p.fo; n < 32; n++, fo += 8) {
        prologue(store(MOP_stfd, Fpr_Row(n), p.base, fo));
        epilogue(load(MOP_lfd, Fpr_Row(n), p.base, fo));
    }
    if (p.millicode) {
        if (p.g < 31) {
            prologue(branch_to(MOP_bl, "__savegpr_%d", p.g));
            Save_Routine_Used[p.g] = 1;
        } else if (p.g == 31) {
            int32_t fp_row = FP_tn && FP_tn->TN_reg > 0 ? FP_tn->TN_reg : r.r31;
            prologue(store(MOP_st, fp_row, p.base, -4));
        }
        epilogue(branch_to(MOP_b, "__restgpr_%d", p.g - 1));
        if (p.g >= 1) Restore_Routine_Used[p.g - 1] = 1;
        Millicode_Used = 1;
        No_Return_Insn = 1;
    } else {
        for (int32_t n = p.g, go = p.go; n < 32; n++) {
            if (GPR_Reserved[n]) continue;
            prologue(store(MOP_st, Gpr_Row(n), p.base, go));
            epilogue(load(MOP_l, Gpr_Row(n), p.base, go));
            go += 4;
        }
    }
    if (!Unit_Is_Leaf && p.link == r.r0) prologue(store(MOP_st, r.r0, p.base, p.lo));
    if (CR_Save_Needed) prologue(store(MOP_st, r.r12, p.base, p.co));
    if (p.millicode) Check_Millicode_Tail(&Epilogue_BB);
    return Out_Of_Range || Save_Restore_Out_Of_Range ? 1 : 0;
}
