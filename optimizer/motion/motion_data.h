// The motion of region invariants (both passes) and the store motion that runs inside its first
// pass: what the three parts share. The invariant motion walks a region's blocks and hands each
// memory access, copy and call to the store motion's bookkeeping; the store motion then decides,
// for the same region, which stores leave it and which variables live in their TN through it.
//
// Sizes: a TN set here has Qxv_Set_Size bits (Opt_Last_TN + 1 at entry, grown by
// qxv_grow_tn_tables when the motion makes TNs); a by-region array has one set per region number,
// a by-block array one per block number of the region graph (Cur_BBcnt at entry); a words array
// by TN has Sm_Words entries (Max_TNcnt, or more after growth). Everything here is made at the
// entry of Motion_Of_Region_Invariants and released at its end (Qxv_Free), except what the
// flow-free analysis owns (optimizer/ffa/ffa_data.h: Rgn_Pinned of the first pass,
// Rgn_Moved_TNs, Promo_Copy_TNs, Sunk_Store_TNs, Sunk_Store_Blocks, Sunk_Stores).
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"
#include "core/support/lists.h"
#include "optimizer/ffa/ffa_data.h"

struct BB;
struct INS;
struct INSCH;
struct TN;
struct RGN;

// --- The pass ----------------------------------------------------------------------------------
extern int32_t Qxv_First;       // 1 in the first pass, 0 in the second
extern int32_t Qxv_Last_TN;     // the highest TN number the motion (and the store motion) made
extern int32_t Qxv_Set_Size;    // bits of the motion's TN sets
extern BV_ARRAY Moved_Into;     // by block: TNs whose instruction was inserted at its end
extern BV *Stop_TNs;            // cleared per region: results whose motion stopped at some level
// Rgn_Pinned (optimizer/ffa/ffa_data.h) is the flow-free analysis's in the first pass; the
// second makes its own in the same place (Qxv_Alloc) and releases it (Qxv_Free).

// Scratch sets of one region's walk: the loads seen (L) and, under aggressive motion in an
// innermost region, the TNs moved out of it (A) and the loads read after its exits (E).
extern BV *Qxv_Loads_Seen;
extern BV *Qxv_Moved_Here;
extern BV *Qxv_Read_After;

// --- Store motion switches (set at the entry for the unit, Sm_Promoting per region) -------------
extern int32_t Sm_On;            // first pass, fcm > 0, the unit has stores
extern int32_t Sm_Promoting;     // the promoting form (fcm 2 and 3); switched off per region
extern int32_t Sm_Promoting_Unit;// the unit's setting, restored after each region
extern int32_t Sm_Bold;          // fcm 3

// --- Store motion sets by region ----------------------------------------------------------------
extern BV_ARRAY Sm_Killed;       // TNs the region may change other than through its own stores
extern BV_ARRAY Sm_Promo_Killed; // the promoting form's killed set (see fcm 2 and 3)
extern BV_ARRAY Sm_Inner_Stores; // stores a region (with its nested regions) keeps
extern BV_ARRAY Sm_Inner_Loads;  // loads a region (with its nested regions) keeps

// --- Store motion sets of the current region (cleared by Sm_Start_Region) ------------------------
extern BV *Sm_Stores;            // the region's store TNs
extern BV *Sm_Loads;             // the region's load TNs
extern BV *Sm_Load_Alias;        // what the region's loads may read, and nested loads without vector
extern BV *Sm_Unread_Stores;     // stores no load of the region reads before them (see the walk)
extern BV *Sm_Path_Killed;       // stores killed on some path through the region
extern BV *Sm_Alias_Blocked;     // stores left in because a load may read them through aliasing
extern BV *Sm_Marked_Vars;       // the variables of the stores the region still holds
extern BV *Sm_Subword_Stores;    // byte and halfword stores (for the promotion's extensions)
extern BV *Sm_Entry_Loads;       // loads anticipated at the region's entry
extern BV *Sm_Must_Exit;         // stores available at every exit (intersection)
extern BV *Sm_May_Exit;          // stores available at some exit (union), promoting form
extern BV *Sm_Partial;           // of the stores to sink, those available on some exit paths only
extern BV *Sm_Sink;              // the stores chosen to be sunk to the exits
extern BV *Sm_Promoted_Vars;     // the variables the promotion keeps in their TN
extern BV *Sm_Replaced_Loads;    // loads of promoted variables that are removed
extern BV *Sm_Hoisted_Loads;     // the subset whose load goes to the pre-holder
extern BV *Sm_Scratch;           // a work set of any step

// --- Store motion sets by block ----------------------------------------------------------------
extern BV_ARRAY Sm_Gen;          // stores that reach the block's end
extern BV_ARRAY Sm_Kill;         // stores killed in the block
extern BV_ARRAY Sm_Stored_Vars;  // variables the block stores
extern BV_ARRAY Sm_Early_Loads;  // loads the block reads before any store to their variable
extern BV_ARRAY Sm_Ant_In, Sm_Ant_Out;  // anticipated loads
extern BV_ARRAY Sm_Av_In, Sm_Av_Out;    // available stores (mode 0, then mode 1)

// --- Store motion words by TN (Sm_Words entries) -------------------------------------------------
extern int32_t Sm_Words;
extern INSCH **Sm_Store_Ins;     // a store TN's cell (the last one seen)
extern INSCH **Sm_Load_Ins;      // a load TN's cell (the last one seen in the region)
extern int32_t *Sm_Changes;      // change count of a TN in the current block
extern int32_t *Sm_Versions;     // the version a store recorded (its variable and operands' counts)
extern CELL_LISTS Sm_Store_Cells;// by TN: the cells of an unread store (Sm_Unread_Stores)

