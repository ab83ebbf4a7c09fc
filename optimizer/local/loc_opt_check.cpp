// The redundancy check of local value numbering: an instruction whose value its result TN still
// holds is deleted, unless an earlier definition in the block differs from it or a global
// register binding needs the definition where the TN crosses the block's entry or exit.
#include "core/diag/trace.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "optimizer/local/ins_compare.h"
#include "optimizer/local/loc_opt.h"
#include "optimizer/local/loc_opt_state.h"
#include "optimizer/region/opt_graph.h"
#include "regalloc/shared/grb.h"

namespace {

// Operands are compared as TN pointers, not by value number. The result TNs are not compared,
// because the caller only passes two instructions that define the same TN.
bool same_shape(const INS *a, const INS *b) {
    if (a->INS_opcode != b->INS_opcode || a->INS_nopnds != b->INS_nopnds) return false;
    for (int32_t i = 0; i < a->INS_nopnds; i++)
        if (a->INS_opnd[i] != b->INS_opnd[i]) return false;
    return true;
}

bool defined_later(const INSCH *cell, const TN *t) {
    for (const INSCH *c = cell->INSCH_next; c; c = c->INSCH_next)
        if (loc_defines(c->INSCH_ins, t)) return true;
    return false;
}

int32_t tn_num(const TN *t) { return t ? int32_t(t->TN_number) : 0; }

}  // namespace

// Each return of 0 leaves the instruction in place and gives its result TN, if any, a fresh
// number, so later uses cannot match the old value. After a return of 1 the cell is out of the
// block and the caller must not walk on from it.
int32_t Loc_Opt_Dup_Def(BB *bb, INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    TN *t = ins->INS_TN;
    bool dummy = t && !TN_Is_Literal(t) && (t->TN_flags & TN_DUMMY);
    // A forwarded TN skips the block scan and the binding tests, but only while the instruction
    // still matches the TN's recorded definition.
    bool forwarded = !dummy && Loc.tracking && loc_in(Loc.forwarded, t) && Same_INS(ins, t->TN_def);
    if (!dummy && !forwarded) {
        INSCH *prev = nullptr;
        for (INSCH *c = cell->INSCH_prev; c; c = c->INSCH_prev)
            if (loc_defines(c->INSCH_ins, t)) {
                prev = c;
                break;
            }
        // With no earlier definition in the block the value has to come from outside, so the TN
        // must be both invariant and live on entry.
        bool same = prev ? same_shape(prev->INSCH_ins, ins)
                         : t && (t->TN_flags & TN_INVARIANT) && GRB_Live_On_Entry(t, bb);
        if (!same) {
            if (Loc.tr_decide) fprintf(loc_out(), "mismatched instructions for TN%d in BB:%d\n", tn_num(t), int(bb->BB_id));
            if (t) loc_fresh(t);
            return 0;
        }
        if (bb->BB_grb && t && Find_GRB(t, bb)) {
            // Without an earlier definition the entry test above has already held, so a TN bound
            // in this block keeps its definition here.
            if (!prev && GRB_Live_On_Entry(t, bb)) {
                if (Loc.tr_decide) fprintf(loc_out(), "LIVEIN CALL interference for TN%d in BB:%d\n", tn_num(t), int(bb->BB_id));
                loc_fresh(t);
                return 0;
            }
            // A later definition in the block would supply the exit value instead, so only the
            // last one is kept on this ground.
            if (!defined_later(cell, t) && GRB_Live_On_Exit(t, bb)) {
                if (Loc.tr_decide) fprintf(loc_out(), "LIVEOUT CALL interference for TN%d in BB:%d\n", tn_num(t), int(bb->BB_id));
                loc_fresh(t);
                return 0;
            }
        }
    }
    if (loc_trace_delete()) {
        if (dummy) {
            fprintf(loc_out(), "Loc_Opt: DELETE instr for $TN%d\n", tn_num(t));
        } else {
            fprintf(loc_out(), "Loc_Opt: DELETE instr defining TN%d\n", tn_num(t));
            fprintf(loc_out(), "\tTN%d is redundant -- valnums: = %d", tn_num(t), int(loc_known_vn(t)));
            for (int32_t i = 0; i < ins->INS_nopnds; i++) fprintf(loc_out(), " %d", int(loc_known_vn(ins->INS_opnd[i])));
            fputc('\n', loc_out());
        }
    }
    if (FFA_Recording && loc_is_store(t)) Forget_INS(ins);
    Delete_INSCH(bb, cell);
    return 1;
}
