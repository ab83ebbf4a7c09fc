// Stand-in for block emission: no block of a unit is written yet.
#include "codegen/emit_function.h"

// Still missing: the block's label and the text of its machine instructions.
void Emit_BB(BB *) {}
