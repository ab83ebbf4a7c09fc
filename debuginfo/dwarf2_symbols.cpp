// Stand-ins for the DWARF 2 symbol entries.
#include "debuginfo/dwarf2_symbols.h"

// Missing: variable, formal and subprogram entries with their public names and address ranges.
void Dwarf2_Emit_Symbol(ST *s, const char *name, int32_t mode) { Dwarf2_Emit_Symbol_Entry(s, name, mode); }
int32_t Dwarf2_Emit_Symbol_Entry(ST *, const char *, int32_t) { return 0; }
// Missing: the abstract instance of a routine without code.
void Dwarf2_Routine_No_Code(ST *) {}

// Nothing of its own to forget yet.
void Dwarf2_Symbols_Reset() {}

// Stand-ins until symbol entries are written.
void Dwarf2_Emit_Symbol_Mode_0(ST *s, const char *name) { Dwarf2_Emit_Symbol(s, name, 0); }
void Dwarf2_Emit_Symbol_Mode_2(ST *s, const char *name) { Dwarf2_Emit_Symbol(s, name, 2); }
void Dwarf2_Put_Origin(ST *, int32_t) {}
int32_t Dwarf2_Abstract_Written(int32_t) { return 0; }
