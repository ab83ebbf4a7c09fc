// The unit-level part of emission: the function start with its frame code, offset estimate and
// section lines, the function end, and the jump tables of the unit's variable gotos. The saves
// that register usage put into the prologue block are addressed from the allocated frame (or
// from r11, the caller's sp), so the frame allocation goes in front of them and the restores
// come before the instruction that pops the frame; the PE dialects save below the caller's sp
// before allocating and keep their own order.
#include "codegen/emit/emit_function.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_frame_insn.h"
#include "codegen/emit/emit_frame_unit.h"
#include "codegen/emit/emit_interrupt.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand_call.h"
#include "codegen/output/xml_elements.h"
#include "codegen/output/xml_hooks.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/run/outputs.h"
#include "core/ir/ir_unit.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/tn_reload.h"

namespace {

constexpr uint32_t CGF_TOC_SPILL = 1u << 28;

const char *routine_name() {
    const ST *s = First_BB && First_BB->BB_entry ? First_BB->BB_entry->BB_entry_name : nullptr;
    return s ? ST_Name_Text(s, "") : "";
}

// Moves the instructions of from in front of those of to.
void prepend_list(BB *to, BB *from) {
    if (!from->BB_firstCG) return;
    if (to->BB_firstCG) {
        from->BB_lastCG->CGINS_next = to->BB_firstCG;
        to->BB_firstCG->CGINS_prev = from->BB_lastCG;
    } else {
        to->BB_lastCG = from->BB_lastCG;
    }
    to->BB_firstCG = from->BB_firstCG;
    from->BB_firstCG = from->BB_lastCG = nullptr;
}

void build_frame_code() {
    const FRAME_REGS &r = Frame_Regs();
    int32_t size = Frame_Len;
    if (size == 0) return;
    int32_t fits = Frame_Disp_Fits(size);
    if (Object_Format == OFORM_WINNT || Object_Format == OFORM_WINCE) {
        if (Object_Format == OFORM_WINNT && size > 4096) Build_Stack_Probes(Varargs_Save_BB, size);
        Build_Frame_Alloc(Varargs_Save_BB, size);
        if (Frame_Pointer_Used) Append_CGINS_To_BB(Varargs_Save_BB, Frame_Copy(r.r31, r.sp));
        if (!fits)
            Append_CGINS_To_BB(Frame_Pop_BB, Frame_Insn(MOP_l, r.sp, {Reg_Opnd(r.sp), Lit_Opnd(0)}));
        else
            Append_CGINS_To_BB(Frame_Pop_BB, Frame_Insn(MOP_addi, r.sp, {Reg_Opnd(Frame_Pointer_Used ? r.r31 : r.sp),
                                                                          Lit_Opnd(size)}));
        return;
    }
    BB alloc{};
    if (!fits || Frame_Pointer_Used) Append_CGINS_To_BB(&alloc, Frame_Copy(r.r11, r.sp));
    Build_Frame_Alloc(&alloc, size);
    prepend_list(&Prologue_BB, &alloc);
    if (Frame_Pointer_Used) Append_CGINS_To_BB(Varargs_Save_BB, Frame_Copy(r.r31, r.sp));
    if (Object_Format == OFORM_QXV || Object_Format == OFORM_EABI || Object_Format == OFORM_XML)
        Build_Varargs_Saves(Varargs_Save_BB, Float_Varargs_Save_BB);
    // The instruction that sets r11 comes first, the one that moves sp last: the restores go
    // between them.
    if (!fits) {
        Append_CGINS_To_BB(Frame_Pop_BB, Frame_Insn(MOP_l, r.r11, {Reg_Opnd(r.sp), Lit_Opnd(0)}));
        Append_CGINS_To_BB(Frame_Pop_BB, Frame_Copy(r.sp, r.r11));
    } else if (Frame_Pointer_Used) {
        Append_CGINS_To_BB(Frame_Pop_BB, Frame_Insn(MOP_addi, r.r11, {Reg_Opnd(r.r31), Lit_Opnd(size)}));
        Append_CGINS_To_BB(Frame_Pop_BB, Frame_Copy(r.sp, r.r11));
    } else {
        Append_CGINS_To_BB(Frame_Pop_BB, Frame_Insn(MOP_addi, r.sp, {Reg_Opnd(r.sp), Lit_Opnd(size)}));
    }
}

void build_common_return() {
    char label[512];
    snprintf(label, sizeof label, "CLRET.%s", routine_name());
    Append_CGINS_To_BB(Common_Return_BB, Frame_Insn(MOP_b, 0, {Text_Opnd(label)}));
}

void build_toc_save() {
    if (!TOC_Save_Temp || !PIC_Base_TN) return;
    const FRAME_REGS &r = Frame_Regs();
    TOC_Save_CGINS = Gen_TN_Spill(TOC_Save_Temp, PIC_Base_TN);
    for (CGINS *cg = TOC_Save_CGINS; cg; cg = cg->CGINS_next) {
        cg->CGINS_flags |= CGF_TOC_SPILL;
        cg->CGINS_opnd_reg[0] = int16_t(r.rtoc);
        cg->CGINS_opnd_reg[1] = int16_t(r.sp);
    }
    if (Object_Format != OFORM_WINNT) return;
    TOC_Reload_CGINS = Gen_TN_Reload(TOC_Save_Temp, PIC_Base_TN);
    for (CGINS *cg = TOC_Reload_CGINS; cg; cg = cg->CGINS_next) {
        cg->CGINS_flags |= CGF_TOC_SPILL;
        cg->CGINS_res_reg = int16_t(r.rtoc);
        cg->CGINS_opnd_reg[0] = int16_t(r.sp);
    }
}

void write_section_lines() {
    if (Object_Format == OFORM_WINNT || Object_Format == OFORM_WINCE || Object_Format == OFORM_XML) return;
    fprintf(Asm_Out_File, "\t%s\n", Text_Section_Dir);
    fprintf(Asm_Out_File, "\t.align\t4\n");
}

}  // namespace

