// Strength reduction of the derived candidates of loop regions, driven by the application of
// the decisions (optimizer/apply/apply_data.h): every derived candidate d of a region gets a
// shadow temporary, initialised where the decisions place d's computation, updated right after
// each step of d's induction variable, and read by a register copy where a computation of d is
// deleted. Separate shadows, the pending queue, the active steps and the post-pass exist only
// when Mgo_Do_SR (no copy-derived candidate left the unit's bookkeeping); otherwise candidates
// are inserted as they are and updated in place after steps.
//
// Invariants every path keeps: a read of a deleted derived computation sees the current shadow;
// every step of a stepped variable is followed by the updates of all shadows derived from it in
// that region; a shadow is initialised before its first update on every path.
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"

struct BB;
struct INS;
struct INSCH;
struct TN;

// --- Entries the application calls, in its order ---------------------------------------------
// Set-up after the cancelled moves: the tables of the run.
void Sr_Setup();
// The insertion of expression e (its TN in Arith_TNs) at the end of block `bb` of region
// `region`; `last_bb` is the domain's last block. With strength reduction off the defining
// instruction is inserted as it is; otherwise the candidate's shadow may be initialised instead,
// the insertion deferred to the region's entry, or queued until an operand's shadow is placed.
void Sr_Insert_Candidate(int32_t e, BB *bb, int32_t region, int32_t last_bb);
// A plain insertion (TN not in Arith_TNs) while strength reduction is on: 1 when an operand of
// `ins` is a temporary still pending, in which case `ins` was queued and must not be inserted.
int32_t Sr_Queue_Plain(INS *ins, int32_t e, BB *bb, int32_t region);
// After any insertion of a TN t that is in Biv_Step_Values: consults the region's step-value
// list (Step_Value_Lists) and records t's placement for the region's strength reduction.
void Sr_Note_Step_Value(int32_t t, BB *bb, int32_t region, int32_t last_bb);
// 1 when TN `tn` is a derivation candidate of some region: its insertion goes through
// Sr_Insert_Candidate, which builds it on the candidates its variables are copied from.
int32_t Sr_Is_Derived_TN(int32_t tn);
// Number of pending entries (sr_place_pending runs for a block only when it is not 0).
int32_t Sr_Pending_Count();
void sr_place_pending(BB *bb, int32_t region, int32_t last_bb);
// The deletion step: the current shadow of expression e in `region` when e is one of the
// region's strength-reduced expressions, else null (the deleted computation then simply goes).
TN *Sr_Current_Shadow(int32_t e, int32_t region);
// A register copy on the region's header list that stepped a candidate's base (the deletion
// step removes it in the cases it names): 1 when `cell` is such a copy.
int32_t Sr_Is_Base_Step_Copy(INSCH *cell, int32_t region);
// Post-pass: shadows of one base made in one region with differing step chains.
void sr_merge_shadow_chains(int32_t top_rgn, int32_t last_rgn, int32_t tn_count);
// Per-region work (after the post-pass): the region's update lists are prepared, then for each
// induction step met in the region's blocks (register copy `step_cell` in block `bb`) the updates
// of the temporaries derived from the stepped variable are placed right after it; the records of
// Ivr_Updates and of the hoisting lists are made here.
void Sr_Prepare_Region(int32_t region);
void sr_update_at_step(int32_t region, BB *bb, INSCH *step_cell);
// Releases what Sr_Setup made (also safe when nothing was made).
void Sr_Finish();

// --- The functions of the algorithm (each in its own file or with its neighbours) -------------
void process_ebcand_or_ccand(TN *cand, TN *base, INS *ins, int32_t region, BB *bb, int32_t last_bb, int32_t flags,
                             int32_t active_ix);
void find_target_deriv_cand(TN *tn, int32_t region, BB *bb, int32_t last_bb, int32_t active_ix);
int32_t sr_find_candidate_region(int32_t tn, int32_t start_rgn, int32_t skip_rgn);
int32_t sr_defer_to_region_entry(int32_t from_bb, int32_t last_bb, int32_t e, int32_t region);
int32_t sr_pair_matches(int32_t tn, int32_t region, int32_t partner);
int32_t sr_inserted_in_region(int32_t e, int32_t region);

// --- Test seams --------------------------------------------------------------------------------
// When not negative, the limit taken instead of the real one (pending index, active TNs, active
// steps, the TN limit of a shadow), so that a test reaches each internal error.
struct SR_TEST_LIMITS {
    int32_t pending;
    int32_t active_tns;
    int32_t active_steps;
    int32_t shadow_tn;
};
extern SR_TEST_LIMITS Sr_Test_Limits;

// Back to the start of a run (tests).
void Sr_Reset();
