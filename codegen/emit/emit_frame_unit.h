// The steps of a unit's function start that live in files of their own: the per-unit clearing
// of the frame state, the set of blocks that may follow a call, and the offset estimate with the
// frame-length literals.
#pragma once
#include <cstdint>

struct BB;

// The values read once per run: the comment-out trace, the row of c0, control hooksrc.
void Learn_Frame_Run_Values();
// The frame state of emission back to "no unit" (pseudo-blocks empty, no offsets).
void Emit_Frame_Unit_Clear();
// Fresh, empty pseudo-blocks for the unit; the prologue and restore blocks keep their code.
void Init_Frame_Pseudo_BBs();

void Build_After_Call_Set();
int32_t Frame_After_Call_Member(const BB *bb);
void After_Call_Set_Reset();

// The block offsets, the long-branch choice and the frame-length literals (once per unit).
void Estimate_BB_Offsets();
// When text names the frame length (the symbol's name, or "((name)" op number ")"), its value
// with Frame_Len; 0 otherwise.
int32_t Frame_Len_Literal_Value(const char *text, int32_t frame_len, int32_t *value);
