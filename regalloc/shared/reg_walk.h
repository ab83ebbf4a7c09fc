// Walks over the registers of a bound block: where a register is defined, read, clobbered or
// free, and which registers leave the block live. Copy removal and the branch clean-up ask them.
#pragma once
#include <cstdint>

#include "regalloc/shared/regset.h"

struct BB;
struct CGINS;

// The live-out register set of the block (its live-on-exit bindings and their components),
// cached by block.
const REGSET *LRA_Live_Out_Regs(BB *bb);
// 1 when the value def writes into reg reaches the block's exit in reg.
int32_t Multi_Comp_Reg_Live_Out(CGINS *def, int32_t reg);
// 1 when a later instruction whose opcode pins its operand reads def's result register there.
int32_t Def_Reg_Pinned(CGINS *def);
CGINS *Find_Reg_Def_Before(CGINS *cg, int32_t reg, int32_t *count);
CGINS *Find_Reg_Use_After(CGINS *from, int32_t reg, int32_t *count);
int32_t Reg_Clobbered_Between(CGINS *from, CGINS *to, int32_t reg);
int32_t Reg_Referenced_By(const CGINS *cg, int32_t reg);
int32_t Reg_Free_Between(int32_t reg, CGINS *from, CGINS *to);
CGINS *Next_Ref_Of_Reg(int32_t reg, CGINS *from);
int32_t Pair_Of_Component(int32_t reg);
CGINS *Find_Paired_Mate(CGINS *move);
