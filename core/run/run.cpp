// The spine of vxcgen: argument files, signals, flags and configuration, the outputs, the IR
// file's header and global part, the back end's start, the unit loop and the end of the run.
#include "core/run/run.h"

#include <cstdio>

#include "codegen/code_generation.h"
#include "codegen/output/common_blocks.h"
#include "codegen/output/file_begin_end.h"
#include "codegen/output/source_listing.h"
#include "codegen/emit/emit_comments.h"
#include "codegen/emit/emit_inline.h"
#include "codegen/emit/emit_interrupt.h"
#include "core/run/args.h"
#include "core/run/back_end.h"
#include "core/unit/bb.h"
#include "core/run/control_assign.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/ir/frame_segments.h"
#include "core/ir/ir_file.h"
#include "core/ir/debug_walks.h"
#include "core/ir/ir_header.h"
#include "core/ir/ir_unit.h"
#include "core/irb/irb_expr.h"
#include "core/unit/ins.h"
#include "core/ir/line_map.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/run/outputs.h"
#include "core/md/parm_regs.h"
#include "core/run/phase.h"
#include "core/support/signals.h"
#include "core/ir/symtab.h"
#include "core/unit/const_nodes.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "core/unit/tree_types.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/flow/compress.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/apply/apply_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/sr/sr_data.h"
#include "optimizer/lsp/lsp_data.h"
#include "optimizer/motion/motion_data.h"
#include "optimizer/flow/range_analysis.h"
#include "core/diag/trace.h"
#include "core/run/unit_loop.h"
#include "debuginfo/dwarf2/dwarf2_unit.h"
#include "debuginfo/hooks.h"
#include "debuginfo/stabs/stabs_writer.h"
#include "debuginfo/stabx/aix_stabx_writer.h"
#include "debuginfo/codeview/codeview_writer.h"
#include "debuginfo/dwarf1/dwarf1_writer.h"
#include "debuginfo/own/own_writer.h"
#include "optimizer/ipa/ipa.h"
#include "regalloc/shared/ira.h"

const char *Options_Text = "none";
int32_t Reg_Level_Cap = 3;
ASM_STR *Global_Asm_Head = nullptr;
int32_t Trace_Kind6 = 0;

namespace {

// Line buffers of 512 bytes for the standard streams while flags are read and the run goes on.
char stdout_buffer[512];
char stderr_buffer[512];

}  // namespace

void Vxcgen_Main(int argc, char **argv) {
    argc = Expand_Response_Files(argc, &argv);
    Trace_File = stdout;
    Cur_Phase_Name = "Just beginning common core";
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    // A stop leaves no output of this run behind: a later step must not take a truncated
    // assembly file for a result.
    Install_Signals(Discard_Outputs_On_Signal);
    Stop_Hook = Discard_Outputs;
    // Reports and the signal report name the source file and line of an IR line.
    Diag_Map_Line = Line_Map_Diag;
    Options_Text = "none";
    setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
    setvbuf(stderr, stderr_buffer, _IOLBF, sizeof stderr_buffer);
    Parse_Flags(argc, argv);
    Open_Outputs();
    Cur_Phase_Name = "Reading IR file";
    int32_t units = Read_IR_Header(IR_File_Name);
    if (Suppress_Debug) Install_Null_Hooks();
    Global_Asm_Head = Cur_Asm_Strings;
    Trace_Kind6 = Trace_On(6, -1) != 0;
    int32_t position = 0;
    if (units != 0) {
        Cur_Phase_Name = "Interprocedural Analysis (init)";
        position = Ipa_Init(IPA_File_Name);
    }
    Cur_Phase_Name = "Initializing back end";
    Set_Options_Text();
    Init_Back_End(units);
    Run_Units(units, position);
    End_Of_Run();
}

void End_Of_Run() {
    Write_Asm_Strings(Global_Asm_Head);
    Emit_Data();
    Close_Outputs();
    Exit_By_Severity();
}

void Vxcgen_Reset() {
    Signals_Reset();
    IR_Fields_Reset();
    IR_Header_Reset();
    Symtab_Reset();
    // The instruction tables and block chain point into the arenas that Mem_Reset frees.
    BB_Reset();
    INS_Reset();
    TN_Reset();
    IR_Unit_Reset();
    // Kept from one program to the next otherwise: the "Nst" numbering, the conversion table
    // built under the previous run's kq setting, the dump numbers of symbols Mem_Reset frees, the
    // debug walks' cursors, and the once-per-file interrupt externs and inline guard labels.
    Const_Nodes_Reset();
    Tree_Types_Reset();
    Sym_Sequence_Reset();
    Debug_Walks_Reset();
    Interrupt_Entry_Reset();
    Emit_Inline_Reset();
    Emit_Comments_Reset();
    Global_Asm_Head = nullptr;
    Trace_Kind6 = 0;
    Zero_Literal_TN = nullptr;
    Code_Generation_Reset();
    Const_One_Node = nullptr;
    Unit_Blocks_After_Compress = 0;
    Unit_Ready_Hook = nullptr;
    Alias_Done_Hook = nullptr;
    File_Emit_Reset();
    Reset_Common_Blocks();
    Parm_Reg_Rows_Reset();
    Source_Listing_Reset();
    IRA_Reset();
    Ipa_Reset();
    Irb_Expr_Reset();
    MDT_Reset();
    // The unit set-up points the segment rows at the unit's segment symbols, which Mem_Reset
    // frees below.
    Frame_Segments_Reset();
    Line_Map_Reset();
    Dwarf2_Writer_Reset();
    Stabs_Writer_Reset();
    Aix_Writer_Reset();
    Dwarf1_Writer_Reset();
    CV_Writer_Reset();
    Qxv_Writer_Reset();
    BB_Lists_Reset();
    Compress_Reset();
    Opt_Graph_Reset();
    Fsa_Reset();
    Sr_Reset();
    Apply_Reset();
    Mgo_Reset();
    Lsp_Reset();
    Ffa_Reset();
    Qxv_Reset();
    Range_Analysis_Reset();
    Diag_Map_Line = nullptr;
    if (Asm_Out_File) fclose(Asm_Out_File);
    if (Temp_Asm_File) fclose(Temp_Asm_File);
    Asm_Out_File = Temp_Asm_File = nullptr;
    Outputs_Reset();
    Diag_Reset();
    Trace_Reset();
    Flags_Reset();
    Phase_Reset();
    Init_Controls();
    Options_Text = "none";
    Reg_Level_Cap = 3;
    Mem_Reset();
}
