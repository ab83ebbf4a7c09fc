// SPE inlining of floating-point run-time calls at emission: a call of an "_spe" routine that the
// target's SPE unit can do in a few instructions is replaced, together with the moves and loads
// that feed it and the moves and stores that take its result, by a short SPE sequence.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;

// Instructions consumed at cg (0: none, write cg as it is); the sequence waits for Emit_Op_Seq.
int32_t Inline_SPE_Try(CGINS *cg, BB *bb);
// Writes the sequence the last successful Inline_SPE_Try prepared to the assembly output, counts
// its instructions for the routine and empties it.
void Emit_Op_Seq();
// The 1-based position of a routine in the single list, or at SPE level 2 in the double list;
// 0 when the name is in neither, or is listed but never inlined. The compare routines are not
// looked at: they are inlined only together with the compare and branch that read them.
int32_t Float_Runtime_Index(const char *name);
