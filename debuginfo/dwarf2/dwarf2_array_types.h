// DWARF 2 entries of array and character-string types.
#pragma once

struct TY;

// An array type with its subranges, or a Fortran character type as a string type. The element
// type's entry has been written already.
void Dwarf2_Emit_Composite_Type(TY *type);
