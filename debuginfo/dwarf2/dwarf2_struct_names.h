// The names of aggregate type entries: a template instance is named by its template's name and
// the texts of its arguments, as a reader of the source would write the type.
#pragma once
#include <string>

struct TY;

// The name an aggregate's entry carries: its user name ("" when it has none), or for a template
// instance the name composed from its arguments ("Vec<int,4>", "Vec<>"), of any length.
std::string Dwarf2_Struct_Type_Name(TY *type);
