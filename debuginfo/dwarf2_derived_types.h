// DWARF 2 entries of enumeration, pointer, reference, qualified, subroutine and typedef types.
#pragma once
#include <cstdint>

struct TY;

// A typedef entry named `name` for `type`. `label` is the number of the type label the entry
// defines (0: the type's own tag); with `nested` set the entry defines no type label at all.
void Dwarf2_Emit_Typedef(const char *name, TY *type, int32_t label, int32_t nested);

// The per-kind writers that the type dispatcher calls. Until these kinds are described in full,
// each writes the type's label and one base-type entry (its name, size and encoding), so that
// every reference to the type resolves.
void Dwarf2_Emit_Enum_Type(TY *type);
void Dwarf2_Emit_Tagged_Type(TY *type);      // pointers and references
void Dwarf2_Emit_Qual_Type(TY *type);        // const, volatile and typedef aliases
void Dwarf2_Emit_Subroutine_Type(TY *type);
