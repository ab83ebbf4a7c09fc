// The compile unit, file table and line program of the DWARF 2 writer: written at the file's
// beginning, rows added as the emitter reports lines, closed at the file's end.
#include "debuginfo/dwarf2_unit.h"

#include "core/controls.h"
#include "core/diag.h"

int32_t Dwarf2_Cu_Number = 0;
int32_t Dwarf2_Line_Label_Count = 0;
int32_t Dwarf2_Cur_File = 0;
int32_t Dwarf2_Last_Line = 1;
int32_t Dwarf2_Last_Row_Line = 0, Dwarf2_Last_Row_Column = 0;
int32_t Dwarf2_Unit_Open = 0;
ST *Dwarf2_Cur_Routine = nullptr;
int32_t Dwarf2_Tracking = 0;
int32_t Dwarf2_Collecting = 0;

bool Dwarf2_Active() { return (Symbolic_Debug_Mode & 0x7) != 0; }
bool Dwarf2_Writing() { return Dwarf2_Unit_Open && Dwarf2_Active(); }

int32_t Dwarf2_Language_Code(int32_t) { VX_INTERNAL_ERROR("Dwarf2_Language_Code: not built yet"); }
const char *Dwarf2_Unit_Name() { VX_INTERNAL_ERROR("Dwarf2_Unit_Name: not built yet"); }
const char *Dwarf2_Comp_Dir() { VX_INTERNAL_ERROR("Dwarf2_Comp_Dir: not built yet"); }
void Dwarf2_Begin_File() {}
void Dwarf2_End_File() {}
void Dwarf2_Emit_Compile_Unit() {}
void Dwarf2_Typedef_Filter(const char *, TPDEF *) {}
void Dwarf2_Line(int32_t) {}
void Dwarf2_Close_Sections() {}
void Dwarf2_Unit_Reset() {}
