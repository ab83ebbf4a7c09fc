// Carrying out the decisions of the main global optimizations on one domain: insertions at
// block ends, removal of upward-exposed computations, removal of the flow-free analysis' header
// computations that nothing needed, and the per-region records that load hoisting and
// induction-variable replacement read (optimizer/mgo/mgo_tables.h). Strength reduction
// (optimizer/sr/sr_data.h) is driven from here block by block.
//
// Indexing as the vectors of optimizer/fsa/fsa_data.h: expressions by Fsa_Expr numbers, block
// vectors through Fsa_At(family, block number), regions by number.
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"

struct BB;
struct INS;
struct INSCH;
struct TN;

// apply_opt itself is declared in optimizer/mgo/mgo_data.h (Main_Global_Opt calls it).

// Step 1: moves that would only shift a computation down a straight stretch are cancelled (the
// pair leaves Qinsert/Qdelete and joins the region's kept set, Mgo_Kept_Sets).
void mgo_cancel_short_moves(int32_t last_rgn, int32_t top_rgn);
// 1 when some block with an ending holds an instruction whose result is neither literal nor
// DUMMY and is 8 bytes wide (then no move is cancelled).
int32_t mgo_unit_has_wide_value();
// Before an insertion of t at the end of block `bb` whose ending reads t (LOGIF side 0 or 1,
// VARGOTO selector: `ending` is the block's ending type, `side` the compared operand), the
// ending is made to read a fresh copy of t's value from before the insertion. A final register
// copy into t stays; the guard copy goes after it.
void mgo_guard_ending_operand(BB *bb, int32_t ending, int32_t side, TN *t);

// --- Primitives shared with strength reduction ----------------------------------------------
// Appends `ins` at the end of block `bb` (after its last instruction, before its ending); the new
// cell is returned. The instruction's result TN is marked placed in the current block
// (Sr_Placed_TNs, when made).
INSCH *Apply_Insert_At_End(BB *bb, INS *ins);
// A fresh TN of `size` bytes (floating when `floating`), entered in the tables of the run
// (mgo_grow_for_new_tn: expression number, widened sets).
TN *Apply_New_TN(int32_t size, int32_t floating);
// 1 when some instruction of `bb` has `t` as its result.
int32_t Apply_Computed_In(const BB *bb, const TN *t);
// 1 when every path from the unit's entry to the end of block `bb` (an optimizer block number)
// sets t, by an instruction whose result it is or by a register copy into it.
int32_t Apply_Set_On_Every_Path(int32_t bb, const TN *t);
// Forgets the graph that Apply_Set_On_Every_Path keeps for one run of the application.
void Apply_Paths_Reset();
// A register copy src -> var (OP_REGCOPY, operands src and var, a fresh DUMMY result), not yet
// linked into a block; its result TN goes through Apply_New_TN.
INS *Apply_Make_Regcopy(TN *src, TN *var);

// --- Instructions waiting for the end of the current block -----------------------------------
// A TN set and a table by TN of instructions inserted at the end of the block being processed,
// in ascending TN order, once its expressions are done. Cleared per block.
extern BV *Apply_Wait_TNs;
extern INS **Apply_Wait_Ins;
extern int32_t Apply_Wait_Size;  // entries of Apply_Wait_Ins (grown with Max_TNcnt)
void Apply_Wait(INS *ins);       // queues ins under its result TN's number
// Inserts and clears the waiting instructions of `bb`.
void Apply_Flush_Waiting(BB *bb);

// --- State of the run ------------------------------------------------------------------------
// The aggressive-motion mode of the deletion step (driver: level 4, whole graph, -tt10,0x80).
extern int32_t Apply_Aggressive;
// Back to the start of a run (tests).
void Apply_Reset();
