// The main global optimizations of one domain: the decisions of partial-redundancy elimination
// with strength reduction, the refusal test, and the work tables the application of the
// decisions, load hoisting and induction-variable replacement read. Indexed as the vectors of
// optimizer/fsa/fsa_data.h (expression numbers, block slots).
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"
#include "core/support/lists.h"
#include "optimizer/region/opt_graph.h"

struct BB;

// Stage 10, empty at the start: computations inserted at the end of a block, upward-exposed
// computations replaced by their temporary, temporaries updated right after their operand's step.
extern BV **Qinsert, **Qdelete, **Oinsert;
// By region number: the expressions some block of the region updates (Oinsert) and some block of
// the region deletes (Qdelete).
extern BV_ARRAY Rgn_Pre_Exprs;

// Switches of the run and values recorded for the later steps.
extern int32_t Mgo_Do_IVR;       // induction-variable replacement
extern int32_t Mgo_Do_Hoist;     // hoisting of loads across iterations (see Main_Global_Opt)
extern int32_t Mgo_Do_SR;        // strength reduction: No_Copy_Cands is 0
extern int32_t Mgo_Entry_TN;     // Current_TN at entry
extern int32_t Mgo_Top_Tncnt;    // the top region's tncnt at entry
extern int32_t Mgo_Refused;      // the last domain was refused by mgo_pre_too_costly
extern int32_t Mgo_Loads_Recorded;  // the application recorded loads for hoisting
// Copies of the headers of Ypp_In, Ypp_Out, Qdelete and Oinsert for induction-variable
// replacement, which reuses their storage once the application is done.
extern BV **Ivr_Ypp_In, **Ivr_Ypp_Out, **Ivr_Qdelete, **Ivr_Oinsert;

void Main_Global_Opt(RGN *top, RGN *last);
void mgo_make_pre_vectors(int32_t first, int32_t last);
int32_t mgo_pre_too_costly(int32_t last, int32_t first);
void mgo_grow_for_new_tn(BB *scratch, int32_t tn_count_before);
// Moves the instructions of `scratch` (built there by the IR builder) to the end of the first
// predecessor of region `region`'s pre-header where their expressions are not available yet;
// strength reduction and induction-variable replacement use it.
void mgo_move_to_preheader(BB *scratch, int32_t region);

// The later steps, called by Main_Global_Opt.
void apply_opt(RGN *top, RGN *last);
int32_t Hoist_Loads_Across_Iterations(RGN *top, RGN *last);
void Replace_Loop_Tests(RGN *top, RGN *last);

// Back to the start of a run (tests).
void Mgo_Reset();
