// The frame code of a unit: the frame allocation (one stwu, or the r12 form for frames beyond
// 16 bits), the stack probes of the winnt dialect, the variable-argument saves, and the state
// the block emitter reads besides: the frame-pop and return lists, the set of blocks that may
// follow a call (only those restore the link register), the estimated block offsets.
#include "codegen/emit/emit_frame.h"

#include <cstring>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/emit/emit_frame_insn.h"
#include "codegen/emit/emit_frame_unit.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/output/xml_elements.h"
#include "codegen/cgins_text.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/diag/trace.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/reg_usage.h"

BB *Frame_Pop_BB = nullptr;
BB *Restore_FP_BB = nullptr;
BB *Return_List_BB = nullptr;
BB *Epilogue_Out_BB = nullptr;
int32_t *BB_Offsets = nullptr;
int32_t Long_Branch_Mode = 0;
CGINS *Long_Branch_CGINS = nullptr;
int32_t Profile_Block_Labels = 0;
int32_t Variant_750gx = 0;
int32_t Comment_Out_Mem_Refs = 0;
int32_t C0_Row = 0;
int32_t Hooksrc_Value = 0;
int32_t No_Return_Insn = 0;
int32_t Millicode_Used = 0;
const char *Varargs_Label = nullptr;

namespace {

bool Run_Values_Known = false;
int32_t Varargs_Label_Count = 0;
char Varargs_Label_Text[32];
// The records behind the pseudo-blocks of the unit.
BB Pseudo_Frame_Pop, Pseudo_Return_List, Pseudo_Epilogue_Out, Pseudo_Varargs, Pseudo_Float_Varargs, Pseudo_Common_Return;

BB *fresh(BB *bb) {
    *bb = BB{};
    bb->BB_id = bb->BB_num = -1;
    return bb;
}

}  // namespace

void Learn_Frame_Run_Values() {
    if (Run_Values_Known) return;
    Comment_Out_Mem_Refs = Trace_On(21, 0x80) ? 1 : 0;
    C0_Row = find_reg_named("c0");
    Hooksrc_Value = Ctrl_Int(CTRL_hooksrc);
    Run_Values_Known = true;
}

void Emit_Frame_Unit_Clear() {
    Frame_Pop_BB = Restore_FP_BB = Return_List_BB = Epilogue_Out_BB = nullptr;
    Varargs_Save_BB = Float_Varargs_Save_BB = Common_Return_BB = nullptr;
    BB_Offsets = nullptr;
    Long_Branch_Mode = 0;
    Long_Branch_CGINS = nullptr;
    Varargs_Label = nullptr;
    After_Call_Set_Reset();
}

void Init_Frame_Pseudo_BBs() {
    Frame_Pop_BB = fresh(&Pseudo_Frame_Pop);
    Return_List_BB = fresh(&Pseudo_Return_List);
    Epilogue_Out_BB = fresh(&Pseudo_Epilogue_Out);
    Varargs_Save_BB = fresh(&Pseudo_Varargs);
    Float_Varargs_Save_BB = fresh(&Pseudo_Float_Varargs);
    Common_Return_BB = fresh(&Pseudo_Common_Return);
    // Return blocks that set r31 again first restore the same registers as every other one.
    Restore_FP_BB = &Epilogue_BB;
    Prologue_BB.BB_id = Prologue_BB.BB_num = -1;
    Epilogue_BB.BB_id = Epilogue_BB.BB_num = -1;
    Varargs_Label = nullptr;
}

int32_t In_After_Call_Set(const BB *bb) { return Frame_After_Call_Member(bb); }

int32_t Single_Return_Mode() { return Return_Point_Flag ? 1 : 0; }

int32_t Frame_Disp_Fits(int32_t size) {
    bool short_link = Object_Format == OFORM_QXV || Object_Format == OFORM_EABI || Object_Format == OFORM_XML;
    int64_t reserved;
    if (!Unit_Is_Leaf)
        reserved = short_link ? 4 : 8;
    else
        reserved = GRA_Float_Candidate && !short_link ? 4 : 0;
    int64_t disp = -(int64_t(size) + reserved);
    return disp >= -32768 && disp <= 32767 ? 1 : 0;
}

void Append_CGINS_To_BB(BB *bb, CGINS *cg) {
    if (!bb || !cg) VX_INTERNAL_ERROR("Append_CGINS_To_BB: no block or no instruction");
    // A chain of instructions (a split load) goes in whole.
    while (cg) {
        CGINS *next = cg->CGINS_next;
        Insert_CGINS(bb, cg, nullptr, 0);
        cg = next;
    }
}

