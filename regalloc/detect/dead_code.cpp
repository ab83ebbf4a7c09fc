// Dead-code elimination over the global analysis. The live-TN set is over TN numbers and shared
// with the register reservations' walk; the refined sets exist only inside one refinement.
#include "regalloc/detect/dead_code.h"

#include <cstdio>
#include <initializer_list>

#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/flow/compress.h"
#include "optimizer/flow/renumber.h"
#include "optimizer/opt_phases.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"

namespace {

// Set when Ins_Must_Stay keeps an OP_CALL2, and read and cleared by the next query, which in a
// backward walk concerns the instruction before it. Each walk therefore clears it first and asks
// about its instructions strictly from last to first.
int32_t Keep_Next = 0;
BV_ARRAY Refined_Euse, Refined_In, Refined_Out;

bool is_call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }
bool in_call_sequence(int32_t op) { return is_call(op) || op == OP_INITCALL || op == OP_PUSHARG; }

void live_add(BV *set, const TN *tn) {
    if (!tn || !set->words) return;
    int32_t n = tn->TN_number;
    if (n <= 0) return;
    // The set may have been sized before this TN was made, so it grows instead of dropping the
    // bit.
    if (n >= set->nbits) BV_Resize(set, n + 1 > Current_TN ? n + 1 : Current_TN, 0);
    BV_Set_Bit(set, n);
}

void live_remove(BV *set, const TN *tn) {
    // A number beyond the set was never added, so there is nothing to clear and no reason to grow.
    if (tn && set->words && tn->TN_number > 0 && tn->TN_number < set->nbits) BV_Clear_Bit(set, tn->TN_number);
}

void referenced(const TN *tn) {
    if (GRA_Debug_Mode && tn && !TN_Is_Literal(tn)) live_add(&Glb.referenced, tn);
}

void make_live_set() {
    if (!Glb.live_tns.words) BV_Init(&Glb.live_tns, Current_TN > 0 ? Current_TN : 1, 0);
    else if (Glb.live_tns.nbits < Current_TN) BV_Resize(&Glb.live_tns, Current_TN, 0);
    BV_Clear_All(&Glb.live_tns);
}

// The ending's TNs, LOGIF first and second, VARGOTO selector, RETURN's results and third TN.
template <typename F> void for_ending_tns(BB *bb, F f) {
    switch (bb->BB_ending_type) {
    case BB_LOGIF:
        f(BB_condval1(bb));
        f(BB_condval2(bb));
        break;
    case BB_VARGOTO:
        f(BB_vargoto(bb));
        break;
    case BB_RETURN:
        f(BB_return_tn(bb));
        f(BB_return_tn2(bb));
        f(BB_return_addr(bb));
        break;
    default:
        break;
    }
}

void add_global_bit(BV *set, const TN *tn) {
    // A TN that is not global has a negative number here and leaves the set alone, so callers can
    // pass any operand.
    int32_t g = TN_Gtn(tn);
    if (g >= 0 && g < set->nbits) BV_Set_Bit(set, g);
}

void remove_global_bit(BV *set, const TN *tn) {
    int32_t g = TN_Gtn(tn);
    if (g >= 0 && g < set->nbits) BV_Clear_Bit(set, g);
}

// The TNs of the globals in a set join the live-TN set.
void live_from_globals(const BV *globals) {
    for (int32_t g = 0; g < globals->nbits && g < Glb.gtn_tn_len; g++)
        if (BV_Bit(globals, g)) live_add(&Glb.live_tns, Gtn_TN(g));
}

// Rows run from lower to lower + count - 1: lower 1 and count 4 accept 1 to 4. The signed test
// comes first and turns away negative numbers before the unsigned comparison.
bool row_exists(const BV_ARRAY &a, int32_t n) { return a.base && n >= int32_t(a.lower) && uint32_t(n) < a.lower + a.count; }

// The cell where a dead call's sequence starts: the nearest OP_INITCALL before it. Without one in
// the block the walk ends at the block's start, but never passes an instruction that must stay
// for its own sake (a store, a volatile result, the stack pointer, another call): deleting that
// would lose an effect the call never owned.
INSCH *call_sequence_start(INSCH *call) {
    INSCH *start = call;
    for (INSCH *c = call->INSCH_prev; c; c = c->INSCH_prev) {
        const INS *ins = c->INSCH_ins;
        if (!ins) {
            start = c;
            continue;
        }
        if (ins->INS_opcode == OP_INITCALL) return c;
        const TN *r = ins->INS_TN;
        // Stopping here leaves start on the cell after the blocking instruction. For a store, two
        // OP_PUSHARGs and the call, the result is the first OP_PUSHARG; with the store directly
        // before the call, it is the call itself.
        if (is_call(ins->INS_opcode) || (r && ((r->TN_flags & (TN_STORE | TN_VOLATILE)) || r == Sp_TN))) break;
        start = c;
    }
    return start;
}

