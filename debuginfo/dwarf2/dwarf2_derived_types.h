// DWARF 2 entries of enumeration, pointer, reference, qualified, subroutine and typedef types.
#pragma once
#include <cstdint>

struct TY;

// A typedef entry named `name` for `type`. `label` is the number of the type label the entry
// defines (0: the type's own tag); with `nested` set the entry defines no type label at all.
// The typedefs of the scope walks and of classes are nested in this sense: only a typedef alias
// type labels its entry, so that references to the alias land on it.
void Dwarf2_Emit_Typedef(const char *name, TY *type, int32_t label, int32_t nested);

// The per-kind writers that the type dispatcher calls. Each writes its entry, then the entry of
// the type it refers to when that one is not described yet.
void Dwarf2_Emit_Enum_Type(TY *type);        // with its enumerators as children
void Dwarf2_Emit_Tagged_Type(TY *type);      // pointers and references
void Dwarf2_Emit_Qual_Type(TY *type);        // const, volatile and typedef aliases
void Dwarf2_Emit_Subroutine_Type(TY *type);  // function types, without parameters