void Build_Frame_Alloc(BB *bb, int32_t size) {
    const FRAME_REGS &r = Frame_Regs();
    uint32_t neg = 0u - uint32_t(size);
    if (Frame_Disp_Fits(size)) {
        Append_CGINS_To_BB(bb, Frame_Insn(MOP_stu, 0, {Reg_Opnd(r.sp), Reg_Opnd(r.sp), Lit_Opnd(int32_t(neg))}));
        return;
    }
    // The halves are joined by ori, which does not sign-extend, so the high half needs no carry.
    int32_t high = int32_t(int16_t(uint16_t(neg >> 16)));
    int32_t low = int32_t(neg & 0xFFFFu);
    Append_CGINS_To_BB(bb, Frame_Insn(MOP_addis, r.r12, {Reg_Opnd(r.r0), Lit_Opnd(high)}));
    if (low) Append_CGINS_To_BB(bb, Frame_Insn(MOP_oril, r.r12, {Reg_Opnd(r.r12), Lit_Opnd(low)}));
    Append_CGINS_To_BB(bb, Frame_Insn(MOP_stux, 0, {Reg_Opnd(r.sp), Reg_Opnd(r.sp), Reg_Opnd(r.r12)}));
}

void Build_Stack_Probes(BB *bb, int32_t size) {
    if (size <= 4096) return;
    const FRAME_REGS &r = Frame_Regs();
    int32_t n = (size - 4097) / 4096 + 1;
    if (size < 32768) {
        for (int32_t i = 1; i <= n; i++)
            Append_CGINS_To_BB(bb, Frame_Insn(MOP_l, r.r0, {Reg_Opnd(r.sp), Lit_Opnd(-4096 * i)}));
        return;
    }
    // Beyond 32 KiB the pages are touched through r12, which walks down 32 KiB at a time.
    Append_CGINS_To_BB(bb, Frame_Insn(MOP_addi, r.r12, {Reg_Opnd(r.sp), Lit_Opnd(-32768)}));
    int32_t disp = 0x7000;
    for (int32_t made = 0; made < n; made++) {
        if (disp == -0x8000) {
            Append_CGINS_To_BB(bb, Frame_Insn(MOP_lu, r.r0, {Reg_Opnd(r.r12), Lit_Opnd(-0x8000)}));
            disp = -0x1000;
            continue;
        }
        Append_CGINS_To_BB(bb, Frame_Insn(MOP_l, r.r0, {Reg_Opnd(r.r12), Lit_Opnd(disp)}));
        disp -= 0x1000;
    }
}

void Build_Varargs_Saves(BB *bb, BB *float_bb) {
    const ST *entry = First_BB && First_BB->BB_entry ? First_BB->BB_entry->BB_entry_name : nullptr;
    if (!entry || !(entry->ST_moreflags & (1u << 8))) return;
    if (!Reg_Save_Sym) VX_INTERNAL_ERROR("variable-argument routine without a register save buffer");
    const FRAME_REGS &r = Frame_Regs();
    snprintf(Varargs_Label_Text, sizeof Varargs_Label_Text, "L..VS.%d", int(++Varargs_Label_Count));
    Varargs_Label = Varargs_Label_Text;
    int32_t base = Reg_Save_Sym->ST_base == Stack_Sym ? r.sp : r.r31;
    int32_t offset = Reg_Save_Sym->ST_ofst;
    for (int32_t i = 0; i < 8; i++)
        Append_CGINS_To_BB(bb, Frame_Insn(MOP_st, 0, {Reg_Opnd(Gpr_Row(3 + i)), Reg_Opnd(base), Lit_Opnd(offset + 4 * i)}));
    if (!Hard_Float || !float_bb) return;
    for (int32_t i = 0; i < 8; i++)
        Append_CGINS_To_BB(float_bb, Frame_Insn(MOP_stfd, 0, {Reg_Opnd(Fpr_Row(1 + i)), Reg_Opnd(base),
                                                              Lit_Opnd(offset + 32 + 8 * i)}));
}

void Emit_Frame_Reset() {
    Frame_Pop_BB = Restore_FP_BB = Return_List_BB = Epilogue_Out_BB = nullptr;
    BB_Offsets = nullptr;
    Long_Branch_Mode = 0;
    Long_Branch_CGINS = nullptr;
    Profile_Block_Labels = Variant_750gx = Comment_Out_Mem_Refs = C0_Row = Hooksrc_Value = 0;
    No_Return_Insn = Millicode_Used = 0;
    Varargs_Label = nullptr;
    Varargs_Label_Count = 0;
    Run_Values_Known = false;
    Frame_Regs_Reset();
    Emit_Frame_Unit_Clear();
}
