// The record-form step of the post-allocation peephole: a compare of a register with 0 (or, under
// control xopt, with a power of two under an equal-branch) goes when the instruction that made the
// register, or a copy of it, can set condition field c0 itself. The control file "UCSI_LIST" in
// the current directory, when there is one, decides block by block whether the step runs.
#pragma once
#include <cstdint>

struct BB;

void Peep_Use_Record_Form(BB *bb);
// The record form of a plain opcode by the 34-pair table, 0 when it has none (MOP_oril's record
// form, addic., stands only for an ori with 0).
int32_t Record_Form_Of(int32_t opcode);
// Called once for each block that reaches the step: 1 when the step runs for it. Opens
// "UCSI_LIST" on the first call of the run and consumes one line per call; without the file
// every block runs the step, after its last line none does. A name that exists but cannot be
// read stops the run.
int32_t UCSI_Allows_Block();
// Closes the control file and forgets the run's look-ups (the end of a run; tests).
void Peep_Record_Form_Reset();
