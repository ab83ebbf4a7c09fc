// The state that the steps of block-level machine optimisation share while one block is
// cleaned up: the block and its switches, the liveness bytes of the backward walk and the three
// maps by TN number of the forward walk. The maps live across blocks and are only cleared or
// grown per block; the liveness bytes are made and freed per block.
#pragma once
#include <vector>
#include <cstddef>
#include <cstdint>

#include "core/support/sparse_array.h"

struct BB;
struct CGINS;
struct OPDT;
struct TN;

// BB_flag bit 5: the block contains a call (set by the IR file and by the run-time routine
// rewrite); copy removal is stricter in such blocks.
constexpr uint32_t BLOCK_OPT_CALLS_FLAG = 1u << 5;
// Row property bit 13: the row's operands may be exchanged. No row of the table sets it yet.
constexpr uint32_t BLOCK_OPT_COMMUTATIVE_PROP = 1u << 13;

constexpr uint8_t LIVE_KEEP_NAME = 4;

struct BLOCK_OPT {
    BB *bb;
    int32_t trace_dead;    // trace kind 17 bit 1
    int32_t trace_rename;  // bit 2: the "<cgr>" lines
    int32_t trace_load;    // bit 4: the "<cgdd>" lines
    int32_t dump_mark;     // the "-tr" mark of phase 17
    int32_t copy_removal;  // copies may be removed by renaming
    // Liveness of the backward walk, one byte per TN number 0 .. live_size - 1: bit 0 and bit 1
    // stand for the high and low half of a split value, 3 is fully live. TNs numbered at or
    // beyond live_size (made during the block) read as 0. Bit 2 (LIVE_KEEP_NAME) marks a TN
    // that an instruction outside a pair writes half of: none of its definitions is renamed,
    // as a fresh name would part the two halves of its value.
    uint8_t *live_tn;
    uint32_t live_size;
    // The bytes behind live_tn, kept from block to block: only the bytes a block wrote
    // (live_written) are cleared after it, so that a block costs its own TNs and not the unit's.
    uint8_t *live_bytes;
    uint32_t live_room;
    std::vector<int32_t> live_written;
    // Current_TN when the block was set up: TNs numbered from here on were made for this block
    // and are defined exactly once in it.
    int32_t first_new_tn;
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
// Entry n of Rename_Map becomes x, and every entry that held the TN numbered n takes x too, so
// that chains of renamings collapse to their last name. A null x clears entry n.
void Rename_Map_Set(int32_t n, TN *x);
void Copy_Map_Set(int32_t n, CGINS *c);
// The set-up of the three maps for a block: made anew, with room beyond Current_TN, when they
// cannot hold every TN number of the unit; otherwise cleared.
void Block_Opt_Setup_Maps();
// The number of entries each map holds now.
uint32_t Block_Opt_Map_Capacity();
void Block_Opt_Free_Maps();
// The liveness byte of a TN number; 0 beyond the table.
int32_t Live_TN_Of(int32_t n);

void rename_setup(BB *bb);
void Remove_Dead_Ops();
void CG_Opt_DDG_Pass();
CGINS *Remove_Copy_By_Rename(CGINS *c);
int32_t Remove_Redundant_Load(CGINS *c, const OPDT *row);
// Forgets what redundant-load removal knew of the block's definitions still to come: at the
// start of each walk.
void Block_Opt_Loads_Start();
TN *Copy_Source_TN(CGINS *copy);
int32_t Is_Final_Live_Out_Def(CGINS *c);

// Small questions the steps share (block_opt_queries.cpp).
// A dedicated TN: numbered below First_Regular_TN, or bound to a register.
int32_t Block_Opt_Dedicated(const TN *tn);
// The result a CGINS defines, or null: CGINS_nres is 0, or the result is none or a literal.
TN *Block_Opt_Result(const CGINS *c);
// 1 when the TN's value must be in place when the block ends: a global binding marks it live
// on exit (with or without a register), or the block's ending reads it.
int32_t Block_Opt_Live_On_Exit(const TN *tn);
// The other instruction of a pair: the next one for a first, the previous one for a second.
CGINS *Block_Opt_Pair_Mate(CGINS *c);
// 1 when c is a call (the call mark, or a row with the call property).
int32_t Block_Opt_Is_Call(const CGINS *c);
// 1 when c reads the TN as one of its operands.
int32_t Block_Opt_Reads(const CGINS *c, const TN *tn);
// The register a TN is bound to for the whole unit (PARM), or 0.
int32_t Block_Opt_Bound_Reg(const TN *tn);
// The register the result of c is bound to: its TN's own register, else the CGINS's, else 0.
int32_t Block_Opt_Result_Reg(const CGINS *c);
// The register operand k of c is bound to: its TN's own register, else the CGINS's, else 0.
int32_t Block_Opt_Opnd_Reg(const CGINS *c, int32_t k);
// 1 when the register overlaps reg (0 never overlaps anything).
int32_t Block_Opt_Overlaps(int32_t reg, int32_t other);
// The call rule of copy removal: 1 when the call x may change register reg, which a dedicated
// TN holds when `dedicated` is set. Only blocks with the call flag ask it.
int32_t Block_Opt_Call_Changes(const CGINS *x, int32_t reg, int32_t dedicated);
// Two-address rows: the result register is also the input in the last operand.
int32_t Block_Opt_Two_Address(const CGINS *c);
int32_t Block_Opt_Commutative(const CGINS *c);
int32_t Block_Opt_Tied_Operand(const CGINS *c);
// The block's call flag (BB_flag bit 5).
int32_t Block_Opt_Block_Calls();

// Test hooks: the allocation of the liveness bytes (null: the system allocator), and a counter
// start of the forward walk's numbering (0: none).
extern void *(*Block_Opt_Live_Alloc)(size_t size);
extern uint32_t Block_Opt_Number_Start;
