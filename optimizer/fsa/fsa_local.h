// The state the scan of the local motion sets shares between its parts: the block and region
// being scanned, the per-block and per-region sets, and the kill rules and step-value
// bookkeeping that the scan calls. Internal to optimizer/fsa/fsa_local*.cpp and
// fsa_step_values.cpp; the scan owns every set here and frees them when it ends.
//
// Two index spaces meet here. The block families and the expression-indexed scan sets below are
// indexed by expression number (Fsa_Expr); the TN-indexed sets (the stepped variables, K(R), the
// foreign candidates, the step-value sets) by TN number, as the flow-free analysis's sets they are
// made from. Expression 0 names nothing: every write of it is dropped.
#pragma once
#include <cstdint>
#include <vector>

#include "core/support/bitvec.h"
#include "core/support/lists.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"

struct Local_Scan {
    // The block being scanned and its vectors in the families.
    int32_t bb = 0;
    BV *ant = nullptr, *av = nullptr, *use = nullptr, *transp = nullptr, *sr_transp = nullptr, *sr_kill = nullptr,
       *not_changed = nullptr;
    // By expression: first computation still to come, killed in the block (operands changed
    // since the last computation), not yet seen, the upward-exposed uses.
    BV *first_time = nullptr, *killed_in_blk = nullptr, *not_seen = nullptr, *upexp = nullptr;
    // By TN: the variables stepped so far in the block, and the results refused after the PH of
    // an improper region in the top region.
    BV *stepped = nullptr, *refused = nullptr;
    // The region: its number, its last slot, K(R), whether R has foreign candidates (copy
    // candidates switched on; the candidates themselves are asked of fsa_foreign), and the
    // step-value sets C, S, H, D, U (by TN).
    int32_t rgn = -1;
    int32_t rgn_last_slot = -1;
    BV *kr = nullptr;
    bool foreign = false;
    BV *C = nullptr, *S = nullptr, *H = nullptr, *D = nullptr, *U = nullptr;
    // Raised by the PH of an improper region, lowered by that of a proper one.
    bool improper_note = false;
    int32_t tn_bits = 0;    // size of the TN-indexed sets
    int32_t expr_bits = 0;  // size of the expression-indexed sets
};
extern Local_Scan Fsa_Scan;

// --- Expression and TN helpers ----------------------------------------------------------------
int32_t fsa_expr_of(const TN *t);
void fsa_put(BV *bv, int32_t e);
void fsa_drop(BV *bv, int32_t e);
bool fsa_has(const BV *bv, int32_t e);
// The region and candidate questions of the scan, in the current region R.
bool fsa_cand_of(int32_t tn, int32_t rgn);
bool fsa_biv_of(int32_t tn, int32_t rgn);
bool fsa_step_of(const TN *t, int32_t rgn);
bool fsa_has_step_in(int32_t var, int32_t rgn);
// A candidate's base operand in R: operand 1 when its invariant is operand 0, else operand 0.
TN *fsa_cand_base(const TN *cand, int32_t rgn);
// A foreign candidate of R: an arithmetic TN (one the TN-indexed sets can hold) that is no
// candidate of R's own; none when copy candidates are switched off.
bool fsa_foreign(int32_t tn);

// --- Kill rules (fsa_local_kill.cpp) -----------------------------------------------------------
// Killed-so-far gets e, Transp and Av_Loc lose it, killed-in-block gets it.
void fsa_kill(int32_t e);
// Kills every user of x, except the expression of `assignment` (may be null) and the candidates
// that can follow the assignment.
void fsa_kill_users(const TN *x, const TN *assignment);
// For each of the targets xs of one store, in turn: kills x, then its users as fsa_kill_users.
void fsa_kill_targets(const std::vector<TN *> &xs, const TN *assignment);
// Off, each target is walked on its own (for the test that compares the two).
void fsa_kill_targets_together(bool on);
// The sets of long user lists that fsa_kill_users keeps during one scan: freed with the scan's
// state; a test can make every list (n = 1) or none (a large n) a kept set.
void fsa_kill_sets_free();
void fsa_kill_sets_min_users(int32_t n);
// Kills every user of x except the expression `spare` (0 for none).
void fsa_kill_all_users(const TN *x, int32_t spare);
// A basic induction variable v assigned other than by an induction step of R.
void fsa_biv_assigned(const TN *v);
// After a register copy assigns v: the candidates linked to copy-derived candidates.
void fsa_copy_linked_kill(const TN *v);
// The end-of-block following of foreign candidates from killed-so-far.
void fsa_follow_foreign(int32_t slot);

// --- Step-value bookkeeping (fsa_step_values.cpp) ----------------------------------------------
// The region's sets at its head.
void fsa_steps_region_start();
// An instruction computes the non-DUMMY result t (non-volatile, not pinned); next is the
// instruction after it in the block (null at the end).
void fsa_steps_computed(INSCH *cell, INSCH *next, bool head_block);
// A candidate of R that is no first-level candidate is computed.
void fsa_steps_derived(INSCH *cell, bool head_block);
// A TN read (operand of a non-candidate, source of a copy that is no step, ending).
void fsa_steps_read(const TN *t);
// L[R] of the current region, made when not held.
LIST *fsa_step_list(int32_t rgn);
