// Stand-in for SPE inlining: no call is inlined yet, so block emission writes every call as it
// stands.
#include "codegen/spe_inline.h"

// Still missing: the sequences of the SPE floating-point operations; nothing is consumed.
int32_t Inline_SPE_Try(CGINS *, BB *) { return 0; }

// Nothing is ever prepared while Inline_SPE_Try consumes nothing.
void Emit_Op_Seq() {}

// No routine is inlined yet.
int32_t Float_Runtime_Index(const char *) { return 0; }
