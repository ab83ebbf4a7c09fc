// Interprocedural register usage (IRA): one record per procedure entry of a file with several
// units, entered after a unit's local allocation, so that later units keep values across calls
// to it in every register it leaves alone; and the questions the allocators and code generation
// ask of the records.
#pragma once
#include <cstdint>

#include "regalloc/shared/regset.h"

struct ND;
struct ST;

struct IRA_PROC_INFO {
    const char *IRA_name;  // null: a free entry
    REGSET *IRA_regs;
    uint32_t IRA_flags;    // bit 0: CLOSED
};
constexpr uint32_t IRA_CLOSED = 1u;

extern IRA_PROC_INFO *IRA_Proc_Info;
extern int32_t IRA_Proc_Count;  // entries allocated
extern int32_t IRA_Unit_Count;  // the n of the last Init_IRA, 0 before

void Init_IRA(int32_t n);
void Grow_IRA_Proc_Info(int32_t n);
IRA_PROC_INFO *Find_IRA_Proc_Info(const ST *sym);
void IRA_Enter_Proc(ST *sym, const REGSET *used);
// The registers the call of the given tree may change.
const REGSET *IRA_Regs_Used_By_Call(const ND *call_tree);
// The registers that survive every counting call of the block.
const REGSET *IRA_Regs_Kept_In_BB(int32_t bb_num);
int32_t gra_false_pred();
void IRA_Reset();
