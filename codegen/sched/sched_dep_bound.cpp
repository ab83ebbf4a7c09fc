// The whole dependence graph of the second scheduling pass, after binding: values by hardware
// register index, every load and store after the previous one, condition-field setters in
// order, and barriers (calls, branches, a check's trap label and call, the block's end) that
// nothing crosses. The lock edges of the first pass are made again over the new order whenever
// a region can matter: a condition holder, or a reader of the carry or condition register,
// since a block whose first pass built no graph carries no holder mark.
#include "codegen/cgins.h"
#include "codegen/expand/ppc_expand_util.h"
#include "codegen/sched/sched_dep.h"
#include "codegen/sched/sched_dep_internal.h"
#include "core/unit/bb.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"

namespace sched_dep_bound_impl {

bool is_barrier(const CGINS *c) {
    int32_t op = c->CGINS_ins->INS_opcode;
    return op == OP_CALL || op == OP_VCALL || op == OP_NOOP_STOP || Dep_Is_Branch(c);
}

CGINS *next_barrier(CGINS *c) {
    for (CGINS *x = c ? c->CGINS_next : nullptr; x; x = x->CGINS_next)
        if (is_barrier(x)) return x;
    return nullptr;
}

bool reads_index(const CGINS *x, int32_t h) {
    const INS *ins = x->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *o = ins->INS_opnd[k];
        if (!o || TN_Is_Literal(o)) continue;
        int32_t idx[8];
        int32_t n = Dep_Reg_Indexes(Dep_Opnd_Reg(x, k), idx);
        for (int32_t i = 0; i < n; i++)
            if (idx[i] == h) return true;
    }
    return false;
}

// c writes index h: after the reads of the value there now, else after its write.
void write_edges(CGINS *c, int32_t h, CGINS *first) {
    CGINS *w = PPC_Last_Writer[h] ? PPC_Last_Writer[h] : first;
    CGINS *u = PPC_Last_Reader[h];
    if (u && Dep_Before(w, u)) {
        Dep_Edge(DEP_REG_ANT, u, c);
        for (CGINS *x = u->CGINS_prev; x && x != w; x = x->CGINS_prev)
            if (reads_index(x, h)) Dep_Edge(DEP_REG_ANT, x, c);
    } else {
        Dep_Edge(DEP_REG_OUT, w, c);
    }
}

// The base register that an update-form access writes, or 0.
int32_t updated_base_reg(const CGINS *c) {
    const OPDT *row = Dep_Row(c);
    if (!row || !(row->OPDT_flags & OPF_UPDATE) || !(row->OPDT_props & (OPP_LOAD | OPP_STORE))) return 0;
    int32_t k = (row->OPDT_props & OPP_STORE) ? 1 : 0;
    const INS *ins = c->CGINS_ins;
    if (k >= ins->INS_nopnds || !ins->INS_opnd[k] || TN_Is_Literal(ins->INS_opnd[k])) return 0;
    return Dep_Opnd_Reg(c, k);
}

}  // namespace sched_dep_bound_impl

using namespace sched_dep_bound_impl;

void (*Bound_Dep_Graph_Test_Hook)(BB *bb) = nullptr;

void Build_Bound_Reg_Deps(BB *bb) {
    if (!bb || !bb->BB_firstCG) return;
    DEP_BUILD &b = Dep_Build;
    b = DEP_BUILD{};
    b.bb = bb;
    b.pass = 2;
    b.first = bb->BB_firstCG;
    b.last = bb->BB_lastCG;
    b.branch = b.last;
    Dep_Number_Block(bb);
    Dep_Index_Begin(bb);
    for (int32_t i = 0; i < PPC_REG_TABLE_SIZE; i++) PPC_Last_Writer[i] = PPC_Last_Reader[i] = nullptr;
    CGINS *first = b.first;
    CGINS *p = first, *n = next_barrier(first);
    CGINS *setter = nullptr, *closer = nullptr, *mem = nullptr;
    int32_t readers = 0;
    bool redo = false;
    for (CGINS *c = first; c; c = c->CGINS_next) {
        const INS *ins = c->CGINS_ins;
        uint32_t lock = Dep_Lock_Bits(c);
        if ((c->CGINS_flags & CGF_COND_HOLDER) || (lock & (OPF_READS_CR | OPF_READS_CARRY))) redo = true;
        if ((lock & OPF_READS_CR) && Dep_Reader_Field(c) == 0) {
            Dep_Edge(DEP_LOCK1, setter, c);
            readers++;
        }
        if ((lock & OPF_SETS_CR) && !Is_Compare_Into_Other_Field(c)) {
            if (closer) {
                Dep_Edge(DEP_MISC, closer, c);
                closer = nullptr;
            }
            if (setter && readers == 0) Dep_Edge(DEP_MISC, setter, c);
            setter = c;
            readers = 0;
        } else if (lock & OPF_ENDS_CR) {
            setter = nullptr;
            closer = c;
            readers = 0;
        }
        int32_t widx[16];
        int32_t nw = 0;
        TN *r = ins->INS_TN;
        if (r && !(r->TN_flags & TN_DUMMY)) nw = Dep_Reg_Indexes(Dep_Opnd_Reg(c, -1), widx);
        if (int32_t base = updated_base_reg(c)) nw += Dep_Reg_Indexes(base, widx + nw);
        for (int32_t i = 0; i < nw; i++) write_edges(c, widx[i], first);
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            const TN *o = ins->INS_opnd[k];
            if (!o || TN_Is_Literal(o)) continue;
            int32_t idx[8];
            int32_t m = Dep_Reg_Indexes(Dep_Opnd_Reg(c, k), idx);
            for (int32_t i = 0; i < m; i++) Dep_Edge(DEP_REG_IN, PPC_Last_Writer[idx[i]], c);
        }
        for (int32_t i = 0; i < nw; i++) PPC_Last_Writer[widx[i]] = c;
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            const TN *o = ins->INS_opnd[k];
            if (!o || TN_Is_Literal(o)) continue;
            int32_t idx[8];
            int32_t m = Dep_Reg_Indexes(Dep_Opnd_Reg(c, k), idx);
            for (int32_t i = 0; i < m; i++) PPC_Last_Reader[idx[i]] = c;
        }
        if (Dep_Is_Load_Store(c)) {
            Dep_Edge(DEP_MEM_IN, mem, c);
            mem = c;
        }
        if (c != first) {
            if (p == first)
                Dep_Edge(DEP_MISC, p, c);
            else if (Dep_Is_Call(p))
                Dep_Edge(DEP_PO_CALL, p, c);
            else if (Dep_Is_Branch(p))
                Dep_Edge(DEP_BRANCH, p, c);
        }
        if (c == n) {
            p = c;
            n = next_barrier(c);
        } else if (n) {
            if (n->CGINS_ins->INS_opcode == OP_NOOP_STOP)
                Dep_Edge(DEP_MISC, c, n);
            else if (Dep_Is_Call(n))
                Dep_Edge(DEP_PR_CALL, c, n);
            else if (Dep_Is_Branch(n))
                Dep_Edge(DEP_BRANCH, c, n);
        }
    }
    if (redo) {
        Redo_Lock_Deps();
        Add_Lock_Deps(bb);
    }
    Dep_Index_End();
    if (Bound_Dep_Graph_Test_Hook) Bound_Dep_Graph_Test_Hook(bb);
}
