// The flow-free analysis of the regions and what it hands on: the per-region summaries (what a
// region reads, changes and leaves invariant), the unit-wide use lists and volatile set, the
// induction steps and basic induction variables of each region, and the derivation candidates
// that strength reduction works on. The tables live in the optimizer's stage-4 storage: made
// before the analysis (Ffa_Alloc_Stage4), a few released right after it (Ffa_Free_After_Ffa),
// the rest when the driver releases stage 5 (Ffa_Free_Stage4).
//
// Conventions: a TN set is indexed by TN number and sized Opt_Last_TN + 1 unless its comment
// says Max_TNcnt; a by-region BV_ARRAY has one vector per region number 0 .. Rgn_Count - 1; an
// ARY by TN has one list per TN number (same size as the TN sets), by region one per region.
// Chain cells cannot sit in the 32-bit integer lists, so the lists of cells are vectors of
// cell pointers, in the order their comment gives.
#pragma once
#include <cstdint>
#include <vector>

#include "core/support/bitvec.h"
#include "core/support/lists.h"

struct BB;
struct INS;
struct INSCH;
struct TN;

using CELL_LIST = std::vector<INSCH *>;
using CELL_LISTS = std::vector<CELL_LIST>;  // by region

// --- Unit-wide sets and lists (stage 4) ------------------------------------------------------
extern ARY Use_Lists;         // by TN: the TNs computed from it; closed by Close_Use_Lists
extern BV *Opt_Ref_TNs;       // every TN some instruction, ending, call or access references
extern BV *Volatile_TNs;      // volatile TNs and, after the closure, what is computed from them
extern BV *Arith_TNs;         // results of the arithmetic the candidates are made of
extern BV *Iv_Step_TNs;       // Max_TNcnt bits: results of induction steps
extern BV *Iv_Valid_Steps;    // Max_TNcnt bits: the steps the induction-variable search keeps
extern BV *Iv_Sub_Steps;      // Max_TNcnt bits: steps made by a subtract
extern int32_t *Iv_Incr;      // Max_TNcnt entries: for a step, the TN number of its increment
extern ARY Iv_Step_Rgns;      // Max_TNcnt lists: for a step, the regions in which it steps
extern ARY Copy_Targets;      // by TN: the variables that register copies of it assign
extern BV *Store_TNs;         // the STORE TNs (store motion on)
extern int32_t *Store_Var;    // Max_TNcnt entries: a STORE TN's variable (XTN match), or 0
extern ARY Var_Stores;        // by TN: a variable's STORE TNs (store motion on)

// The stores of the unit that are not induction steps, in walk order: cell, block number and
// region. FFA_Recorded (optimizer/region/opt_graph.h) holds each site's instruction while the
// recording mode is on; Forget_INS clears the slot of a deleted one, so a site whose slot is
// null is gone.
extern INSCH **Store_Site_Cells;
extern int32_t *Store_Site_BBs;
extern int32_t *Store_Site_Rgns;
extern int32_t Store_Site_Count;  // filled entries
extern int32_t Store_Site_Size;   // entries allocated (grown when the recording reaches it)

// --- Sets and lists by region -----------------------------------------------------------------
extern BV_ARRAY Rgn_Ref;      // referenced in R or a region nested in it
extern BV_ARRAY Rgn_Mod;      // may change in R (closed over the use lists)
extern BV_ARRAY Rgn_Inv;      // invariant in R
extern BV *Unit_Inv;          // a copy of Rgn_Inv[0]
extern BV_ARRAY Rgn_Var_Def;  // variables assigned in R other than by an induction step
extern BV_ARRAY Rgn_Iv_Steps; // Max_TNcnt bits: results of induction steps in R (made by the entry)
extern BV_ARRAY Rgn_Arith;    // members of Arith_TNs computed in R (made by the entry)
extern BV_ARRAY Rgn_Defs;     // TNs R defines (made by the entry)
extern CELL_LISTS Rgn_Copies;       // the OP_REGCOPY cells of R, in walk order
extern CELL_LISTS Rgn_Cond_Copies;  // those in blocks not run on every pass (no BBF_SAFE)
extern ARY Rgn_Step_List;     // mopt below 3: the steps of R in blocks without BBF_SAFE

