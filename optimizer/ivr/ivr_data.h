// Replacement of loop induction variables: a loop's exit test on an induction variable becomes a
// test on a derived temporary that strength reduction keeps up to date, so that the variable is
// no longer read in the loop. Replace_Loop_Tests (optimizer/mgo/mgo_data.h) is the entry; it reads
// the updates that strength reduction recorded (Ivr_Updates, Ivr_Cand_Sets in
// optimizer/mgo/mgo_tables.h) and the liveness below.
//
// Liveness of the induction range (TNs numbered First_Biv .. Last_Biv), by expression number, one
// vector per block slot of the domain, in storage the application no longer needs: DEF in
// Ivr_Ypp_In, USE in Ivr_Ypp_Out (both filled by the application while it walks each block),
// LIVE_IN in Ivr_Qdelete and LIVE_OUT in Ivr_Oinsert (cleared by the application).
#pragma once
#include <cstdint>

#include "optimizer/region/opt_graph.h"

// The sweep from the last region back to the top: DEF and USE narrowed to each region's candidate
// set, then LIVE_OUT and LIVE_IN of its blocks, descending; an improper region until stable.
void ivr_live_up(RGN *last, RGN *top);
// Descending sweeps over one region until nothing changes, into nested regions through their PH
// blocks (is_top 0 for those).
void ivr_live_down(RGN *region, int32_t is_top);

// Test seam: called inside Replace_Loop_Tests once both sweeps are done, while DEF, USE, LIVE_IN
// and LIVE_OUT hold the liveness (they are gone when Replace_Loop_Tests returns).
extern void (*Ivr_Observer)();
