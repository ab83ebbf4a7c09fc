// Stand-in for the DWARF 2 type entries.
#include "debuginfo/dwarf2_types.h"

// Missing: type entries.
void Dwarf2_Emit_Type_If_Needed(TY *) {}

// Nothing of its own to forget yet.
void Dwarf2_Types_Reset() {}

// Stand-ins until type entries are written.
void Dwarf2_Emit_Type(TY *) {}
TY *Dwarf2_Resolve_Template_Instance(TY *type) { return type; }
int32_t Dwarf2_Symbol_Tag(const ST *) { return 0x34; }
void Dwarf2_Emit_Symbol_Mode_1(ST *, const char *) {}
int32_t Dwarf2_Member_Label_Defined(const char *) { return 0; }
