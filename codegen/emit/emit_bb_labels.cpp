// The label lines in front of a block's instructions: the user label ("Lb..n"), the block's own
// "L..n" label with its optional comment, and the global labels that profiling asks for.
#include <cstdio>

#include "codegen/emit/emit_bb.h"
#include "codegen/emit/emit_bb_state.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "core/unit/bb.h"
#include "core/ir/line_map.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "debuginfo/hooks.h"

namespace {

// Indexed by BB_ending_type. Entry 0, "XX", also stands in for any value outside 0 to 6.
const char *const Ending_Names[7] = {"XX", "GOTO", "LOGIF", "VARGOTO", "RETURN", "DOHEAD", "DOTAIL"};

const char *user_label_name(const ST *label) {
    const char *u = label ? label->STL_uname : nullptr;
    return u && *u ? u : nullptr;
}

}  // namespace

// Leaves the line open: Emit_Block_Labels puts this text behind "L..n:" and writes the newline
// itself.
void Emit_Label_Comment(BB *bb) {
    if (bb->BB_num == -1) return;
    FILE *f = Asm_Out_File;
    fprintf(f, "\t%s %s:BB%1d ", "#", Routine_Name(), int(bb->BB_num));
    if (const ST *l = bb->BB_label) {
        if (const char *u = user_label_name(l))
            fprintf(f, "L%s ", u);
        else
            fprintf(f, "L%1d ", int(Label_Number(l)));
    }
    int32_t t = bb->BB_ending_type;
    fprintf(f, "NL:%1d (%s)", int(bb->BB_nest), Ending_Names[t >= 0 && t < 7 ? t : 0]);
}

void Emit_Block_Labels(BB *bb) {
    FILE *f = Asm_Out_File;
    if (ST *l = bb->BB_label) {
        const char *u = user_label_name(l);
        // Bit 7 of ST_flags decides whether "Lb..n:" is written; a named label without it can
        // still get its LABEL comment.
        bool numbered = (l->ST_flags & (1u << 7)) != 0;
        if (numbered) fprintf(f, "Lb..%d:", int(Label_Number(l)));
        // "Lb..n:" left its line open, so either the LABEL comment or a bare newline must end it.
        if (Emit_Label_Comments && u)
            fprintf(f, "\t%s LABEL: %s\n", "#", u);
        else if (numbered)
            fputc('\n', f);
        if (u && Dbg_Hooks.label) Dbg_Hooks.label(bb);
    }
    // Under Emit_Label_Comments even blocks that are no branch target get a label, but
    // BBF_NO_ENDING suppresses it in both cases.
    if (bb->BB_num != -1 && !(bb->BB_flag & BBF_NO_ENDING) &&
        ((bb->BB_flag & BBF_BRANCH_TARGET) || Emit_Label_Comments)) {
        // Label_Base shifts the label but not the comment: with a base of 100, block 3 is
        // "L..103:" and its comment says BB3.
        fprintf(f, "L..%d:", int(bb->BB_num + Label_Base));
        if (Emit_Label_Comments) Emit_Label_Comment(bb);
        fputc('\n', f);
    }
    if (Profile_Block_Labels && !(bb->BB_flag & BBF_ENTRY) && bb->BB_num != -1) {
        int32_t first = Get_File_Line(bb->BB_first_line), second = Get_File_Line(bb->BB_last_line);
        fprintf(f, ".BB%d_%d_%d_%s:\n", int(bb->BB_num), int(first), int(second), Routine_Name());
        fprintf(f, "\t%s\t.BB%d_%d_%d_%s\n", ".globl", int(bb->BB_num), int(first), int(second), Routine_Name());
    }
}
