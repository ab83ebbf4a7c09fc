// The frame of a unit as emission sees it: the pseudo-blocks that hold the frame-pop, restore
// and return lists, the blocks that follow a call, the estimated block offsets with the
// long-branch choice, and the builders of the frame allocation, stack probes and varargs saves.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;

// Pseudo-blocks (number -1) besides those of emit_unit_setup.h and the prologue block and ordinary restore list
// (Prologue_BB, Epilogue_BB of regalloc/shared/reg_usage.h):
extern BB *Frame_Pop_BB;      // the frame-pop list
extern BB *Restore_FP_BB;     // the restore list of return blocks with BB_moreflag bit 7
extern BB *Return_List_BB;    // the return instruction(s)
extern BB *Epilogue_Out_BB;   // the epilogue block, rebuilt for every return block by Build_Epilogue
extern int32_t *BB_Offsets;   // estimated byte offset by block number (BB_num); BB_Offsets[BB_Count] the total
extern int32_t Long_Branch_Mode;      // the unit's estimated size is above 0x7fff
extern CGINS *Long_Branch_CGINS;      // the MOP_b that long conditional branches use
extern int32_t Profile_Block_Labels;  // block labels of profiling are written
extern int32_t Variant_750gx;         // control targ is "750gx_dd11_8"
extern int32_t Comment_Out_Mem_Refs;  // trace switch 21 bit 0x80
extern int32_t C0_Row;                // row of "c0"
extern int32_t Hooksrc_Value;         // control hooksrc, once per run
extern int32_t No_Return_Insn;        // set by Gen_Save_Restore when the epilogue ends in the millicode branch
extern int32_t Millicode_Used;
extern const char *Varargs_Label;     // "L..VS.%d" of the unit, null when none
int32_t In_After_Call_Set(const BB *bb);
int32_t Single_Return_Mode();         // the return-point flag
int32_t Frame_Disp_Fits(int32_t size);
void Append_CGINS_To_BB(BB *bb, CGINS *cg);
void Build_Frame_Alloc(BB *bb, int32_t size);
void Build_Stack_Probes(BB *bb, int32_t size);
void Build_Varargs_Saves(BB *bb, BB *float_bb);
void Emit_Frame_Reset();              // everything back to the start of a run (tests)
