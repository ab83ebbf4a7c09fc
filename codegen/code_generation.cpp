// The per-unit code-generation driver writes no code yet; a unit's place in the assembly output
// is where its code will go.
#include "codegen/code_generation.h"

void Code_Generation() {}
