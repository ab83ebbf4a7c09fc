// Rewriting of simple loops before global allocation: a loop of one block that branches to
// itself, or a run of consecutive blocks entered only at their first, whose exit test counts an
// induction variable by a power of two towards a limit the loop does not change, gets its trip
// count in the count register and closes with a decrement-and-branch. On request (numbered
// switch 46) the loads and stores that walk an induction variable become update forms; switch 47
// leaves the count register alone. The steps live in the loop_*.cpp files; this one holds the
// driver, the sets over TN numbers and the questions the steps ask about TNs.
#include "codegen/loops/single_bb_loops.h"

#include <initializer_list>

#include "codegen/loops/loop_internal.h"
#include "codegen/expand/ppc_expand.h"
#include "core/unit/bb.h"
#include "core/support/bitvec.h"
#include "core/support/lists.h"
#include "core/support/memory.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/flow/renumber.h"
#include "regalloc/shared/def_use.h"

int32_t Process_Single_BB_Loops_Calls = 0;
void (*Process_Single_BB_Loops_Hook)() = nullptr;
LOOP_STATE Loop_Pass = {};

namespace single_bb_loops {

void free_sets() {
    for (BV **set : {&Loop_Pass.defined, &Loop_Pass.ivs, &Loop_Pass.copies})
        if (*set) {
            BV_Destroy(*set);
            *set = nullptr;
        }
}

void rewrite_loops() {
    int32_t update_forms = Trace_On(TK_SWITCH, 46), no_count = Trace_On(TK_SWITCH, 47);
    if (no_count && !update_forms) return;
    Loop_Pass_Begin();
    for (BB *x = First_BB; x; x = x->BB_next) {
        BB *P = Find_Loop(x);
        if (!P) continue;
        BB *b = x;
        Loop_Pass.negated_sub = 0;
        Loop_Pass.exit = nullptr;
        Find_Induction_Vars(b);
        if (Loop_Pass.record_count > 0 && !Loop_Pass.side_exit && update_forms) {
            Collect_IV_Accesses(b, P);
            for (IV_REC *r = Loop_Pass.records; r; r = r->next) r->accesses = nullptr;
        }
        if (Loop_Pass.negated_sub) Restore_Negative_Adds(b, P);
        if (!no_count) Convert_To_Count_Loop(b, P);
        Loop_Pass.records = nullptr;
        Loop_Pass.record_count = 0;
        pass_release();
    }
    Loop_Pass_End();
}

}  // namespace single_bb_loops

void Loop_Pass_Begin() {
    single_bb_loops::free_sets();
    Loop_Pass = LOOP_STATE{};
    Loop_Pass.set_bits = Current_TN > 0 ? Current_TN : 1;
    Loop_Pass.defined = BV_Create(Loop_Pass.set_bits, 0);
    Loop_Pass.ivs = BV_Create(Loop_Pass.set_bits, 0);
    Loop_Pass.copies = BV_Create(Loop_Pass.set_bits, 0);
    Make_Any_Int_Sym();
    Renumber_BBs();
    Build_Pred_Succ_Lists();
}

void Loop_Pass_End() {
    if (BB_Pred_Lists.lists) ARY_Free_Lists(&BB_Pred_Lists);
    if (BB_Succ_Lists.lists) ARY_Free_Lists(&BB_Succ_Lists);
    single_bb_loops::free_sets();
}

void Single_BB_Loops_Reset() {
    single_bb_loops::free_sets();
    Loop_Pass = LOOP_STATE{};
    Process_Single_BB_Loops_Calls = 0;
}

void Process_Single_BB_Loops() {
    Process_Single_BB_Loops_Calls++;
    single_bb_loops::rewrite_loops();
    if (Process_Single_BB_Loops_Hook) Process_Single_BB_Loops_Hook();
}

// ---- Questions about TNs ------------------------------------------------------------------------

int32_t Loop_Is_Number(const TN *tn) {
    return tn && TN_Is_Literal(tn) && (tn->TN_flags & TN_HAS_VALUE);
}

int32_t Loop_Written_In_Latch(TN *tn) {
    if (!tn || TN_Is_Literal(tn) || !Loop_Pass.latch) return 0;
    // TNs made since the sets were sized, and every TN when the walk stopped early, are looked up.
    if (!Loop_Pass.defined || tn->TN_number < 0 || tn->TN_number >= Loop_Pass.set_bits || !Loop_Pass.defined_complete)
        return Find_Last_Def_In_BB(tn, Loop_Pass.latch) != nullptr;
    int32_t bit = BV_Bit(Loop_Pass.defined, tn->TN_number);
    return Loop_Pass.defined_inverted ? !bit : bit;
}

int32_t Loop_Written_In_Loop(TN *tn) {
    if (Loop_Written_In_Latch(tn)) return 1;
    return Loop_Pass.blocks > 1 && !TN_Unchanged_In_Range(tn);
}

int32_t Loop_Invariant(TN *tn) { return tn && (TN_Is_Literal(tn) || !Loop_Written_In_Latch(tn)); }

int32_t Loop_Same_Operand(const TN *a, const TN *b) {
    if (a == b) return a != nullptr;
    return Loop_Is_Number(a) && Loop_Is_Number(b) && a->TN_litvalue == b->TN_litvalue;
}
