// Local optimisation by value numbering: inside one block, instructions that recompute a value
// still held are deleted, loads of a value just stored become register copies, a store made
// dead by a later store of the same location is deleted, and in single-block loops the zones
// of the front end are merged when their memory accesses cannot conflict.
#pragma once
#include <cstdint>

struct BB;
struct INS;
struct INSCH;

// Set after a whole-unit run in which every block was tracked; the optimizer driver clears it
// at its start.
extern int32_t Loc_Opt_Tracking_Done;

// Every block of the unit (those without flag bits 26 and 27) when the mopt control is at least
// 1; clears Loc_Opt_First_Run.
void Loc_Opt_PU();
// The work tables for the current TN count; callers of Loc_Opt_BB outside Loc_Opt_PU bracket
// their calls with these two.
void Loc_Opt_Init();
void Loc_Opt_Free();
void Loc_Opt_Reset();
// One block; 1 when it was tracked (the forwarded set kept), else 0.
int32_t Loc_Opt_BB(BB *bb);

// The steps of one block, for the block walk and its tests.
// The redundancy check of the instruction in cell; 1 when it was deleted.
int32_t Loc_Opt_Dup_Def(BB *bb, INSCH *cell);
// The value a load in cell can take from an earlier store of the block, or none.
struct TN;
TN *Loc_Opt_Find_Stored_Value(INSCH *cell);
// The instruction in cell replaced by a copy of v into its result.
void Loc_Opt_Make_Copy(INSCH *cell, TN *v);
// The store in cell deletes an earlier store of the same location when nothing read it.
void Loc_Opt_Delete_Prev_Store(BB *bb, INSCH *cell);
// 1 when the store writes back the value it loaded from the same location with the same width.
int32_t Loc_Opt_Store_Of_Own_Load(const INS *store);

// Zone merging of a single-block loop and its pair tests.
void Zone_Merge_BB(BB *bb);
// 1 when the home TN is changed between the two cells (exclusive, inclusive) only by literal
// steps whose sum is at least width in absolute value.
int32_t Zone_Step_Covers(TN *home, INSCH *from, INSCH *to, int32_t width);
// A subscript of the form variable, variable + constant, constant + variable or variable -
// constant: its variable leaf and constant; 0 when it has another form.
struct ND;
int32_t Zone_Split_Subscript(const ND *tree, const ND **var, int32_t *constant);
// 1 when home is not defined (nor the target of a register copy) between the block's first and
// last memory access; up to five stable TNs are remembered per block.
int32_t Zone_Base_Stable(BB *bb, TN *home);
// Forget the remembered stable TNs (a new block).
void Zone_Reset();

// Everything back to the start of a run (tests).
void Loc_Opt_Reset_All();