// Counters of the walk.
extern int32_t Max_BB_Ins;      // the largest instruction count of one block
extern int32_t Max_Rgn_Copies;  // the largest number of register copies of one region
// Current_TN as the driver found it before its first constant propagation (or before the main
// global optimizations when none ran): register copies of newer TNs are the optimizer's own.
extern int32_t Opt_TN_Mark;
// Opt_Last_TN as the entry hands it to the first motion of region invariants.
extern int32_t Ffa_Motion_Last_TN;

// --- The aggressive-motion data flow (under Aggressive_Motion) --------------------------------
// One TN set per block of the whole graph (Cur_BBcnt vectors): the loads a block defines, the
// loads it reads before defining them, and the in and out sets of the backward problem.
extern BV_ARRAY AM_Load_Defs;
extern BV_ARRAY AM_Load_Uses;
extern BV_ARRAY AM_In;
extern BV_ARRAY AM_Out;

// The four block arrays the backward solver runs on: in(b) = use(b) | (out(b) - def(b)),
// out(b) = the union of in(s) over b's successors.
struct BACKWARD_SETS {
    BV_ARRAY *in;
    BV_ARRAY *out;
    BV_ARRAY *use;
    BV_ARRAY *def;
};
// Solves the problem over the region hierarchy from `region`: each region swept from its last
// block to its first until nothing changes, descending into a nested region when its PH block is
// met; a PE's in-set is its first successor's, a PH's that of its region's first block.
// flag 1: the call for the whole graph from Root_RGN.
void Region_Backward_Dataflow(int32_t region, int32_t flag, const BACKWARD_SETS &sets);
// The local sets are the summaries'; this solves them for the whole graph.
void Aggressive_Motion_Dataflow();
// Releases the four AM_* arrays (the entry, once the motion has read them).
void Ffa_Free_Aggressive();

// --- Induction variables --------------------------------------------------------------------
extern BV *Biv_TNs;           // variables that are a basic induction variable of some region
extern BV *Biv_Step_Values;   // the values the accepted steps store or copy
extern BV *Biv_Mem_TNs;       // memory variables that are basic induction variables
extern BV *All_Var_Defs;      // the union of Rgn_Var_Def
extern BV_ARRAY Rgn_Mem_Bivs; // the memory basic induction variables of R
extern ARY Biv_Steps;         // by TN: a variable's accepted steps
extern ARY Biv_Rgns;          // by TN: the regions in which the variable is one
extern ARY Rgn_Bivs;          // by region: its basic induction variables
extern int32_t First_Biv, Last_Biv;  // lowest and highest member of Biv_TNs, -1 when none

// --- Derivation candidates ------------------------------------------------------------------
extern BV_ARRAY Rgn_Cands;          // first-level candidates of R
extern BV_ARRAY Rgn_Cands_Mul;      // higher-level multiply candidates
extern BV_ARRAY Rgn_Cands_Add;      // higher-level add, subtract, same-size copy candidates
extern BV_ARRAY Rgn_Copy_Cands;     // copy-derived candidates
extern BV_ARRAY Rgn_Cand_Inv_First; // candidates whose invariant is operand 0
extern BV_ARRAY Rgn_Cand_Negated;   // candidates in which the variable enters negated
extern BV_ARRAY Rgn_Copied_Cands;   // candidates copy-derived candidates were made from
extern BV *Cand_Added;        // made by an add or same-size copy
extern BV *Cand_Subtracted;   // made by a subtract
extern ARY Iv_Derived;        // by TN: an induction variable's candidates, ascending
extern ARY Rgn_Cand_List;     // by region: its candidates, ascending
extern ARY Cand_Ivs;          // by TN: per region the candidate belongs to, its variable ...
extern ARY Cand_Rgns;         // ... and that region (parallel lists)
extern ARY Cand_Copies;       // by TN: the copy-derived candidates made from a candidate
extern ARY Cand_Copy_Results; // by TN: the results of the copies that make a variable a candidate
extern ARY Cand_Copy_Bases;   // by TN: higher-level candidate -> copy-derived candidate it is built on
extern ARY Copy_Base_Cands;   // by TN: the other way
extern ARY Rgn_Hdr_Steps;     // by region: inserted candidates that are stepped values
extern CELL_LISTS Rgn_Cand_Copy_Cells;  // copies making copy-derived candidates, in walk order
extern CELL_LISTS Rgn_Hdr_Cells;        // cells added to the header, in insertion order
extern int32_t Max_Rgn_Cands;  // the largest candidates + copy cells of one region
extern int32_t No_Copy_Cands;  // no copy-derived candidate in the unit: their bookkeeping is gone
// The pairs (copy result, cell) of one TN_is_deriv_cand call: Max_Rgn_Copies entries each.
extern int32_t *Rgcp_Results;
extern INSCH **Rgcp_Cells;
extern int32_t last_rgcp_ix;