// --- Storage (motion_state.cpp) ------------------------------------------------------------------
// Makes everything above for a pass (the store motion's tables only with Sm_On).
void Qxv_Alloc(int32_t first);
void Qxv_Free();
// The room for TN number `count` - 1 and 128 more: grows Max_TNcnt by 512 (and the words arrays
// by TN, with their old entries; the change counts start afresh) when it is reached, and every
// TN set of the motion, the store motion (Sm_Sink only with with_sink) and the flow-free analysis.
void qxv_grow_tn_tables(int32_t count, int32_t with_sink);
// A TN the motion just made: Qxv_Last_TN follows it, and the tables grow when it reaches them.
void qxv_note_new_tn(TN *tn);
// Opt_Last_TN takes Qxv_Last_TN and the flow-free sets the later phases read grow to it.
void qxv_adopt_new_tns();
// Back to the start of a run (tests).
void Qxv_Reset();

// --- The invariant motion (qxv_*.cpp) ---------------------------------------------------------
void qxv_move_region(int32_t region, int32_t first, int32_t outer);
// Takes the cell out of its block for a move to target_region (with the store motion's and the
// arithmetic sets' bookkeeping of the first pass).
void qxv_unlink_moved(TN *tn, int32_t bb, INSCH *cell, int32_t target_region, int32_t first);
// Appends ins at the end of the pre-holder of PH block ph_bb unless that block already received
// tn; the new cell, or null when it was there already.
INSCH *qxv_insert_in_preholder(int32_t ph_bb, int32_t tn, INS *ins, int32_t first);
int32_t qxv_stops_here(INS *ins, int32_t region, int32_t first);
int32_t qxv_reads_pinned(INS *ins, BV *set);
int32_t qxv_operands_invariant(INS *ins, int32_t region);
// The pre-holder of PH block ph_bb: its first predecessor (-1 when it has none).
int32_t Qxv_Preholder(int32_t ph_bb);
// 1 when a block of region r (or of a region nested in it) other than r's header has a
// predecessor outside r: a way in that passes no pre-holder, so nothing may move into r's.
// Known once per pass; Qxv_Forget_Entries starts a pass afresh.
int32_t Qxv_Side_Entered(int32_t r);
void Qxv_Forget_Entries();
// 1 when the TN is a load through a computed address (a LOAD TN that is not FIXED_LOC).
int32_t Qxv_Unsafe_Load(const TN *tn);

// --- The store motion (sm_*.cpp) ----------------------------------------------------------------
// Called by qxv_move_region in the first pass with Sm_On: the region's sets cleared before its
// walk, each copy, call, call-like instruction, store and load of a walked block, and each PE
// block (the nested region's sets).
// The variables the unit stores but never loads, found once per unit before the regions' walk.
void Sm_Find_Stored_Only_Vars();
void Sm_Start_Region(int32_t region);
void Sm_Note_Ins(int32_t region, int32_t bb, INSCH *cell);
void Sm_Note_PE(int32_t region, int32_t pe_bb);
// The store motion of one region (after qxv_move_region of it).
void Sm_Region(int32_t region);
// Kills in the region each variable the unit only stores whose store's alias vector names
// something the region loads or stores (after the region's walk, before its store motion).
void Sm_Kill_Overlapped_Stored_Only(int32_t region);
void Sm_Block_Info(int32_t last_bb, RGN *rgn);
int32_t Sm_Store_Movable(int32_t region, INSCH *cell, int32_t *before_region);
int32_t Sm_Sink_Before_Exits(int32_t region, INS *ins);
int32_t Sm_Hoist_Before_Region(int32_t region, INS *ins);
int32_t Sm_Anticipated_Loads(int32_t bb, int32_t first_bb);
int32_t Sm_Available_Stores(int32_t mode, int32_t bb, int32_t first_bb, int32_t first);
int32_t Sm_Same_Store_Version(int32_t bb, INSCH *load_cell);
// Steps 10 and 11 of a region whose Sm_Sink is chosen: the promotion and the sunk stores.
void Sm_Promote_And_Sink(int32_t region);
void Sm_Promote(int32_t first_bb, int32_t last_bb, RGN *rgn);
void Sm_Place_Sunk_Stores(int32_t region);
int32_t Sm_Partial_Store_Paths(int32_t exit_bb, INS *load, int32_t var);
void qxv_mark_operand_defs(INS *ins, int32_t value);
// A TN the store motion made in `region`: it joins Rgn_Ref of the region and its ancestors,
// whose TN counts grow by one.
void Sm_Ref_New_TN(int32_t tn, int32_t region);
// The instruction of a store or load TN of the current region, also after the promotion took
// its cell away (null when none is known).
INS *Sm_Ins_Of(int32_t tn);
// A STORE TN's variable (Store_Var, else its XTN's match), or null.
TN *Sm_Store_Var_TN(const TN *st);

// --- Test seams ---------------------------------------------------------------------------------
// When not negative, the promotion of a region starts with Max_TNcnt lowered to Current_TN plus
// this much room (and records the lowered value in Sm_Test_Room_Set), so that a small unit
// reaches the growth of the tables. Qxv_Reset leaves both: the test that sets them clears them.
extern int32_t Sm_Test_Room;
extern int32_t Sm_Test_Room_Set;
// Called at the end of each pass with every table still held. Qxv_Reset leaves it: the test
// that sets it clears it.
extern void (*Qxv_Observer)(int32_t first);
