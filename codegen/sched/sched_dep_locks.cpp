// Lock edges: the condition register and the carry are one resource each that no operand names.
// A reader gets a LOCK1 (condition register) or LOCK2 (carry) edge from the current setter,
// which is marked as a condition holder; the lock walk then makes every other setter that the
// reader depends on come before the holder, so nothing that changes the same resource can be
// placed between a setter and its reader. The walk keeps its own stack: a long block would
// overflow the machine stack if it recursed.
#include <vector>

#include "codegen/cgins.h"
#include "codegen/sched/sched_dep.h"
#include "codegen/sched/sched_dep_internal.h"
#include "core/unit/bb.h"
#include "core/md/opcodes.h"

namespace sched_dep_locks_impl {

constexpr uint32_t VISITED = 1u << 9;

// Whether x changes the resource that a holder's kind of edge guards.
bool changes_resource(const CGINS *x, int32_t kind) {
    uint32_t f = Dep_Lock_Bits(x);
    if (kind == DEP_LOCK1)
        return ((f & OPF_SETS_CR) && !Is_Compare_Into_Other_Field(x)) || (f & OPF_ENDS_CR);
    if (kind == DEP_LOCK2) return (f & (OPF_SETS_CARRY | OPF_ENDS_CARRY)) != 0;
    return false;
}

std::vector<CGINS *> Stack;

}  // namespace sched_dep_locks_impl

using namespace sched_dep_locks_impl;

void Dep_Lock_Step(CGINS *c) {
    DEP_BUILD &b = Dep_Build;
    uint32_t f = Dep_Lock_Bits(c);
    if (!f) return;
    int32_t other_field = Is_Compare_Into_Other_Field(c);
    if ((f & OPF_READS_CR) && Dep_Reader_Field(c) == 0 && b.cr_setter) {
        b.cr_setter->CGINS_flags |= CGF_COND_HOLDER;
        Dep_Edge(DEP_LOCK1, b.cr_setter, c);
        b.lock_added = 1;
    }
    if ((f & OPF_READS_CARRY) && b.carry_setter) {
        b.carry_setter->CGINS_flags |= CGF_COND_HOLDER;
        Dep_Edge(DEP_LOCK2, b.carry_setter, c);
        b.lock_added = 1;
    }
    if ((f & OPF_ENDS_CR) && !other_field) b.cr_setter = nullptr;
    if (f & OPF_ENDS_CARRY) b.carry_setter = nullptr;
    if ((f & OPF_SETS_CR) && !other_field) b.cr_setter = c;
    if (f & OPF_SETS_CARRY) b.carry_setter = c;
}

void Redo_Lock_Deps() {
    DEP_BUILD &b = Dep_Build;
    if (!b.bb) return;
    b.cr_setter = b.carry_setter = nullptr;
    for (CGINS *c = b.bb->BB_firstCG; c; c = c->CGINS_next) Dep_Lock_Step(c);
}

void Add_Lock_Deps_Rec(CGINS *from, CGINS *holder, int32_t kind) {
    // Depth first in the order a recursive walk would take: the first predecessor's ancestors
    // before the second predecessor.
    Stack.clear();
    Stack.push_back(from);
    std::vector<CGINS *> preds;
    while (!Stack.empty()) {
        CGINS *x = Stack.back();
        Stack.pop_back();
        if (x == holder || (x->CGINS_flags & VISITED)) continue;
        x->CGINS_flags |= VISITED;
        if (changes_resource(x, kind)) {
            // Such an x always lies before the holder (a later one would have become the
            // current setter); the test keeps a cycle out should that ever not hold.
            if (Dep_Before(x, holder)) Dep_Edge(DEP_MISC, x, holder);
            continue;
        }
        preds.clear();
        for (DEPLST *p = x->CGINS_preds; p; p = p->DEPLST_next_pred) preds.push_back(p->DEPLST_from);
        for (size_t i = preds.size(); i-- > 0;) Stack.push_back(preds[i]);
    }
}

void Add_Lock_Deps(BB *bb) {
    if (!bb) return;
    for (CGINS *h = bb->BB_lastCG; h; h = h->CGINS_prev) {
        if (!(h->CGINS_flags & CGF_COND_HOLDER)) continue;
        for (DEPLST *e = h->CGINS_succs; e; e = e->DEPLST_next_succ) {
            int32_t kind = e->DEPLST_kind;
            if (kind != DEP_LOCK1 && kind != DEP_LOCK2) continue;  // nothing changes a partial word
            for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_flags &= ~VISITED;
            for (DEPLST *p = e->DEPLST_to->CGINS_preds; p; p = p->DEPLST_next_pred)
                Add_Lock_Deps_Rec(p->DEPLST_from, h, kind);
        }
    }
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_flags &= ~VISITED;
}
