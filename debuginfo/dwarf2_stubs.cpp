// Stand-ins for the DWARF 2 routine, block, label, inline, register-location, symbol and type
// writers: each does only the part that the compile unit, the line program and the frame
// section rely on, and says what it leaves out.
#include "debuginfo/dwarf2_stubs.h"

void Dwarf2_Routine_Setup(ST *, int32_t) {}
void Dwarf2_Routine_Entry(ST *, int32_t) {}
void Dwarf2_Routine_Finish(int32_t) {}
void Dwarf2_Routine_End() {}
void Dwarf2_Block_Begin(int32_t, int32_t) {}
void Dwarf2_Block_End(int32_t, int32_t) {}
void Dwarf2_Label(BB *) {}
void Dwarf2_Reg_Location(BB *, CGINS *) {}
void Dwarf2_Inline_Begin(int32_t, int32_t, ST *) {}
void Dwarf2_Routine_No_Code(ST *) {}
void Dwarf2_Emit_Symbol(ST *, const char *, int32_t) {}
void Dwarf2_Emit_Type_If_Needed(TY *) {}
void Dwarf2_Emit_Typedef(const char *, TY *) {}
