// Walks over the registers of a bound block: where a register is defined, read, clobbered or
// free, and which registers leave the block live. Copy removal and the branch clean-up ask them.
//
// Every walk counts the base of an update-form access (lwzu, stwu, ...) as a write of its
// register: the OP_ADDR_UPDATE markers that would show it are out of the block while copies
// are removed.
#pragma once
#include <cstdint>

#include "regalloc/shared/regset.h"

struct BB;
struct CGINS;

// The live-out register set of the block (its live-on-exit bindings and their components),
// cached by block.
const REGSET *LRA_Live_Out_Regs(BB *bb);
// Forgets the cached set; called when a unit starts (blocks of a new unit may reuse the
// records of the last one) and when a block's exit bindings change.
void LRA_Live_Out_Regs_Reset();
// 1 when the value def writes into reg reaches the block's exit in reg. The block is the one
// LRA_Live_Out_Regs was last asked about.
int32_t Multi_Comp_Reg_Live_Out(CGINS *def, int32_t reg);
// 1 when a later instruction whose opcode pins its operand reads def's result register there.
int32_t Def_Reg_Pinned(CGINS *def);
CGINS *Find_Reg_Def_Before(CGINS *cg, int32_t reg, int32_t *count);
CGINS *Find_Reg_Use_After(CGINS *from, int32_t reg, int32_t *count);
// 1 when the last Find_Reg_Use_After stopped at a register that overlaps reg without being it.
extern int32_t Reg_Walk_Partial;
int32_t Reg_Clobbered_Between(CGINS *from, CGINS *to, int32_t reg);
int32_t Reg_Referenced_By(const CGINS *cg, int32_t reg);
int32_t Reg_Free_Between(int32_t reg, CGINS *from, CGINS *to);
CGINS *Next_Ref_Of_Reg(int32_t reg, CGINS *from);
int32_t Pair_Of_Component(int32_t reg);
CGINS *Find_Paired_Mate(CGINS *move);

// Smaller questions the walks and their callers share.
// The instruction's real result register (a non-dummy result TN), 0 none.
int32_t Real_Result_Reg(const CGINS *cg);
// The base register an update-form access writes, 0 none.
int32_t Update_Base_Reg(const CGINS *cg);
// 1 when the instruction writes a register overlapping reg (result or update base).
int32_t Reg_Written_By(const CGINS *cg, int32_t reg);
// 1 when the instruction reads a register overlapping reg.
int32_t Reg_Read_By(const CGINS *cg, int32_t reg);
// 1 when cg is a clobbering call that may change reg (outside the registers calls preserve,
// or, under IRA, inside the callee's recorded set).
int32_t Call_Clobbers_Reg(const CGINS *cg, int32_t reg);
// The stack pointer's register.
int32_t Sp_Reg();
// The register table marks no register of this target volatile; the answer is always 0 and the
// tests that ask it stay for a table that does.
int32_t Reg_Is_Volatile(int32_t reg);
// A register the table marks dedicated (sp, r0, rtoc, r13).
int32_t Reg_Is_Special(int32_t reg);
int32_t Reg_Components(int32_t reg);
