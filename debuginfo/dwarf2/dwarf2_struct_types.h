// DWARF 2 entries of structure, union and class types, and the members of a variable of
// anonymous-union type.
#pragma once
#include <cstdint>

struct ST;
struct TY;
struct FLD;

void Dwarf2_Emit_Struct_Type(TY *type);
// The members of a variable of anonymous-union type, each as an entry of the given tag with the
// variable's location, from the field `first` on.
void Dwarf2_Emit_Anon_Union_Members(ST *s, int32_t tag, FLD *first);
// Back to the start of a run: the static-member label count (tests).
void Dwarf2_Struct_Types_Reset();
