// Branch merging of a unit's TQIR blocks, run after the flow-graph clean-up and after reordering
// when the optimisation level asks. It repeats three rewrites until none applies: a branch into
// an empty block that repeats its test goes straight on to where that test leads (chaining); a
// test of a value against zero that every path into the block has already decided becomes a
// jump; and two consecutive if-else shapes on one test become one. After each round the
// clean-up drops what became unreachable and joins what can be joined.
#include "codegen/peephole/branch_merge.h"

#include <cstdint>
#include <vector>

#include "codegen/peephole/branch_merge_internal.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/md/md_unit_setup.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/flow/compress.h"
#include "optimizer/flow/renumber.h"

std::vector<BB *> BM_By_Number;
BRANCH_MERGE_STATS Branch_Merge_Stats = {};

namespace branch_merge {

constexpr int32_t COND_EQ = 1, COND_NE = 2, COND_DECBNE0 = 37, COND_LAST_REPEATABLE = 51;

// What one look over the chain found to do.
struct SURVEY {
    int32_t zero_tests;    // integer == / != tests against zero
    int32_t empty_targets; // integer tests with an empty target
    bool repeated;         // a test repeating (or inverting) the closest test before it
};

int32_t count_blocks() {
    int32_t n = 0;
    for (BB *b = First_BB; b; b = b->BB_next) n++;
    return n;
}

bool zero_test(BB *b) {
    if (b->BB_ending_type != BB_LOGIF || !BM_Zero_Operand(b) || !BM_Integer_Test(b)) return false;
    return BB_condition(b) == COND_EQ || BB_condition(b) == COND_NE;
}

SURVEY survey() {
    SURVEY s{0, 0, false};
    BB *prev = nullptr;  // the closest LOGIF so far
    for (BB *b = First_BB; b; b = b->BB_next) {
        if (b->BB_ending_type != BB_LOGIF) continue;
        if (zero_test(b)) s.zero_tests++;
        if (BM_Integer_Test(b)) {
            BB *t = BB_branch(b, 0), *f = BB_branch(b, 1);
            if ((t && BB_Is_Empty(t)) || (f && BB_Is_Empty(f))) s.empty_targets++;
        }
        if (prev && BM_Same_Or_Inverse_Test(prev, b)) s.repeated = true;
        prev = b;
    }
    return s;
}

// t is an empty block that ends in x's very test.
bool repeats_test(BB *x, BB *t) {
    if (!t || t->BB_ending_type != BB_LOGIF || !BB_Is_Empty(t)) return false;
    return BB_condval1(t) == BB_condval1(x) && BB_condval2(t) == BB_condval2(x) &&
           BB_condition(t) == BB_condition(x);
}

// One pass of chaining; 1 when a target moved.
int32_t chain_once() {
    int32_t changed = 0;
    for (BB *x = First_BB; x; x = x->BB_next) {
        if (x->BB_ending_type != BB_LOGIF || !BM_Zero_Operand(x) || !BM_Integer_Test(x)) continue;
        if (!BM_Repeatable_Cond(int32_t(BB_condition(x)))) continue;
        for (int32_t side = 0; side < 2; side++) {
            BB *t = BB_branch(x, side);
            if (!repeats_test(x, t)) continue;
            BB *further = BB_branch(t, side);
            if (!further || further == BB_branch(x, side)) continue;
            BB_branch(x, side) = further;
            Branch_Merge_Stats.chained++;
            changed = 1;
        }
    }
    return changed;
}

void make_goto(BB *b, BB *target) {
    for (BB_EXIT &e : b->BB_exit) e.word = 0;
    b->BB_ending_type = BB_GOTO;
    BB_goto(b) = target;
}

// Each zero test whose value every path has decided becomes a jump; 1 when any did.
int32_t decide_zero_tests() {
    int32_t changed = 0;
    for (BB *x = First_BB; x; x = x->BB_next) {
        if (!zero_test(x)) continue;
        Known_Value_Memo_Clear();
        int32_t nonzero = 0;
        if (!Known_Value_At_End(BB_condval1(x), x, &nonzero)) continue;
        bool holds = BB_condition(x) == COND_EQ ? !nonzero : nonzero;
        BB *target = BB_branch(x, holds ? 0 : 1);
        if (!target) continue;  // a branch to nowhere stays as it was given
        make_goto(x, target);
        Branch_Merge_Stats.decided++;
        changed = 1;
    }
    return changed;
}

}  // namespace branch_merge

