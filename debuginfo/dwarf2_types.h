// DWARF 2 type entries: the dispatch by kind and the type walk's callback.
#pragma once
#include <cstdint>

struct TY;

// The type callback of the type walks: the type's entry unless it has one.
void Dwarf2_Emit_Type_If_Needed(TY *type);
// Run-wide state of this writer, forgotten for a new run.
void Dwarf2_Types_Reset();
