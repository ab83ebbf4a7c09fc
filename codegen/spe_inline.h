// SPE inlining of floating-point run-time calls at emission: a call the target's SPE unit can do
// inline is replaced by a short instruction sequence. Only the interface stands so far.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;

// Instructions consumed at cg (0: none, write cg as it is); the sequence waits for Emit_Op_Seq.
int32_t Inline_SPE_Try(CGINS *cg, BB *bb);
// Writes the sequence the last successful Inline_SPE_Try prepared.
void Emit_Op_Seq();
