// A variable's reads after a loop and its writes in it: a search forward from every edge that
// leaves the loop nest, along the program's own blocks, until each path writes the variable or
// ends (a test on a value that code after the loop still reads is left as it is), and the check
// that one instruction alone writes a TN inside the nest (so that it changes once per pass).
#include <cstdint>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/apply/apply_walk.h"
#include "optimizer/ivr/ivr_work.h"

namespace {

bool is_call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }

bool in_nest(int32_t rgn, int32_t r) {
    for (int32_t depth = 0; rgn > 0 && rgn < Rgn_Count && depth < 10000; depth++) {
        if (rgn == r) return true;
        RGN *g = Rgn_Table ? Rgn_Table[rgn] : nullptr;
        if (!g) return false;
        rgn = g->parntrgnnum;
    }
    return rgn == r;
}

bool block_in_nest(int32_t bb, int32_t r) { return BB_Rgn && bb >= 0 && bb < Cur_BBcnt && in_nest(BB_Rgn[bb], r); }

// 1: the block reads t before writing it; 0: it writes t first; -1: neither.
int32_t reads_first(BB *b, const TN *t) {
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
        INS *ins = c->INSCH_ins;
        if (!ins) continue;
        bool copy = ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2;
        int32_t reads = copy ? 1 : ins->INS_nopnds;
        for (int32_t k = 0; k < reads; k++)
            if (ins->INS_opnd[k] == t) return 1;
        // A call that may read the variable counts as a read.
        TN *r = ins->INS_TN;
        if (is_call(ins->INS_opcode)) {
            BV *ref = r && (r->TN_flags & TN_HAS_XTN) && r->TN_xtn ? r->TN_xtn->XTN_ref : nullptr;
            if (!ref || !ref->words || (t->TN_number < ref->nbits && BV_Bit(ref, t->TN_number))) return 1;
        }
        if (copy ? ins->INS_opnd[1] == t : r == t) return 0;
    }
    switch (b->BB_ending_type) {
    case BB_LOGIF: return BB_condval1(b) == t || BB_condval2(b) == t ? 1 : -1;
    case BB_VARGOTO: return BB_vargoto(b) == t ? 1 : -1;
    case BB_RETURN: return BB_return_tn(b) == t || BB_return_tn2(b) == t ? 1 : -1;
    default: return -1;
    }
}

struct Walk {
    std::vector<int32_t> work;
    std::vector<char> seen;
    bool unknown = false;
};

void push(void *ctx, BB *target) {
    Walk *w = static_cast<Walk *>(ctx);
    if (!target) return;
    int32_t n = target->BB_id;
    if (n < 0 || size_t(n) >= w->seen.size() || Apply_BB(n) != target) {
        w->unknown = true;
        return;
    }
    if (w->seen[size_t(n)]) return;
    w->seen[size_t(n)] = 1;
    w->work.push_back(n);
}

}  // namespace

bool Ivr_Read_After_Loop(const RGN *r, TN *t) {
    if (!r || !t || !Opt_BB_Table || Opt_BB_Table_Size <= 0) return true;
    Walk w;
    w.seen.assign(size_t(Opt_BB_Table_Size), 0);
    // The targets of the nest's own blocks that lie outside it.
    for (int32_t n = 0; n < Opt_BB_Table_Size && n < Cur_BBcnt; n++) {
        BB *b = Apply_BB(n);
        if (!Apply_Ordinary(b) || !block_in_nest(n, r->rgnnum)) continue;
        Walk out;
        out.seen.assign(size_t(Opt_BB_Table_Size), 0);
        Opt_Ending_Succs(b, -1, push, &out);
        if (out.unknown) return true;
        for (int32_t s : out.work)
            if (!block_in_nest(s, r->rgnnum) && !w.seen[size_t(s)]) {
                w.seen[size_t(s)] = 1;
                w.work.push_back(s);
            }
    }
    while (!w.work.empty()) {
        int32_t n = w.work.back();
        w.work.pop_back();
        BB *b = Apply_BB(n);
        if (!b) return true;
        if (b->BB_flag & BBF_DUMMY_EXIT) continue;
        if (!Apply_Ordinary(b)) return true;
        int32_t first = reads_first(b, t);
        if (first == 1) return true;
        if (first == 0) continue;
        Opt_Ending_Succs(b, -1, push, &w);
        if (w.unknown) return true;
    }
    return false;
}

bool Ivr_Only_Writer_In_Loop(const RGN *r, const TN *t, const INSCH *cell) {
    if (!r || !t) return false;
    for (int32_t n = 0; n < Opt_BB_Table_Size && n < Cur_BBcnt; n++) {
        BB *b = Apply_BB(n);
        if (!Apply_Ordinary(b) || !block_in_nest(n, r->rgnnum)) continue;
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (!ins || c == cell) continue;
            bool copy = ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2;
            if (copy ? ins->INS_opnd[1] == t : ins->INS_TN == t) return false;
            // A call may write what its modification vector names.
            TN *res = ins->INS_TN;
            if (is_call(ins->INS_opcode)) {
                BV *mod = res && (res->TN_flags & TN_HAS_XTN) && res->TN_xtn ? res->TN_xtn->XTN_alias : nullptr;
                if (!mod || !mod->words || (t->TN_number < mod->nbits && BV_Bit(mod, t->TN_number))) return false;
            }
        }
    }
    return true;
}
