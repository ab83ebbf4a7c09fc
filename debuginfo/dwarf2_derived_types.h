// DWARF 2 entries of enumeration, pointer, qualified, subroutine, typedef, array and aggregate
// types.
#pragma once
#include <cstdint>

struct ST;
struct TY;
struct FLD;

// A typedef's entry.
void Dwarf2_Emit_Typedef(const char *name, TY *type);

// The per-kind writers that the type dispatcher calls. Until these kinds are described in full,
// each writes the type's label and one base-type entry (its name, size and encoding), so that
// every reference to the type resolves.
void Dwarf2_Emit_Enum_Type(TY *type);
void Dwarf2_Emit_Tagged_Type(TY *type);      // pointers and references
void Dwarf2_Emit_Qual_Type(TY *type);        // const, volatile and typedef aliases
void Dwarf2_Emit_Subroutine_Type(TY *type);
void Dwarf2_Emit_Composite_Type(TY *type);   // arrays and character strings
void Dwarf2_Emit_Struct_Type(TY *type);
// The members of a variable of anonymous-union type, each as an entry of the given tag with the
// variable's location, from the field `first` on. Writes nothing yet.
void Dwarf2_Emit_Anon_Union_Members(ST *s, int32_t tag, FLD *first);
