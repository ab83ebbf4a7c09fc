// The unit loop of vxcgen: every program unit is read, set up for the machine description and
// then either walked through the whole phase sequence or, when its routine is a static one
// that optimisation may drop, only registered with the interprocedural step and the debug
// writer. Each unit's memory is released before the next one is read.
#pragma once
#include <cstdint>

struct TN;
struct ND;
struct ST;
struct ASM_STR;

// Made at "MDT setup" for every unit: the 4-byte literal 0 and the constant node 1 of type I4.
extern TN *Zero_Literal_TN;
extern ND *Const_One_Node;
// The unit's block count right after the flow-graph clean-up (progress line of code generation).
extern int32_t Unit_Blocks_After_Compress;

// Called for every compiled unit once it is set up and the IR builder's block stacks are ready,
// before the first phase; test programs build IR into the unit there. None by default.
extern void (*Unit_Ready_Hook)();
// Called for every compiled unit right after alias analysis, before the optimizer; test programs
// read the analysis' answers there. None by default.
extern void (*Alias_Done_Hook)();

// 1 when the unit whose routine is given takes the short path of a skipped unit.
int32_t Unit_Is_Skipped(const ST *routine);
// Reads and compiles n units; position is the first unit's IPA position.
void Run_Units(int32_t units, int32_t position);
// Writes a list of assembler strings to the assembly output, each with "%s\n".
void Write_Asm_Strings(const ASM_STR *list);
