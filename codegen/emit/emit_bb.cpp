// Block emission: one basic block as assembly text, in a fixed order of steps: the floating-use
// flag, the entry lines and prologue of an entry block, the epilogue's build, the labels, the
// instructions (a self-looping block twisted first when asked), the debug hooks of the
// routine's entry and end, and the epilogue itself. The pseudo-blocks of the frame code go
// through the same routine.
#include "codegen/emit/emit_bb.h"

#include <cstdio>
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/emit/emit_bb_state.h"
#include "codegen/emit/emit_comments.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/output/file_begin_end.h"
#include "codegen/expand/ppc_expand.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/run/flags.h"
#include "core/md/opcode_codes.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/unit/tree_node.h"
#include "debuginfo/hooks.h"
#include "regalloc/shared/reg_usage.h"

// Writes one basic block as assembly text and, around it, whatever its place in the routine calls
// for: entry lines and prologue, epilogue, debug hooks and closing lines. Emit_BB decides from the
// block's flags, its ending and its position which of these apply and runs them in a fixed order.
// Bb_Emit carries state between blocks and helpers, such as open merge sections and the pending
// end label; the routine's last block clears most of it through Emit_Routine_End_Lines.
int32_t Long_Branch_Count = 0, PIC_Label_Count = 0;
BB_EMIT_STATE Bb_Emit;

int32_t BB_Is_Last(const BB *bb) {
    // The pseudo-blocks may also have no successor, so they are ruled out by address here and by
    // number below.
    if (!bb || bb == &Prologue_BB || bb == &Epilogue_BB) return 0;
    return bb->BB_num != -1 && !bb->BB_next;
}

const char *Routine_Name() { return Cur_PU_Name ? Cur_PU_Name : ""; }

int32_t Label_Number(const ST *label) {
    int32_t n = 0;
    // The first four bytes behind ST_name are read as an integer, not as text. memcpy does this
    // without any demand on alignment. A null label or name gives 0.
    if (label && label->ST_name) memcpy(&n, label->ST_name, sizeof n);
    return n;
}

ST *Call_Callee_Symbol(const CGINS *cg) {
    const ND *tree = cg && cg->CGINS_ins ? cg->CGINS_ins->INS_AST : nullptr;
    if (!tree || tree->ND_op != TO_CALL || ND_Kid_Count(tree) == 0) return nullptr;
    const ND *callee = ND_Kid(tree, 0);
    // A callee that is not a plain identifier, as in a call through a pointer, has no symbol and
    // gives null.
    return callee->ND_op == TK_ID ? static_cast<ST *>(callee->ND_val) : nullptr;
}

int32_t Emit_TOC_Addressing() {
    int32_t toc = Object_Format == OFORM_AIX || Object_Format == OFORM_WINNT || Object_Format == OFORM_GNU;
    // The trace switch inverts the default of the object format, in both directions.
    return Trace_On(21, 0x40) ? !toc : toc;
}

namespace {

bool is_return_point(const BB *bb) {
    // A pseudo-block does not count as a return point, so emitting one through Emit_BB does not
    // start another epilogue.
    if (bb->BB_num == -1) return false;
    // In single-return mode the chain's last block carries the epilogue, whatever its ending type.
    return bb->BB_ending_type == BB_RETURN || (BB_Is_Last(bb) && Single_Return_Mode());
}

ST *entry_symbol(const BB *bb) { return bb->BB_entry ? bb->BB_entry->BB_entry_name : nullptr; }
int32_t entry_line(const BB *bb) { return bb->BB_entry ? bb->BB_entry->BB_entry_line : 0; }

// Called once per entry block: from entry_block before the instructions, or from Emit_BB after
// them when BB_ENTRY_DEBUG_LATE is set. Both places test the same flag, so they must be changed
// together.
void routine_entry_hook(BB *bb) {
    if (Dbg_Hooks.routine_entry) Dbg_Hooks.routine_entry(entry_symbol(bb), entry_line(bb));
    if (Fsm_Value) Emit_Source_Lines(entry_line(bb));
}

// Step 1: the trailer declares the floating-point support when any result is floating.
void note_float_use(const BB *bb) {
    for (const INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        const TN *t = c->INSCH_ins ? c->INSCH_ins->INS_TN : nullptr;
        // The flag is only ever set here, so one floating result in any block is enough.
        if (t && (t->TN_flags & TN_FLOAT)) Fltused_Flag = 1;
        // The chain may run on past the block's last cell; what follows is not the block's own.
        if (c == bb->BB_lastINSCH) break;
    }
}

void entry_block(BB *bb) {
    ST *s = entry_symbol(bb);
    Emit_Entry_Lines(bb);
    if (Dbg_Hooks.routine_start) Dbg_Hooks.routine_start(s, entry_line(bb));
    if (Fsm_Value) {
        Emit_Var_Comments();
        Emit_Param_Comments(s);
        // The symbol's own line is preferred; a missing symbol or a line of 0 falls back to the
        // entry's line.
        Emit_Source_Lines(s && s->ST_linenum ? s->ST_linenum : entry_line(bb));
    }
    Emit_Prologue();
    const char *name = s && s->ST_name ? s->ST_name : "";
    // Stays on for the later blocks of the routine until Emit_Routine_End_Lines clears it.
    if (s && (s->ST_moreflags & STM_VFE) && strncmp(name, "__VFE_", 6) == 0) Bb_Emit.vfe_mode = 1;
    if (Object_Format == OFORM_WINNT || Object_Format == OFORM_WINCE) fprintf(Asm_Out_File, "%s.b:\n", name);
    if (!(bb->BB_flag & BB_ENTRY_DEBUG_LATE)) routine_entry_hook(bb);
}

// Step 7: the TOC save of the entry and the TOC reload of a block entered from outside.
void toc_lines(BB *bb) {
    // A block that restores the frame pointer gets no TOC save, even when it is an entry.
    if ((bb->BB_flag & BBF_ENTRY) && TOC_Save_CGINS && !(bb->BB_moreflag & BB_MORE_RESTORE_FP))
        Emit_Split_Insn(TOC_Save_CGINS);
    if (Object_Format == OFORM_WINNT && bb->BB_label && (bb->BB_label->ST_moreflags & STM_TOC_RELOAD) &&
        TOC_Reload_CGINS)
        Emit_Split_Insn(TOC_Reload_CGINS);
}

}  // namespace