void Emit_Function_Start() {
    const CTRL_VAL *targ = Ctrl_List(CTRL_targ);
    Variant_750gx = targ && targ->text && Str_Case_Cmp(targ->text, "750gx_dd11_8") == 0 ? 1 : 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_label && (bb->BB_label->ST_moreflags & (1u << 6))) bb->BB_flag &= ~BBF_ENTRY;
    Learn_Frame_Run_Values();
    Emit_Interrupt_Entry(0);
    Profile_Block_Labels = Trace_On(-3, 0x20) || (Ctrl_Int(CTRL_prof) & 4) ? 1 : 0;
    Init_Frame_Pseudo_BBs();
    Frame_Pointer_Used = (Symbolic_Debug_Mode & 0x8) ? 1 : 0;
    if (!No_Return_Insn) {
        const FRAME_REGS &r = Frame_Regs();
        Append_CGINS_To_BB(Return_List_BB, Frame_Insn(MOP_blr, 0, {Reg_Opnd(r.lr), Lit_Opnd(0x14), Lit_Opnd(0)}));
    }
    Build_After_Call_Set();
    build_frame_code();
    if (Single_Return_Mode()) build_common_return();
    build_toc_save();
    Estimate_BB_Offsets();
    write_section_lines();
}

void Emit_Function_End() {
    if (Object_Format == OFORM_XML) Xml_Routine_End_Hook();
    Emitted_Insts = 0;
}

namespace {

void open_tables(bool *any) {
    if (!*any && !Switch_In_Text_Flag) {
        bool pe = Object_Format == OFORM_WINNT || Object_Format == OFORM_WINCE;
        fprintf(Asm_Out_File, "\t%s\n\t%s\t%d\n", Rdata_Section_Dir, ".align", pe ? 3 : 8);
    }
    *any = true;
}

// The table of a computed goto that is never reached went with its block, and a unit left out
// writes none; the table's symbol is still a static variable of the file (debug output gives it
// a location), so it is defined, with no entries. A list symbol of any other kind is defined
// where it belongs, or nowhere.
void define_unwritten_tables(std::unordered_set<const ST *> *written, bool *any) {
    for (const ST *list : IR_Unit_Jump_Table_Syms()) {
        if (ST_Class(list) != CLASS_VAR || ST_Sclass(list) != SC_STATIC) continue;
        if (!written->insert(list).second) continue;
        open_tables(any);
        fprintf(Asm_Out_File, "\t%s\t%d\n%s:\n", ".align", 4, ST_Name_Text(list, ""));
    }
}

}  // namespace

void Emit_Skipped_Unit_Jump_Tables() {
    bool any = false;
    std::unordered_set<const ST *> written;
    define_unwritten_tables(&written, &any);
    if (any) fprintf(Asm_Out_File, "\t%s\n", Text_Section_Dir);
}

void Emit_Jump_Tables() {
    bool any = false;
    std::unordered_set<const ST *> written;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (bb->BB_ending_type != BB_VARGOTO || !BB_vargoto_listvar(bb) || BB_vargoto(bb) == Sp_TN) continue;
        open_tables(&any);
        written.insert(BB_vargoto_listvar(bb));
        const char *label = ST_Name_Text(BB_vargoto_listvar(bb), "");
        fprintf(Asm_Out_File, "\t%s\t%d\n%s:\n", ".align", 4, label);
        if (TOC_Flag) EmiT_TOC(Asm_Out_File, label, 0);
        BB **targets = BB_vargoto_branches(bb);
        intptr_t count = targets ? BB_vargoto_cnt(bb) : 0;
        for (intptr_t i = 0; i < count; i++) {
            if (!targets[i]) continue;
            fprintf(Asm_Out_File, "\t%s\tL..%lld\n", Tcon_Settings.word_dir,
                    static_cast<long long>(targets[i]->BB_num) + Label_Base);
        }
    }
    define_unwritten_tables(&written, &any);
    if (any) fprintf(Asm_Out_File, "\t%s\n", Text_Section_Dir);
}
