// The instruction counts of emission: instructions written for the current routine (the
// emitter clears it after each routine) and the file total that the size comments add up.
#pragma once
#include <cstdint>
#include <string>

extern int32_t Emitted_Insts;        // current routine
extern int32_t Emitted_Insts_Total;  // the file, added by the size comment

// Adds n to the routine's count and returns n.
int32_t Count_Emitted_Insts(int32_t n);
// Appends the xml comment with the byte offset of the last counted instruction.
void Emit_Insn_Offset_Comment(std::string &text);
void Emit_Counts_Reset();

// Bytes of the general-register save area from register n to r31, reserved registers left
// out; 0 for n of 32 or more.
int32_t GPR_Save_Area_Size(int32_t n);
