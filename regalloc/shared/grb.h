// Global register bindings (GRB): in one block, a TN lives in one register across the block's
// entry, its exit, or both. Each block keeps a list of cells, newest first; at most one entry and
// one exit binding per TN and block, possibly in one cell.
#pragma once
#include <cstddef>
#include <cstdint>

struct TN;
struct BB;

enum : uint16_t {
    GRB_LIVE_IN = 1u << 0,
    GRB_LIVE_OUT = 1u << 1,
    GRB_HOME_VALID = 1u << 2,  // the TN's memory home holds its value in this block
};

struct GRB {
    GRB *GRB_next;
    TN *GRB_tn;
    int16_t GRB_reg;     // register-table row; 0 no register
    uint16_t GRB_flags;
};

GRB *Build_GRB(TN *tn, int32_t reg, BB *bb, int32_t on_entry, int32_t on_exit);
GRB *Find_GRB(const TN *tn, const BB *bb);
GRB *Find_GRB_On_Entry(const TN *tn, const BB *bb);
GRB *Find_GRB_On_Exit(const TN *tn, const BB *bb);
int32_t GRB_Reg(const TN *tn, const BB *bb);
int32_t GRB_Reg_On_Entry(const TN *tn, const BB *bb);
int32_t GRB_Reg_On_Exit(const TN *tn, const BB *bb);
int32_t GRB_Live_On_Entry(const TN *tn, const BB *bb);
int32_t GRB_Live_On_Exit(const TN *tn, const BB *bb);
void Merge_GRB_Exits(BB *a, BB *b);
void Print_GRB(const BB *bb);
// The pool's clean-up routine on the per-unit arena.
void GRB_Pool_Reset(void *block);

// Where pool blocks come from; tests replace it to see a refused block.
extern void *(*GRB_Block_Alloc)(size_t size);
