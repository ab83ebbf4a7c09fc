// The unit loop reads top to bottom as the list of its phases; each phase is one call into
// the folder that owns it, with the phase name set first so that fatal messages and the signal
// report name it, and the post-phase dumps after the phases that have a number.
#include "core/run/unit_loop.h"

#include <cstdio>

#include "codegen/peephole/branch_merge.h"
#include "codegen/code_generation.h"
#include "codegen/emit/emit_function.h"
#include "codegen/output/common_blocks.h"
#include "core/ir/aux_syms.h"
#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/irb/irb_state.h"
#include "core/support/lists.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/run/run.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "debuginfo/hooks.h"
#include "optimizer/alias/alias.h"
#include "optimizer/flow/compress.h"
#include "optimizer/global_opt.h"
#include "optimizer/ipa/ipa.h"
#include "optimizer/flow/range_analysis.h"
#include "optimizer/flow/removed_blocks.h"
#include "optimizer/flow/reorder.h"
#include "regalloc/shared/gra.h"

// Takes the program units one after another through reading, machine set-up, compilation or the
// short path, and release. Run_Units threads the position through: Read_PU needs it, and Ipa_Cor,
// called once on either path, returns the one for the next unit. The steps share Cur_Phase_Name,
// the block chain at First_BB and the pending Cur_Asm_Strings.
TN *Zero_Literal_TN = nullptr;
ND *Const_One_Node = nullptr;
int32_t Unit_Blocks_After_Compress = 0;
void (*Unit_Ready_Hook)() = nullptr;
void (*Alias_Done_Hook)() = nullptr;

namespace {

int32_t count_blocks() {
    int32_t n = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) n++;
    return n;
}

// The format must take exactly one string, the unit's name, which prints as empty when there is
// none.
void progress(int32_t bit, const char *format) {
    if (Diag_Prefix(bit)) printf(format, Cur_PU_Name ? Cur_PU_Name : "");
}

// The first entry stands for the whole unit; null when there are no entries, which the callers
// accept.
ST *unit_routine() { return Num_Entries > 0 && Entry_List ? Entry_List[0] : nullptr; }

// Runs for skipped units too; end_unit pairs it with MDT_Restore.
void mdt_setup() {
    Cur_Phase_Name = "MDT setup";
    MDT_Setup();
    Zero_Literal_TN = Gen_Literal_TN(0, 4, 0);
    Const_One_Node = Make_Int_Const_Node(1, BETYPE_I4);
    if (Symbolic_Debug_Mode & 0x10) Swap_Frame_Segments();
}

// The full phase sequence; returns the position of the next unit.
int32_t compile_unit() {
    Dead_BBs = nullptr;
    Word_Stack_Init(&Irb_True_Stack, 400);
    Word_Stack_Init(&Irb_False_Stack, 400);
    Word_Stack_Init(&Irb_Join_Stack, 400);
    if (Unit_Ready_Hook) Unit_Ready_Hook();

    Range_Analysis_Unit_Start();
    Cur_Phase_Name = "compress_BB";
    progress(8, "Compress_BBs(%s)\n");
    Compress_BBs();
    if (Ctrl_Int(CTRL_mopt) > 1) Merge_Cond_Branches();
    // Counted after the branch merge, so the figure already reflects blocks it removed.
    Unit_Blocks_After_Compress = count_blocks();
    Post_Phase_Dumps(Cur_Phase_Name, 7);

    Cur_Phase_Name = "Interprocedural Analysis";
    progress(8, "Ipa_Cor(%s)\n");
    // Held until the end of the sequence, since the caller needs it only to read the next unit.
    int32_t next = Ipa_Cor();
    Post_Phase_Dumps(Cur_Phase_Name, 5);

    Cur_Phase_Name = "Alias Analysis";
    progress(8, "Alias_Analysis(%s)\n");
    Alias_Analysis();
    if (Alias_Done_Hook) Alias_Done_Hook();

    Cur_Phase_Name = "Optimizer";
    progress(4, "Optimizer(%s)\n");
    Loc_Opt_First_Run = 1;
    Optimizer();
    Post_Phase_Dumps(Cur_Phase_Name, 10);

    // With switch 5 on, the blocks keep the optimizer's order, dump 25 is left out, and the phase
    // name stays "Optimizer" during the merge below.
    if (!Trace_On(TK_SWITCH, 5)) {
        Cur_Phase_Name = "Reorder blocks";
        Reorder_BBs();
        Post_Phase_Dumps(Cur_Phase_Name, 25);
    }
    if (Ctrl_Int(CTRL_mopt) > 1) Merge_Cond_Branches();

    Cur_Phase_Name = "Global Register Allocation";
    progress(4, "GRA(%s)\n");
    GRA();
    list_release_all();
    Post_Phase_Dumps(Cur_Phase_Name, 14);

    Write_Asm_Strings(Cur_Asm_Strings);
    // Cleared so that the same strings are not written a second time.
    Cur_Asm_Strings = nullptr;

    Cur_Phase_Name = "Code Generation";
    // "= 12/9" means 12 blocks after the clean-up and 9 now, just before code generation.
    if (Diag_Prefix(16))
        printf("Number of BE Blocks(%s) = %1d/%1d\n", Cur_PU_Name ? Cur_PU_Name : "", int(Unit_Blocks_After_Compress),
               int(count_blocks()));
    progress(4, "Code_Generation(%s)\n");
    Code_Generation();
    return next;
}