// --- The motion's tables that the analysis makes, reads or frees ------------------------------
extern BV_ARRAY Rgn_Pinned;       // results that must stay in R (stage 4; the 1st motion's)
extern BV *Sunk_Store_TNs;        // Max_TNcnt bits
extern ARY Sunk_Store_Blocks;     // by region: blocks that received sunk stores
extern BV_ARRAY Sunk_Stores;      // by region: the STORE TNs sunk there
// Kept to stage 5 for the flow-sensitive analysis: by region, the TNs whose computation the
// motion took out of or put into it (moved loads, promoted loads, sunk stores); and the results
// of the register copies that the store motion made for promoted variables.
extern BV_ARRAY Rgn_Moved_TNs;
extern BV *Promo_Copy_TNs;

// --- Entries ----------------------------------------------------------------------------------
// The driver's stage-4 storage: everything above that is not the entry's own, sized by the
// region count, Opt_Last_TN and Max_TNcnt.
void Ffa_Alloc_Stage4(int32_t rgn_count);
// Released by the driver right after the analysis (tables no later phase reads).
void Ffa_Free_After_Ffa();
// Everything still held (stage-5 release, and every way out of the optimizer).
void Ffa_Free_Stage4();
// Grows every unit-wide TN set and every TN-sized by-region array of stage 4 to n bits.
void ffa_resize_tn_sets(int32_t n);
// Grows only the tables sized Max_TNcnt (sets, words arrays by TN, step lists) to n entries.
void ffa_grow_max_tables(int32_t n);

void ffa_region_summaries();
void Close_Use_Lists();
void ffa_close_rgn_mod();
// 1 when the instruction at `start` (and, with walk, the cells before it) computes s as a step
// of v: Iv_Incr[step] is set and Ffa_Step_Cell holds the step instruction's cell.
int32_t ffa_find_iv_step(TN *v, INSCH *start, TN *s, TN *step, int32_t walk);
extern INSCH *Ffa_Step_Cell;

void ffa_find_rgn_ivs();
int32_t ffa_biv_var_ok(TN *v, int32_t region);
int32_t TN_List_Has(int32_t region, int32_t tn);
int32_t ffa_list_pair_match(int32_t region, int32_t a, int32_t b);

void ffa_find_deriv_cands();
// Region r loses the candidate and every candidate of r built on it, as if the search had not
// found them: their computations stay in the region.
void Ffa_Drop_Cand_Chain(int32_t r, int32_t cand);
int32_t TN_is_deriv_cand(int32_t kind, int32_t region, int32_t a, int32_t b, int32_t flag);
void insert_cands_in_rgn_hdr();

// --- Test seams -------------------------------------------------------------------------------
// Called at the end of Flow_Free_Data_Flow, with every table still held.
extern void (*FFA_Observer)();
// When not negative, the count the candidate search takes for Max_Rgn_Copies (only tables made
// inconsistent on purpose reach the two internal errors).
extern int32_t Ffa_Test_Max_Rgn_Copies;
// Called right after the first motion of region invariants (tests flag blocks with 0x8 here,
// as the motion does on every block into which it inserted instructions).
extern void (*FFA_Motion_Hook)();
// The local optimisation of one changed block in step 6 (Loc_Opt_BB; a test puts in one that
// also makes TNs, as the local optimisation of a block may).
extern int32_t (*Ffa_Local_Opt_Block)(BB *bb);
// Iterations the last higher-level candidate search of a region made.
extern int32_t Ffa_Higher_Iterations;

// Back to the start of a run (tests): every table released, counters and flags cleared.
void Ffa_Reset();