void print_graph_lists() {
    ARY_Print_Lists(&BB_Pred_Lists, "Predecessor Blocks:");
    ARY_Print_Lists(&BB_Succ_Lists, "\nSuccessor Blocks:");
    List_Print(&DFS_Entries, "\nDepth-First-Search Entries:");
    List_Print(&DFS_Exits, "\nDepth-First-Search Exits:");
}


}  // namespace

// Tells whether an instruction is needed given Glb.live_tns, which must hold the TNs live just
// after it. Effects are tested first, and the liveness of the result decides only when none of
// them applies. Because of Keep_Next, a query also changes the answer to the one that follows it.
int32_t Ins_Must_Stay(const INS *ins) {
    int32_t keep_next = Keep_Next;
    Keep_Next = 0;
    const TN *r = ins->INS_TN;
    // An instruction without a result has an effect of its own.
    if (!r) return 1;
    if ((r->TN_flags & TN_DUMMY) && !(r->TN_def && r->TN_def->INS_opcode == OP_RANGECHK)) return 1;
    if ((r->TN_flags & (TN_STORE | TN_VOLATILE)) || r == Sp_TN) return 1;
    int32_t op = ins->INS_opcode;
    // A run-time check calls its trap routine when it fails: that effect is its reason to exist,
    // whether or not anything reads its result (a range check's result is a dummy nobody reads).
    if (op == OP_RANGECHK || op == OP_NULLCHK || op == OP_ZEROCHK) return 1;
    if (in_call_sequence(op)) {
        // OP_INITCALL and OP_PUSHARG are kept when asked about alone; they disappear together with
        // their call, when the caller of this function removes the whole sequence.
        if (keep_next || op == OP_INITCALL || op == OP_PUSHARG) return 1;
        const ND *tree = ins->INS_AST;
        const ND *callee = tree && ND_Kid_Count(tree) > 0 ? ND_Kid(tree, 0) : nullptr;
        // A call can be dropped only if its callee is a plain symbol with flag bit 11 set. A
        // computed callee, one with kids of its own, keeps the call.
        if (!callee || ND_Kid_Count(callee) > 0) return 1;
        const ST *sym = callee->ND_op == TK_ID ? static_cast<const ST *>(callee->ND_val) : nullptr;
        if (!sym || !(sym->ST_flags & (1u << 11))) return 1;
        if (op == OP_CALL2) {
            // The call-sequence instruction directly before a kept OP_CALL2 must stay too, even if
            // its own result is dead.
            Keep_Next = 1;
            return 1;
        }
    }
    return r->TN_number > 0 && r->TN_number < Glb.live_tns.nbits && BV_Bit(&Glb.live_tns, r->TN_number);
}

// Seeds the live set with what is needed at the block's end, then walks backward deleting what
// Ins_Must_Stay rejects. A deleted instruction never adds its operands, so whole chains go in one
// walk: with TN5 dead, TN5 = TN4 goes, and then the definition of TN4 if nothing else reads it.
void Delete_Dead_Code_In_BB(BB *bb) {
    int32_t trace = Trace_On(13, 2, bb);
    make_live_set();
    Keep_Next = 0;
    for (GRB *r = bb->BB_grb; r; r = r->GRB_next)
        if (r->GRB_flags & GRB_LIVE_OUT) live_add(&Glb.live_tns, r->GRB_tn);
    if (Glb.count > 0 && row_exists(PLIVE_OUT, bb->BB_id)) live_from_globals(BV_Array_At(&PLIVE_OUT, uint32_t(bb->BB_id)));
    for_ending_tns(bb, [](const TN *tn) {
        live_add(&Glb.live_tns, tn);
        referenced(tn);
    });
    for (INSCH *cell = bb->BB_lastINSCH, *prev; cell; cell = prev) {
        prev = cell->INSCH_prev;
        INS *ins = cell->INSCH_ins;
        if (!ins) continue;
        if (!Ins_Must_Stay(ins)) {
            if (trace)
                fprintf(Trace_File, "Dead Code: Delete inst defining TN%d from BB:%d\n", int(ins->INS_TN->TN_number),
                        int(bb->BB_id));
            if (is_call(ins->INS_opcode)) {
                if (trace)
                    fprintf(Trace_File, "Dead Code: Delete CALL defining TN%d from BB:%d\n",
                            int(ins->INS_TN->TN_number), int(bb->BB_id));
                INSCH *start = call_sequence_start(cell);
                while (cell->INSCH_prev && start != cell) {
                    INSCH *p = cell->INSCH_prev;
                    // The comparison is made before the deletion, since p must not be used
                    // afterwards. For OP_INITCALL, OP_PUSHARG, call, the loop removes the
                    // OP_PUSHARG, then the OP_INITCALL, and the call itself goes below.
                    bool last = p == start;
                    Delete_INSCH(bb, p);
                    if (last) break;
                }
                // The predecessor saved at the top of the loop may have been deleted with the
                // sequence, so it is read again.
                prev = cell->INSCH_prev;
            }
            Delete_INSCH(bb, cell);
            continue;
        }
        // The result leaves the set before the operands join it. In TN5 = TN5 + TN6 the reverse
        // order would drop TN5 and let its earlier definition be deleted.
        live_remove(&Glb.live_tns, ins->INS_TN);
        referenced(ins->INS_TN);
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            live_add(&Glb.live_tns, ins->INS_opnd[k]);
            referenced(ins->INS_opnd[k]);
        }
    }
}

