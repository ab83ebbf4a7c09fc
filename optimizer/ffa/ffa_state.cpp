// The analysis' tables, counters and test seams, and their reset for tests.
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_tables.h"

// Holds the state the analysis' passes share: ffa_region_summaries records references, copies and
// candidate steps here, and ffa_find_rgn_ivs then turns those steps into the induction variable
// tables, so the summaries must run first.
ARY Use_Lists = {};
BV *Opt_Ref_TNs = nullptr;
BV *Volatile_TNs = nullptr;
BV *Arith_TNs = nullptr;
BV *Iv_Step_TNs = nullptr;
BV *Iv_Valid_Steps = nullptr;
BV *Iv_Sub_Steps = nullptr;
// Indexed by step TN number: for v = v + x with x as TN 40, the step's entry is 40. accept_steps
// takes an entry of 1 as invariant without asking Rgn_Inv.
int32_t *Iv_Incr = nullptr;
ARY Iv_Step_Rgns = {};
ARY Copy_Targets = {};
BV *Store_TNs = nullptr;
int32_t *Store_Var = nullptr;
ARY Var_Stores = {};
// Store_Site_Cells, Store_Site_BBs and Store_Site_Rgns run in parallel: one index gives a store's
// cell, block and region.
INSCH **Store_Site_Cells = nullptr;
int32_t *Store_Site_BBs = nullptr;
int32_t *Store_Site_Rgns = nullptr;
int32_t Store_Site_Count = 0;
int32_t Store_Site_Size = 0;

BV_ARRAY Rgn_Ref = {};
BV_ARRAY Rgn_Mod = {};
BV_ARRAY Rgn_Inv = {};
BV *Unit_Inv = nullptr;
BV_ARRAY Rgn_Var_Def = {};
BV_ARRAY Rgn_Iv_Steps = {};
BV_ARRAY Rgn_Arith = {};
BV_ARRAY Rgn_Defs = {};
CELL_LISTS Rgn_Copies;
CELL_LISTS Rgn_Cond_Copies;
// Keeps duplicates on purpose: accept_steps counts a step's entries, and two or more take its
// stepped value out of Rgn_Arith.
ARY Rgn_Step_List = {};
int32_t Max_BB_Ins = 0;
int32_t Max_Rgn_Copies = 0;
int32_t Opt_TN_Mark = 0;

BV_ARRAY AM_Load_Defs = {};
BV_ARRAY AM_Load_Uses = {};
BV_ARRAY AM_In = {};
BV_ARRAY AM_Out = {};

BV *Biv_TNs = nullptr;
BV *Biv_Step_Values = nullptr;
BV *Biv_Mem_TNs = nullptr;
BV *All_Var_Defs = nullptr;
BV_ARRAY Rgn_Mem_Bivs = {};
ARY Biv_Steps = {};
ARY Biv_Rgns = {};
ARY Rgn_Bivs = {};
// Lowest and highest member of Biv_TNs, both -1 while it is empty.
int32_t First_Biv = -1, Last_Biv = -1;

BV_ARRAY Rgn_Cands = {};
BV_ARRAY Rgn_Cands_Mul = {};
BV_ARRAY Rgn_Cands_Add = {};
BV_ARRAY Rgn_Copy_Cands = {};
BV_ARRAY Rgn_Cand_Inv_First = {};
BV_ARRAY Rgn_Cand_Negated = {};
BV_ARRAY Rgn_Copied_Cands = {};
BV *Cand_Added = nullptr;
BV *Cand_Subtracted = nullptr;
ARY Iv_Derived = {};
ARY Rgn_Cand_List = {};
ARY Cand_Ivs = {};
ARY Cand_Rgns = {};
ARY Cand_Copies = {};
ARY Cand_Copy_Results = {};
ARY Cand_Copy_Bases = {};
ARY Copy_Base_Cands = {};
ARY Rgn_Hdr_Steps = {};
CELL_LISTS Rgn_Cand_Copy_Cells;
CELL_LISTS Rgn_Hdr_Cells;
int32_t Max_Rgn_Cands = 0;
int32_t No_Copy_Cands = 0;
int32_t *Rgcp_Results = nullptr;
INSCH **Rgcp_Cells = nullptr;
int32_t last_rgcp_ix = 0;

BV_ARRAY Rgn_Pinned = {};
BV *Sunk_Store_TNs = nullptr;
ARY Sunk_Store_Blocks = {};
BV_ARRAY Sunk_Stores = {};
BV_ARRAY Rgn_Moved_TNs = {};
BV *Promo_Copy_TNs = nullptr;

// Set by each ffa_find_iv_step call, null when it finds nothing, so callers must read it before
// the next search.
INSCH *Ffa_Step_Cell = nullptr;
void (*FFA_Observer)() = nullptr;
int32_t Ffa_Test_Max_Rgn_Copies = -1;
int32_t Ffa_Higher_Iterations = 0;

void Ffa_Reset() {
    // A run that stopped inside the optimizer leaves the tables behind; their list cells may
    // have gone with the list chunks, so the tables are forgotten without them.
    Ffa_Drop_Tables();
    // The summaries only ever raise these maxima, so a larger value left from an earlier run would
    // stick.
    Max_BB_Ins = Max_Rgn_Copies = 0;
    Opt_TN_Mark = 0;
    First_Biv = Last_Biv = -1;
    Max_Rgn_Cands = 0;
    No_Copy_Cands = 0;
    last_rgcp_ix = 0;
    Ffa_Step_Cell = nullptr;
    Ffa_Higher_Iterations = 0;
}
