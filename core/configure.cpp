// Stand-in configuration: the default dialect, and the DWARF 2 hook set that every object
// format except xml uses.
#include "core/configure.h"

#include "debuginfo/hooks.h"

int32_t Object_Format = 3;

void Pre_Configure() { Object_Format = 3; }

void Configure() {
    if (Object_Format != 7) Install_Dwarf2_Hooks();
}

void Apply_Section_Renames() {}