// Repeats the deletion walk without deleting, to find the block's exposed uses when only needed
// instructions count. Refined_Out for the block must be up to date.
void BB_Backward_Live(int32_t n) {
    BB *bb = n >= 1 && n < Glb.bbs_len ? Glb.bbs[n] : nullptr;
    if (!bb) return;
    BV *euse = BV_Array_At(&Refined_Euse, uint32_t(n));
    make_live_set();
    Keep_Next = 0;
    // Globals live out decide which instructions are needed but do not enter euse, which records
    // reads made by this block itself.
    live_from_globals(BV_Array_At(&Refined_Out, uint32_t(n)));
    BV_Clear_All(euse);
    for (GRB *r = bb->BB_grb; r; r = r->GRB_next)
        if (r->GRB_flags & GRB_LIVE_OUT) {
            live_add(&Glb.live_tns, r->GRB_tn);
            add_global_bit(euse, r->GRB_tn);
        }
    for_ending_tns(bb, [euse](const TN *tn) {
        live_add(&Glb.live_tns, tn);
        add_global_bit(euse, tn);
    });
    for (INSCH *cell = bb->BB_lastINSCH; cell; cell = cell->INSCH_prev) {
        const INS *ins = cell->INSCH_ins;
        if (!ins) continue;
        if (!Ins_Must_Stay(ins)) {
            // The loop step then moves on from the start of the sequence, so the arguments of a
            // dead call add no uses.
            if (is_call(ins->INS_opcode)) cell = call_sequence_start(cell);
            continue;
        }
        live_remove(&Glb.live_tns, ins->INS_TN);
        remove_global_bit(euse, ins->INS_TN);
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            live_add(&Glb.live_tns, ins->INS_opnd[k]);
            add_global_bit(euse, ins->INS_opnd[k]);
        }
    }
}

