// DWARF 2 entries of enumeration, pointer, qualified, subroutine, typedef, array and aggregate
// types.
#pragma once
#include <cstdint>

struct TY;

// A typedef's entry.
void Dwarf2_Emit_Typedef(const char *name, TY *type);
