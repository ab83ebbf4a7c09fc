// The access data of loads and stores and the comparison of two accesses. The memory TN stands
// for the location: a load renamed by copy removal keeps its original result as CGINS_mem_tn, a
// store made by expansion keeps the IR store's TN there (its own result is a DUMMY), and a store,
// argument or call TN names the load of the same location through its XTN match.
#include "codegen/sched/mem_access.h"

#include <cstdio>

#include "codegen/cgins.h"
#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "core/diag/trace.h"
#include "optimizer/alias/alias_queries.h"

namespace {

// Whether an access tree (a store's TO_LET by its target) names a symbol the code generator made
// for itself: the homes and temporaries in the frame carry ST_flags bit 0.
bool names_own_location(const ND *tree) {
    if (tree && tree->ND_op == TO_LET && ND_Kid_Count(tree) > 0) tree = ND_Kid(tree, 0);
    return tree && tree->ND_op == TK_ID && tree->ND_val && (static_cast<const ST *>(tree->ND_val)->ST_flags & 1u);
}

}  // namespace

int32_t Mem_Access_Zone(const CGINS *c) {
    const INSCH *cell = c ? c->CGINS_insch : nullptr;
    if (!INSCH_Has_Zone(cell) || !cell->INSCH_ins) return 0;
    const INS *ir = cell->INSCH_ins;
    if (!ir->INS_TN || !(ir->INS_TN->TN_flags & (TN_LOAD | TN_STORE))) return 0;
    if (names_own_location(ir->INS_AST) || names_own_location(c->CGINS_ins->INS_AST)) return 0;
    return cell->INSCH_zone;
}

void Mem_Access_Info(const CGINS *c, const OPDT *row, MEM_ACCESS *out) {
    const INS *ins = c->CGINS_ins;
    out->is_load = (row->OPDT_props & OPP_LOAD) != 0;
    out->is_store = (row->OPDT_props & OPP_STORE) != 0;
    out->size = int32_t((row->OPDT_form >> 16) / 8);
    int32_t k = out->is_store ? 1 : 0;
    out->base = k < ins->INS_nopnds ? ins->INS_opnd[k] : nullptr;
    out->index = k + 1 < ins->INS_nopnds ? ins->INS_opnd[k + 1] : nullptr;
    out->update = (row->OPDT_props & OPP_ADDR_UPDATE) != 0;
}

TN *Mem_Access_TN(const CGINS *c) {
    TN *tn = c->CGINS_mem_tn ? c->CGINS_mem_tn : c->CGINS_ins->INS_TN;
    if (tn && (tn->TN_flags & (TN_LOAD | TN_STORE | TN_ARG | TN_CALL)) && (tn->TN_flags & TN_HAS_XTN) &&
        tn->TN_xtn && tn->TN_xtn->XTN_match)
        return tn->TN_xtn->XTN_match;
    return tn;
}

int32_t Mem_Accesses_Alias(const CGINS *x, const MEM_ACCESS *xa, const CGINS *c, const MEM_ACCESS *ca,
                           int32_t trace) {
    return Mem_TNs_Alias(Mem_Access_TN(x), xa, Mem_Access_TN(c), ca, trace);
}

int32_t Mem_TNs_Alias(const TN *xt, const MEM_ACCESS *xa, const TN *ct, const MEM_ACCESS *ca, int32_t trace) {
    // An access that names no memory TN is described by nothing: it may touch any place.
    if (!xt || !ct) return 1;
    if (xa->is_store && ca->is_store) {
        if (!may_alias_mem(xt, ct)) return 0;
        if (trace) fprintf(Trace_File, "<cgdd> Aliased ss\n");
    } else if (ca->is_load) {
        if (!may_alias_load(xt, ct)) return 0;
        if (trace) fprintf(Trace_File, "<cgdd> Aliased xl/ji\n");
    } else {
        if (!may_alias_load(ct, xt)) return 0;
        if (trace) fprintf(Trace_File, "<cgdd> Aliased xl/ij\n");
    }
    return 1;
}

int32_t Mem_Same_Place(const MEM_ACCESS *xa, const MEM_ACCESS *ca) {
    return xa->base == ca->base && xa->index == ca->index && xa->size == ca->size && xa->update == ca->update;
}

int32_t Mem_Address_Changed_After(const CGINS *x, const CGINS *newest_def) {
    return newest_def && x->CGINS_num <= newest_def->CGINS_num;
}
