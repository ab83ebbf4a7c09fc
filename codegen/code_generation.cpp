// The per-unit code-generation driver writes no code yet. Its per-unit set-up already notes the
// unit's common blocks, so that a FORTRAN file's blocks are written whether or not its units
// are skipped.
#include "codegen/code_generation.h"

#include "codegen/common_blocks.h"

void Code_Generation() { Collect_Common_Blocks(); }
