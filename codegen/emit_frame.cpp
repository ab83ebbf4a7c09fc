// The frame state of a unit's emission and its builders. Not built yet: the bodies stop or do
// nothing until the frame code lands.
#include "codegen/emit_frame.h"

#include "core/diag.h"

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

int32_t In_After_Call_Set(const BB *) { return 0; }
int32_t Single_Return_Mode() { return 0; }
int32_t Frame_Disp_Fits(int32_t size) { return size >= -32768 && size <= 32767; }
void Append_CGINS_To_BB(BB *, CGINS *) { VX_INTERNAL_ERROR("Append_CGINS_To_BB: not built yet"); }
void Build_Frame_Alloc(BB *, int32_t) { VX_INTERNAL_ERROR("Build_Frame_Alloc: not built yet"); }
void Build_Stack_Probes(BB *, int32_t) { VX_INTERNAL_ERROR("Build_Stack_Probes: not built yet"); }
void Build_Varargs_Saves(BB *, BB *) { VX_INTERNAL_ERROR("Build_Varargs_Saves: not built yet"); }
void Emit_Frame_Reset() {}
