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

struct GRB;

// The link to the next cell of a list, read and assigned as a pointer: the number of the cell in
// the unit's pool, 0 for none. A large unit holds some twenty cells per block, and a number takes
// half the room of a pointer, a third of the cell.
struct GRB_LINK {
    uint32_t number;
    operator GRB *() const;
    GRB_LINK &operator=(GRB *cell);
};

struct GRB {
    TN *GRB_tn;
    GRB_LINK GRB_next;
    int16_t GRB_reg;     // register-table row; 0 no register
    uint16_t GRB_flags;
};

// The pool's blocks in the order taken, each of GRB_BLOCK_CELLS cells: cell number n is cell
// (n - 1) % GRB_BLOCK_CELLS of block (n - 1) / GRB_BLOCK_CELLS.
constexpr uint32_t GRB_BLOCK_CELLS = 1023;
extern GRB **GRB_Blocks;

inline GRB_LINK::operator GRB *() const {
    if (!number) return nullptr;
    uint32_t k = number - 1;
    return GRB_Blocks[k / GRB_BLOCK_CELLS] + k % GRB_BLOCK_CELLS;
}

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
// A cell put on the block's list as it is, without the merging of Build_GRB (tests make lists
// that no builder call would).
GRB *Push_GRB(TN *tn, int32_t reg, BB *bb, uint16_t flags);

// Where pool blocks come from; tests replace it to see a refused block.
extern void *(*GRB_Block_Alloc)(size_t size);
