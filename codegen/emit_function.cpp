// Stand-ins for function emission: no frame code of a unit is written yet.
#include "codegen/emit_function.h"

// Still missing: the frame, prologue and return instructions, the block offset estimate and the
// code section and alignment lines.
void Emit_Function_Start() {}

// Still missing: the end-of-routine hook of the xml format and the reset of the routine's
// instruction counter.
void Emit_Function_End() {}

// Still missing: the jump tables of the unit's variable gotos.
void Emit_Jump_Tables() {}
