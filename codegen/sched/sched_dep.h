// The dependence graph of one block: DEPLST edges between its machine instructions for register
// values, memory, calls, the condition register and carry, and the block's boundaries and
// branch, which the list scheduler may not violate. Pass 1 builds it by TN before binding
// (CG_Prep_BB); pass 2 by hardware register after binding (Build_Bound_Reg_Deps).
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct OPDT;

// Pass 1: numbers the block's CGINS 0, 1, .. (CGINS_num) and builds the whole graph: the generic
// edges, the PowerPC register edges, and the lock edges when a lock edge was added.
void CG_Prep_BB(BB *bb);
// Pass 2: numbers the block's CGINS and builds its graph by hardware register, with the lock
// edges redone when the block holds a condition holder.
void Build_Bound_Reg_Deps(BB *bb);

// The parts of pass 1, for tests and for the PowerPC hooks.
void Build_Dep_Graph();
void Check_Mem_Dependence(CGINS *c, const OPDT *row);
void Build_Reg_Deps(BB *bb);
void Build_CR_Deps(BB *bb);
void Add_Lock_Deps(BB *bb);
void Redo_Lock_Deps();

// 1 when c is a compare whose result is bound to a condition field other than field 0.
int32_t Is_Compare_Into_Other_Field(const CGINS *c);
// 1 when some operand of c is a TN bound to the register-table row `row` or to one overlapping it.
int32_t Reads_Overlapping_Reg(const CGINS *c, int32_t row);

// Called after a pass-1 graph is built, for tests (the deadlock test adds a back edge); null
// otherwise.
extern void (*Dep_Graph_Test_Hook)(BB *bb);
// Called after a pass-2 graph is built, for tests; null otherwise.
extern void (*Bound_Dep_Graph_Test_Hook)(BB *bb);

// Everything back to the start of a run (tests).
void Sched_Dep_Reset();