// The short path of a skipped unit; returns the position of the next unit.
int32_t skip_unit(ST *routine) {
    // The storage class sits in bits 4 to 6 of ST_flags. It changes after Unit_Is_Skipped has read
    // it and before Ipa_Cor, which therefore meets the routine as extern.
    if (IR_Language == 6 && routine && ST_Sclass(routine) == SC_STATIC)
        routine->ST_flags = (routine->ST_flags & ~0x70u) | (uint32_t(SC_EXTERN) << 4);
    int32_t next = Ipa_Cor();
    Collect_Common_Blocks();
    progress(2, "%s skipped ...\n");
    Emit_Skipped_Unit_Jump_Tables();
    if (routine && (routine->ST_qxvflags & (1u << 26)) && Dbg_Hooks.routine_no_code) Dbg_Hooks.routine_no_code(routine);
    // The unit's assembler strings are written although its code is dropped.
    Write_Asm_Strings(Cur_Asm_Strings);
    Cur_Asm_Strings = nullptr;
    return next;
}

// The routine's parameter records point into the unit's own tables, which are released now.
void end_unit(ST *routine) {
    // Must precede pu_release: the routine symbol is still used here, and its parameters would
    // otherwise keep pointers into released tables.
    if (routine && ST_Class(routine) == CLASS_FUNC)
        for (PARAM *p = routine->ST_params; p; p = p->PARAM_next)
            if (PARAM_Kind(p) == PARAMINFO) {
                p->PARAM_sym = nullptr;
                p->PARAM_internal = nullptr;
            }
    pu_release();
    MDT_Restore();
}

}  // namespace

// A unit is skipped only if mopt is at least 1, its routine is static, switch 54 is off and flag
// bits 16 and 7 are both clear. A unit without a routine is compiled.
int32_t Unit_Is_Skipped(const ST *routine) {
    if (!routine) return 0;
    return Ctrl_Int(CTRL_mopt) >= 1 && ST_Sclass(routine) == SC_STATIC && !Trace_On(TK_SWITCH, 54) &&
           !(routine->ST_flags & ((1u << 16) | (1u << 7)));
}

// Asm_Out_File must be open unless the list is null, which writes nothing; End_Of_Run therefore
// calls this before Close_Outputs.
void Write_Asm_Strings(const ASM_STR *list) {
    for (const ASM_STR *a = list; a; a = a->next) fprintf(Asm_Out_File, "%s\n", a->text);
}

void Run_Units(int32_t units, int32_t position) {
    for (int32_t u = 0; u < units; u++) {
        Aux_Reset();
        Cur_Phase_Name = "Reading IR file";
        Read_PU(position);
        // Checked after every read and before the set-up, so the phases never see more than the
        // cap: with a cap of 3, a reg of 4 becomes 3.
        if (Ctrl_Int(CTRL_reg) > Reg_Level_Cap) Set_Control_Value(CTRL_reg, Reg_Level_Cap);
        mdt_setup();
        // Taken once, so that the decision, the chosen path and end_unit all work on the same
        // symbol.
        ST *routine = unit_routine();
        position = Unit_Is_Skipped(routine) ? skip_unit(routine) : compile_unit();
        end_unit(routine);
    }
}