// Recomputes liveness from empty sets, letting uses in only as needed instructions demand them. A
// loop holding just TN5 = TN5 + 1 starts with TN5 not live out, so the addition is not needed and
// never makes TN5 live; ordinary exposed uses would keep it alive around the loop.
void Refine_Liveness() {
    // Blocks are numbered from 1, so a BB_Count of 5 gives rows 1 to 4.
    uint32_t count = BB_Count > 1 ? uint32_t(BB_Count - 1) : 0;
    int32_t bits = Glb.count;
    for (BV_ARRAY *a : {&Refined_Euse, &Refined_In, &Refined_Out}) {
        BV_Array_Free(a);
        BV_Array_Init(a, 1, count, bits, 0);
    }
    auto valid = [count](int32_t n) { return n >= 1 && uint32_t(n) <= count; };
    // First pass: with nothing live out yet, a block's live-in set is just its exposed uses.
    for (LIST_CELL *c = DFS_Exits.first; c && c != &List_End; c = c->next) {
        if (!valid(c->value)) continue;
        BB_Backward_Live(c->value);
        BV_Assign(BV_Array_At(&Refined_In, uint32_t(c->value)), BV_Array_At(&Refined_Euse, uint32_t(c->value)));
    }
    BV before;
    BV_Init(&before, bits, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (LIST_CELL *c = DFS_Exits.first; c && c != &List_End; c = c->next) {
            int32_t n = c->value;
            if (!valid(n) || uint32_t(n) >= BB_Succ_Lists.count) continue;
            const LIST &succs = BB_Succ_Lists.lists[n];
            if (succs.count == 0) continue;
            BV *out = BV_Array_At(&Refined_Out, uint32_t(n));
            BV_Assign(&before, out);
            BV_Clear_All(out);
            for (LIST_CELL *s = succs.first; s != &List_End; s = s->next)
                if (valid(s->value)) BV_Or_With(out, BV_Array_At(&Refined_In, uint32_t(s->value)));
            // An unchanged out set would give the same walk and the same in set, so the block is
            // skipped.
            if (BV_Equal(out, &before)) continue;
            // The exposed uses depend on the out set: a global that has become live out can make
            // its definition needed, and with it that definition's operands. The walk must
            // therefore come before the in set is formed.
            BB_Backward_Live(n);
            BV *in = BV_Array_At(&Refined_In, uint32_t(n));
            BV_Diff(in, out, BV_Array_At(&EDEF, uint32_t(n)));
            BV_Or_With(in, BV_Array_At(&Refined_Euse, uint32_t(n)));
            changed = true;
        }
    }
    BV_Free_Words(&before);
    // The refined rows replace the shared ones, so the next Delete_Dead_Code_In_BB starts from the
    // sharper PLIVE_OUT.
    for (uint32_t n = 1; n <= count; n++) {
        if (row_exists(EUSE, int32_t(n))) BV_Assign(BV_Array_At(&EUSE, n), BV_Array_At(&Refined_Euse, n));
        if (row_exists(PLIVE_IN, int32_t(n))) BV_Assign(BV_Array_At(&PLIVE_IN, n), BV_Array_At(&Refined_In, n));
        if (row_exists(PLIVE_OUT, int32_t(n))) BV_Assign(BV_Array_At(&PLIVE_OUT, n), BV_Array_At(&Refined_Out, n));
    }
    for (BV_ARRAY *a : {&Refined_Euse, &Refined_In, &Refined_Out}) BV_Array_Free(a);
}

// Rebuilds what depends on the block graph after blocks were merged or renumbered. The order
// matters: sets are resized first, old lists are freed before new ones are built, and the global
// map is made before the data flow computed over it.
void Redo_Global_Dataflow(int32_t grew) {
    if (grew) Resize_Global_Sets();
    List_Free(&DFS_Entries);
    List_Free(&DFS_Exits);
    ARY_Free_Lists(&BB_Pred_Lists);
    ARY_Free_Lists(&BB_Succ_Lists);
    Build_Pred_Succ_Lists();
    Build_DFS_Orders();
    // Building the lists may have removed unreachable blocks and numbered the rest again.
    for (int32_t i = 0; i < Glb.bbs_len; i++) Glb.bbs[i] = nullptr;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_id > 0 && bb->BB_id < Glb.bbs_len) Glb.bbs[bb->BB_id] = bb;
    if (Glb.sw.dumps) print_graph_lists();
    Loc_Opt_PU();
    Init_Global_TN_Map();
    Recompute_Global_Dataflow();
}

// Each round deletes twice: once with the global sets as they stand, and again after
// Refine_Liveness, which exposes code that only fed itself. If compressing the blocks changed
// something, the data flow is redone and another round runs, since merged blocks can reveal more
// dead code.
void Dead_Code_Elimination() {
    if (Glb.sw.progress) fputs("    Begin Dead Code Elimination\n", Trace_File);
    if (Glb.sw.resources) {
        Glb_Resource_Labels();
        Glb_Resource_Labels();
    }
    for (;;) {
        if (GRA_Debug_Mode && Glb.referenced.words) BV_Clear_All(&Glb.referenced);
        for (BB *bb = First_BB; bb; bb = bb->BB_next) Delete_Dead_Code_In_BB(bb);
        Refine_Liveness();
        // Emptied again so that, in debug mode, the set ends up naming just the TNs that the
        // second deletion walk still finds referenced.
        if (GRA_Debug_Mode && Glb.referenced.words) BV_Clear_All(&Glb.referenced);
        for (BB *bb = First_BB; bb; bb = bb->BB_next) Delete_Dead_Code_In_BB(bb);
        // Taken before compression so that a rise in the block count can be seen and the per-block
        // sets enlarged.
        int32_t noted = BB_Count;
        int32_t changed = Compress_BBs();
        Renumber_BBs();
        if (!changed) break;
        Redo_Global_Dataflow(BB_Count > noted);
    }
    Glb_Closing_Line("    Dead Code Elimination Complete", "Dead Code Elimation Resource Usage: ");
}

void Dead_Code_Reset() {
    Keep_Next = 0;
    for (BV_ARRAY *a : {&Refined_Euse, &Refined_In, &Refined_Out}) BV_Array_Free(a);
}
