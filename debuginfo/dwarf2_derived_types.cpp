// Stand-ins for the DWARF 2 derived type entries: until these kinds are
// described in full, each type gets one base-type entry under its own label (its name, size and
// encoding), so that every reference to it resolves and a debugger at least knows its name.
#include "debuginfo/dwarf2_derived_types.h"

#include "core/symtab.h"
#include "debuginfo/dwarf2_base_types.h"

// Missing: typedef entries.
void Dwarf2_Emit_Typedef(const char *, TY *, int32_t, int32_t) {}

// Missing: the enumerators.
void Dwarf2_Emit_Enum_Type(TY *type) { Dwarf2_Emit_Base_Type(type); }

// Missing: the pointer or reference entry and its pointee.
void Dwarf2_Emit_Tagged_Type(TY *type) { Dwarf2_Emit_Base_Type(type); }

// Missing: the const, volatile and typedef entries. A type qualified only by the top alignment
// bit has no entry of its own (references to it name its unqualified type).
void Dwarf2_Emit_Qual_Type(TY *type) {
    if (!type || !(type->TY_qual & (TQ_CONST | TQ_VOLATILE | TQ_Q2))) return;
    Dwarf2_Emit_Base_Type(type);
}

// Missing: the subroutine entry and its result type.
void Dwarf2_Emit_Subroutine_Type(TY *type) { Dwarf2_Emit_Base_Type(type); }