// The order of the steps is the order of the text. The entry part comes before the labels, the
// epilogue text follows the instructions, and the routine's closing lines come after the epilogue.
// A null block is ignored.
void Emit_BB(BB *bb) {
    if (!bb) return;
    note_float_use(bb);
    bool entry = (bb->BB_flag & BBF_ENTRY) != 0;
    bool ret = is_return_point(bb);
    bool last = BB_Is_Last(bb);
    if (entry) entry_block(bb);
    // Built ahead of the block's own text, though Emit_Epilogue writes it only after the
    // instructions.
    if (ret) Build_Epilogue(bb);
    Emit_Block_Labels(bb);
    toc_lines(bb);
    if (entry && PIC_Regs_Needed && !(Object_Format == OFORM_XML && Fakedata_Flag)) Emit_PIC_Base_Setup(0);
    // Start and end of the twist must enclose the instruction output, since the twist applies to
    // this block alone.
    Emit_Loop_Twist(bb);
    Emit_Block_Insns(bb);
    Emit_Loop_Twist_End();
    if (entry && (bb->BB_flag & BB_ENTRY_DEBUG_LATE)) routine_entry_hook(bb);
    if (last) {
        // Set just for the span in which the last block's epilogue is written, and cleared before
        // the closing lines.
        Bb_Emit.last_block_epilogue = 1;
        // The end line is kept with the routine's first block, not with the last one; without
        // entry data it is 0.
        int32_t end_line = First_BB && First_BB->BB_entry ? First_BB->BB_entry->BB_end_line : 0;
        if (Dbg_Hooks.routine_finish) Dbg_Hooks.routine_finish(end_line);
        if (Fsm_Value) Emit_Source_Lines(end_line);
    }
    if (ret) Emit_Epilogue(bb);
    if (last) {
        Bb_Emit.last_block_epilogue = 0;
        Emit_Routine_End_Lines();
    }
    // A stream's error mark stays set once a write fails, so one test per block also catches
    // failures of the steps above.
    if (Asm_Out_File && ferror(Asm_Out_File)) Report_Msg(MSG_CANT_WRITE, Asm_File_Name);
}

void Emit_Routine_End_Lines() {
    FILE *f = Asm_Out_File;
    if ((Object_Format == OFORM_WINNT || Object_Format == OFORM_WINCE) && Bb_Emit.pending_end_label) {
        fprintf(f, "%s.e:\n", Bb_Emit.pending_end_label);
        // Cleared once written, so that the label cannot appear again at the end of a later
        // routine.
        Bb_Emit.pending_end_label = nullptr;
    }
    if (Object_Format == OFORM_QXV) {
        // The two kinds of merge section are tracked apart; if both are open, two closing lines
        // are written.
        if (Bb_Emit.merge_comdat_open) fputs("\t.merge_end\n", f);
        if (Bb_Emit.merge_other_open) fputs("\t.merge_end\n", f);
        Bb_Emit.merge_comdat_open = Bb_Emit.merge_other_open = 0;
    }
    if (Dbg_Hooks.routine_end) Dbg_Hooks.routine_end();
    if (Fsm_Value) Emit_Size_Comment();
    // These belong to one routine and must not carry over into the next.
    Bb_Emit.vfe_mode = 0;
    Bb_Emit.divide_warned = 0;
}

void Emit_BB_Reset() {
    Long_Branch_Count = 0;
    PIC_Label_Count = 0;
    Loop_Twist_Count = 0;
    // Assigning a fresh state also forgets open merge sections and a pending end label, which a
    // run cut short could leave behind.
    Bb_Emit = BB_EMIT_STATE{};
}
