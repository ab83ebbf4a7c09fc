// Global MOD and REF vectors per procedure (one bit per GBIT), closed over the call graph: a
// procedure may do whatever its callees may do, and the members of one cycle of calls share one
// pair. The walk keeps its own stack, as a chain of calls is as long as the program makes it.
//
// A call through a pointer under the whole control may reach any procedure that is named (its
// address taken) somewhere. The callee of such a call therefore has an edge to one union node
// whose edges lead to every named procedure, so the union is closed over the named procedures'
// own callees like any other vector, whatever order the walk meets them in.
#include "optimizer/ipa/ipa_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/diag/diag.h"
#include "core/run/controls.h"

namespace ipa_glob_vecs_impl {

constexpr uint32_t PROC_BUCKETS = 1139;

int32_t vec_words() { return ipa_vec_words(Ipa_Run.gbit_count); }

uint32_t *new_vec() { return static_cast<uint32_t *>(ipa_alloc(size_t(vec_words()) * 4)); }

void or_into(uint32_t *to, const uint32_t *from) {
    if (to == from) return;
    for (int32_t w = 0, n = vec_words(); w < n; w++) to[w] |= from[w];
}

bool is_global_kind(const IPA_IU *iu) {
    uint16_t k = iu->kind & IU_KIND_MASK;
    return k == IU_GLOBAL || k == IU_STATIC || k == IU_SAVED;
}

bool is_pointer_callee(const IPA_PROC *p) { return strncmp(p->name, ".unk.func.", 10) == 0; }

struct Walk {
    IPA_PROC *union_node = nullptr;
    IPA_CALL *to_union = nullptr;  // the one call every pointer callee makes to the union node
    std::vector<IPA_PROC *> frames_proc;
    std::vector<int32_t> frames_call;
    IPA_PROC *stack = nullptr;
};

uint32_t *all_globals() {
    if (!Ipa_Run.all_globals) {
        Ipa_Run.all_globals = new_vec();
        for (int32_t g = 1; g <= Ipa_Run.gbit_count; g++) ipa_set_bit(Ipa_Run.all_globals, g);
    }
    return Ipa_Run.all_globals;
}

IPA_PROC *union_node(Walk &w) {
    if (w.union_node) return w.union_node;
    std::vector<IPA_PROC *> named;
    for (uint32_t b = 0; Ipa_Run.proc_buckets && b < PROC_BUCKETS; b++)
        for (IPA_PROC *p = Ipa_Run.proc_buckets[b]; p; p = p->hash_next)
            if (p->flags & PROC_NAMED) named.push_back(p);
    auto *u = static_cast<IPA_PROC *>(ipa_alloc(sizeof(IPA_PROC)));
    u->name = ipa_intern_name(".unk.union.");
    u->call_count = int32_t(named.size());
    u->calls = static_cast<IPA_CALL *>(ipa_alloc(named.size() * sizeof(IPA_CALL) + 1));
    for (size_t i = 0; i < named.size(); i++) u->calls[i].callee = named[i];
    u->gmod = new_vec();
    u->gref = new_vec();
    w.union_node = u;
    w.to_union = static_cast<IPA_CALL *>(ipa_alloc(sizeof(IPA_CALL)));
    w.to_union->callee = u;
    return u;
}

// A callee without a unit record: a call through a pointer under whole reaches the named
// procedures; anything else may touch every global.
void give_vectors(Walk &w, IPA_PROC *callee) {
    if (is_pointer_callee(callee) && Ctrl_Int(CTRL_whole) != 0) {
        union_node(w);
        callee->gmod = new_vec();
        callee->gref = new_vec();
        callee->calls = w.to_union;
        callee->call_count = 1;
        return;
    }
    callee->gmod = callee->gref = all_globals();
    callee->flags |= PROC_GVECS_DONE;
}

void enter(Walk &w, IPA_PROC *p) {
    p->dfs = p->low = ++Ipa_Run.dfs_counter;
    p->stack_next = w.stack;
    w.stack = p;
    p->on_stack = true;
    w.frames_proc.push_back(p);
    w.frames_call.push_back(0);
}

void walk_calls(Walk &w, IPA_PROC *root) {
    enter(w, root);
    while (!w.frames_proc.empty()) {
        IPA_PROC *v = w.frames_proc.back();
        int32_t &next = w.frames_call.back();
        if (next < v->call_count) {
            IPA_PROC *c = v->calls[next++].callee;
            if (!c) continue;
            if (!c->gmod) give_vectors(w, c);
            if (!(c->flags & PROC_GVECS_DONE) && c->dfs == 0) {
                enter(w, c);
                continue;
            }
            if (c->on_stack) v->low = std::min(v->low, c->dfs);
            or_into(v->gmod, c->gmod);
            or_into(v->gref, c->gref);
            continue;
        }
        w.frames_proc.pop_back();
        w.frames_call.pop_back();
        if (v->low == v->dfs) {
            IPA_PROC *m;
            do {
                m = w.stack;
                w.stack = m->stack_next;
                m->stack_next = nullptr;
                m->on_stack = false;
                m->gmod = v->gmod;
                m->gref = v->gref;
                m->flags |= PROC_GVECS_DONE;
            } while (m != v);
        }
        if (!w.frames_proc.empty()) {
            IPA_PROC *parent = w.frames_proc.back();
            parent->low = std::min(parent->low, v->low);
            or_into(parent->gmod, v->gmod);
            or_into(parent->gref, v->gref);
        }
    }
}

}  // namespace ipa_glob_vecs_impl

using namespace ipa_glob_vecs_impl;

void make_glob_vectors() {
    for (IPA_PROC *p = Ipa_Run.file ? Ipa_Run.file->procs : nullptr; p; p = p->file_next) {
        p->gmod = new_vec();
        p->gref = new_vec();
        for (int32_t i = 0; i < p->iu_count; i++) {
            const IPA_IU *iu = &p->ius[i];
            if (!is_global_kind(iu) || iu->gbit <= 0) continue;
            if (iu->flags & IU_GMOD) ipa_set_bit(p->gmod, iu->gbit);
            if (iu->flags & IU_GREF) ipa_set_bit(p->gref, iu->gbit);
        }
    }
}

void compute_glob_vectors() {
    Walk w;
    for (IPA_PROC *p = Ipa_Run.file ? Ipa_Run.file->procs : nullptr; p; p = p->file_next)
        if (!(p->flags & PROC_GVECS_DONE) && p->dfs == 0 && p->gmod) walk_calls(w, p);
    if (w.union_node) {
        Ipa_Run.union_gmod = w.union_node->gmod;
        Ipa_Run.union_gref = w.union_node->gref;
    }
}
