// The pipelining's local sets and the first liveness sweep. use(b) holds the TNs block b reads
// before it defines them (operands, register-copy sources, the TNs its ending reads); def(b) the
// TNs it may define (results that are not DUMMY, register-copy variables, the MOD vectors of
// calls, the alias vectors and variables of stores). Region_Live_Sets sweeps each region's slice
// once from its last block to its first (an improper region until nothing changes); the whole
// solution is Region_Backward_Dataflow's, run right after it.
#include "optimizer/alias/alias_queries.h"
#include "optimizer/lsp/lsp_data.h"
#include "optimizer/lsp/lsp_walk.h"

namespace {

struct Local {
    BV *use, *def;
    void uses(const TN *t) {
        if (Lsp_Named(t) && !Lsp_In_Set(def, t->TN_number)) Lsp_Set(use, t->TN_number);
    }
    void defines(const TN *t) {
        if (Lsp_Named(t)) Lsp_Set(def, t->TN_number);
    }
    void defines_all(BV *v) {
        if (!v || !v->words) return;
        for (int32_t n = BV_Find_Next(v, 0); n >= 0 && n < def->nbits; n = BV_Find_Next(v, n + 1)) Lsp_Set(def, n);
    }
};

void fill_block(BB *b, Local &k) {
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
        const INS *ins = c->INSCH_ins;
        if (!ins) continue;
        if (ins->INS_opcode == OP_REGCOPY) {
            if (ins->INS_nopnds >= 1) k.uses(ins->INS_opnd[0]);
        } else {
            for (int32_t i = 0; i < ins->INS_nopnds; i++) k.uses(ins->INS_opnd[i]);
        }
        k.defines(Lsp_Value_Def(ins));
        if (Lsp_Is_Call(ins->INS_opcode)) {
            k.defines_all(TN_Alias_Vector(ins->INS_TN));
        } else if (Lsp_Is_Store(ins)) {
            k.defines_all(TN_Alias_Vector(ins->INS_TN));
            k.defines(Lsp_Store_Var(ins->INS_TN));
        }
    }
    switch (b->BB_ending_type) {
    case BB_LOGIF: k.uses(BB_condval1(b)); k.uses(BB_condval2(b)); break;
    case BB_VARGOTO: k.uses(BB_vargoto(b)); break;
    case BB_RETURN: k.uses(BB_return_tn(b)); k.uses(BB_return_tn2(b)); k.uses(BB_return_addr(b)); break;
    case BB_DOTAIL: k.uses(BB_doivar_tn(b)); break;
    default: break;
    }
}

bool or_into(BV *dst, const BV *src) {
    if (!dst || !src || !dst->words || !src->words) return false;
    uint32_t added = 0;
    int32_t n = BV_Nwords(dst) < BV_Nwords(src) ? BV_Nwords(dst) : BV_Nwords(src);
    for (int32_t w = 0; w < n; w++) {
        uint32_t v = dst->words[w] | src->words[w];
        added |= v ^ dst->words[w];
        dst->words[w] = v;
    }
    return added != 0;
}

// One sweep of a region's slice; 1 when a set grew.
bool sweep(const RGN *g, BV *work) {
    bool changed = false;
    for (int32_t b = g->lastbbnum; b >= g->hdrbbnum; b--) {
        BB *bb = Lsp_BB(b);
        if (!Lsp_Ordinary(bb)) continue;
        BV *in = Lsp_At(&Lsp_In, b), *out = Lsp_At(&Lsp_Out, b);
        if (!in || !out) continue;
        LIST *succs = Succ_BBs.lists && uint32_t(b) < Succ_BBs.count ? &Succ_BBs.lists[b] : nullptr;
        for (LIST_CELL *c = succs ? succs->first : nullptr; c && c != &List_End; c = c->next) {
            BB *s = Lsp_BB(c->value);
            if (!s || (s->BB_flag & BBF_PE)) continue;
            changed |= or_into(out, Lsp_At(&Lsp_In, c->value));
        }
        BV_Diff(work, out, Lsp_At(&Lsp_Def, b));
        BV_Or_With(work, Lsp_At(&Lsp_Use, b));
        changed |= or_into(in, work);
    }
    return changed;
}

}  // namespace

void Lsp_Fill_Local_Sets() {
    if (!Lsp_Use.base || !Lsp_Def.base) return;
    for (int32_t b = 0; b < int32_t(Lsp_Use.count) && b < int32_t(Lsp_Def.count); b++) {
        BB *bb = Lsp_BB(b);
        Local k = {Lsp_At(&Lsp_Use, b), Lsp_At(&Lsp_Def, b)};
        BV_Clear_All(k.use);
        BV_Clear_All(k.def);
        if (Lsp_Ordinary(bb)) fill_block(bb, k);
    }
}

void Region_Live_Sets() {
    if (!Lsp_In.base || !Lsp_Out.base || !Lsp_Use.base || !Lsp_Def.base || !Rgn_Table) return;
    BV work;
    BV_Init(&work, Lsp_In.base[0].nbits, 0);
    int32_t guard = 0;
    for (RGN *g = Root_RGN; g && guard < Rgn_Count; g = g->nextrgn, guard++) {
        if (g->hdrbbnum < 0 || g->lastbbnum >= Cur_BBcnt) continue;
        // The dummy entry heads region 0's slice and has nothing to sweep; the sweep skips it as
        // it skips PH and PE blocks.
        if (!(g->flags & RGNF_IMPROPER)) {
            sweep(g, &work);
            continue;
        }
        // The sets only grow, so the iteration ends within the bits they can hold.
        while (sweep(g, &work)) {
        }
    }
    BV_Free_Words(&work);
}

int32_t Lsp_Writes(const INS *ins, int32_t n) {
    if (!ins) return 0;
    const TN *v = Lsp_Value_Def(ins);
    if (v && v->TN_number == n) return 1;
    bool call = Lsp_Is_Call(ins->INS_opcode), store = Lsp_Is_Store(ins);
    if (!call && !store) return 0;
    if (store) {
        const TN *sv = Lsp_Store_Var(ins->INS_TN);
        if (sv && sv->TN_number == n) return 1;
    }
    BV *a = TN_Alias_Vector(ins->INS_TN);
    if (a && a->words) return Lsp_In_Set(a, n) ? 1 : 0;
    // Without a vector any memory may change: every loaded TN.
    const TN *t = n >= 2 && n < Current_TN && TN_Table ? TN_Table[n] : nullptr;
    return !t || (t->TN_flags & TN_LOAD) ? 1 : 0;
}