// Chains of empty same-test blocks shorten with every pass and cycles of them become
// self-loops, so the bound is never met; it only keeps a fault from hanging the compiler.
int32_t BM_Chain_Targets() {
    namespace m = branch_merge;
    int32_t limit = 2 * m::count_blocks() + 8, changed = 0;
    for (int32_t pass = 0;; pass++) {
        if (pass >= limit) {
            Branch_Merge_Stats.limit_reached++;
            return changed;
        }
        if (!m::chain_once()) return changed;
        changed = 1;
    }
}

bool BM_Zero_Operand(BB *b) {
    TN *y = BB_condval2(b);
    if (!y) return false;
    if (y == Zero_Literal_TN || y == Zero_TN || y == Zero_I8_TN) return true;
    return TN_Is_Literal(y) && (y->TN_flags & TN_HAS_VALUE) && y->TN_litvalue == 0;
}

bool BM_Integer_Test(BB *b) { return BB_condval1(b) && !(BB_condval1(b)->TN_flags & TN_FLOAT); }

bool BM_Repeatable_Cond(int32_t cond) {
    return cond >= 1 && cond <= branch_merge::COND_LAST_REPEATABLE && cond != branch_merge::COND_DECBNE0;
}

bool BM_Same_Or_Inverse_Test(BB *a, BB *b) {
    if (a->BB_ending_type != BB_LOGIF || b->BB_ending_type != BB_LOGIF) return false;
    if (BB_condval1(a) != BB_condval1(b) || BB_condval2(a) != BB_condval2(b)) return false;
    int32_t ca = int32_t(BB_condition(a)), cb = int32_t(BB_condition(b));
    if (!BM_Repeatable_Cond(ca) || !BM_Repeatable_Cond(cb)) return false;
    return cb == ca || Cond_Inverse(cb) == ca;
}

void BM_Build_Lists() {
    Renumber_BBs();
    Build_Pred_Succ_Lists();
    int32_t top = 0;
    for (BB *b = First_BB; b; b = b->BB_next)
        if (b->BB_id > top) top = b->BB_id;
    BM_By_Number.assign(size_t(top) + 1, nullptr);
    for (BB *b = First_BB; b; b = b->BB_next)
        if (b->BB_id > 0) BM_By_Number[size_t(b->BB_id)] = b;
}

void BM_Free_Lists() {
    if (BB_Pred_Lists.lists) ARY_Free_Lists(&BB_Pred_Lists);
    if (BB_Succ_Lists.lists) ARY_Free_Lists(&BB_Succ_Lists);
    BM_By_Number.clear();
}

BB *BM_Block(int32_t id) {
    if (id <= 0 || size_t(id) >= BM_By_Number.size()) return nullptr;
    return BM_By_Number[size_t(id)];
}

void Merge_Cond_Branches() {
    namespace m = branch_merge;
    if (!First_BB) return;
    // The table may still hold what an earlier unit's settings left, or none yet for the first
    // unit, which is merged before its expansion set-up.
    Cond_Table_Unit_Setup(Cond_Float_Inverses_Cleared());
    // A generous bound on the rounds: they end long before it, it only keeps a fault from
    // hanging the compiler.
    int32_t limit = 2 * m::count_blocks() + 16;
    for (int32_t round = 0;; round++) {
        if (round >= limit) {
            Branch_Merge_Stats.limit_reached++;
            return;
        }
        Branch_Merge_Stats.repetitions++;
        m::SURVEY s = m::survey();
        if (!s.zero_tests && !s.empty_targets && !s.repeated) return;
        int32_t changed = 0;
        if (s.empty_targets) changed |= BM_Chain_Targets();
        if (s.zero_tests || s.repeated) {
            BM_Build_Lists();
            if (s.repeated) changed |= Merge_Adjacent_Branches();
            if (s.zero_tests) changed |= m::decide_zero_tests();
            BM_Free_Lists();
        }
        if (!changed) return;
        Compress_BBs();
        if (!First_BB) return;
    }
}

void Branch_Merge_Reset() {
    BM_By_Number.clear();
    BM_By_Number.shrink_to_fit();
    Known_Value_Reset();
    Branch_Merge_Stats = BRANCH_MERGE_STATS{};
}
