// Target and assembly-dialect configuration of vxcgen. Start-up's stand-in: the default
// dialect with the debug hooks of the DWARF 2 writer.
#pragma once
#include <cstdint>

extern int32_t Object_Format;  // 1 aix .. 7 xml; 3 the default dialect

void Pre_Configure();
void Configure();
void Apply_Section_Renames();
