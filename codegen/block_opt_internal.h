// The state that the steps of block-level machine optimisation share while one block is
// cleaned up: the block and its switches, the liveness bytes of the backward walk and the three
// maps by TN number of the forward walk. The maps live across blocks and are only cleared or
// grown per block; the liveness bytes are made and freed per block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/sparse_array.h"

struct BB;
struct CGINS;
struct OPDT;
struct TN;

struct BLOCK_OPT {
    BB *bb;
    int32_t trace_dead;    // trace kind 17 bit 1
    int32_t trace_rename;  // bit 2: the "<cgr>" lines
    int32_t trace_load;    // bit 4: the "<cgdd>" lines
    int32_t dump_mark;     // the "-tr" mark of phase 17
    int32_t copy_removal;  // copies may be removed by renaming
    // Liveness of the backward walk, one byte per TN number 0 .. live_size - 1: bit 0 and bit 1
    // stand for the high and low half of a split value, 3 is fully live. TNs numbered at or
    // beyond live_size (made during the block) read as 0.
    uint8_t *live_tn;
    uint32_t live_size;
};
extern BLOCK_OPT Block_Opt;

// TN number to the CGINS that defines it last in the block (a CGINS *).
extern SA Def_Map;
// TN number to the TN that now stands for it (a TN *).
extern SA Rename_Map;
// TN number to the CGINS that defines it at the current point of the forward walk (a CGINS *).
extern SA Copy_Map;

// Reads of the maps; a number beyond a map's size reads as none.
CGINS *Def_Map_Get(int32_t n);
TN *Rename_Map_Get(int32_t n);
CGINS *Copy_Map_Get(int32_t n);
void Def_Map_Set(int32_t n, CGINS *c);
void Rename_Map_Set(int32_t n, TN *x);
void Copy_Map_Set(int32_t n, CGINS *c);
// The liveness byte of a TN number; 0 beyond the table.
int32_t Live_TN_Of(int32_t n);

void rename_setup(BB *bb);
void Remove_Dead_Ops();
void CG_Opt_DDG_Pass();
CGINS *Remove_Copy_By_Rename(CGINS *c);
int32_t Remove_Redundant_Load(CGINS *c, const OPDT *row);
TN *Copy_Source_TN(CGINS *copy);
int32_t Is_Final_Live_Out_Def(CGINS *c);

// A dedicated TN: numbered below First_Regular_TN, or bound to a register.
int32_t Block_Opt_Dedicated(const TN *tn);

// Test hooks: the allocation of the liveness bytes (null: the system allocator), and a counter
// start of the forward walk's numbering (0: none).
extern void *(*Block_Opt_Live_Alloc)(size_t size);
extern uint32_t Block_Opt_Number_Start;
