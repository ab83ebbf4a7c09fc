// Interprocedural register usage (IRA): one record per procedure entry of a file with several
// units, entered after a unit's local allocation, so that later units keep values across calls
// to it in every register it leaves alone; and the questions the allocators and code generation
// ask of the records.
#pragma once
#include <cstddef>
#include <cstdint>

#include "regalloc/shared/regset.h"

struct BB;
struct ND;
struct ST;

struct IRA_PROC_INFO {
    const char *IRA_name;  // null: a free entry
    REGSET *IRA_regs;
    uint32_t IRA_flags;    // bit 0: CLOSED
};
constexpr uint32_t IRA_CLOSED = 1u;
// ST_flags bit 3: the symbol's lookup was made; the set found is kept in a table beside it.
constexpr uint32_t ST_IRA_LOOKED_UP = 1u << 3;

extern IRA_PROC_INFO *IRA_Proc_Info;
extern int32_t IRA_Proc_Count;  // entries allocated
extern int32_t IRA_Unit_Count;  // the n of the last Init_IRA, 0 before
// The record IRA_Enter_Proc made for the current unit's first entry, -1 before (Init_Reg_Usage
// clears it); register saving asks whether it is CLOSED and Mark_Reg_Used adds to its set.
extern int32_t IRA_Unit_Entry;
// The allocation of Init_IRA (calloc; a test may refuse it). What it returns goes to free.
extern void *(*IRA_Calloc)(size_t count, size_t size);

void Init_IRA(int32_t n);
void Grow_IRA_Proc_Info(int32_t n);
IRA_PROC_INFO *Find_IRA_Proc_Info(const ST *sym);
void IRA_Enter_Proc(ST *sym, const REGSET *used);
// 1 when the current unit was recorded CLOSED: its callers save the callee-saved registers it
// writes, so it saves only the frame pointer of them.
int32_t IRA_Unit_Is_Closed();
// The registers the call of the given tree may change.
const REGSET *IRA_Regs_Used_By_Call(const ND *call_tree);
// The registers that survive every counting call of the block.
const REGSET *IRA_Regs_Kept_In_BB(int32_t bb_num);
// The same for a block in hand (Call_Preserved_Regs without IRA or without a block).
const REGSET *IRA_Regs_Kept_In_Block(const BB *bb);
int32_t gra_false_pred();
void IRA_Reset();
