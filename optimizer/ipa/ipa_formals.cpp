// Effects of formals: the beta graph of formals passed on to other procedures' formals, its
// strongly connected components (whatever a formal is passed to may do, the formal may do), the
// overlaps among the parts of one formal, and the effects copied back to the actuals of each call.
// The walk over the graph keeps its own stack: a chain of calls is as long as the program makes it.
#include "optimizer/ipa/ipa_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "core/diag/diag.h"
#include "core/run/controls.h"
#include "core/run/phase.h"

namespace ipa_formals_impl {

uint16_t kind_of(const IPA_IU *iu) { return iu->kind & IU_KIND_MASK; }

bool callee_defined(const IPA_PROC *callee) { return callee && (callee->flags & PROC_DEFINED); }

bool is_pointer_callee(const IPA_PROC *p) { return p->name && strncmp(p->name, ".unk.func.", 10) == 0; }

// The edges made so far, so that a formal passed on by many calls costs no search of its list.
using EdgeSet = std::set<std::pair<const IPA_IU *, const IPA_IU *>>;

void add_edge(EdgeSet &made, IPA_IU *from, IPA_IU *to) {
    if (from == to || !made.insert({from, to}).second) return;
    auto *edge = static_cast<IPA_BETA *>(ipa_alloc(sizeof(IPA_BETA)));
    edge->to = to;
    edge->next = from->beta;
    from->beta = edge;
}

// The information line names the unit file's description as its file: the solver runs before any
// unit, so no source line stands.
void report_count_mismatch(const IPA_PROC *caller, const IPA_CALL *call) {
    const char *saved_file = Src_File_Name;
    int32_t saved_line = Cur_Line;
    auto saved_map = Diag_Map_Line;
    Src_File_Name = Ipa_Run.file && Ipa_Run.file->description ? Ipa_Run.file->description : "";
    Cur_Line = 0;
    Diag_Map_Line = nullptr;
    Cur_Line_Info("%s calls %s(%d formals) with %1d actuals", caller->name, call->callee->name,
                  int(call->callee->formal_count), int(call->actual_count));
    Src_File_Name = saved_file;
    Cur_Line = saved_line;
    Diag_Map_Line = saved_map;
}

struct Frame {
    IPA_IU *iu;
    IPA_BETA *edge;  // the next successor to look at
};

// Tarjan's components over beta edges from one root; every member ends with the OR of the flags of
// all formals reachable from the component.
void walk_formals(IPA_IU *root, int32_t &counter, IPA_IU *&stack) {
    std::vector<Frame> frames;
    auto enter = [&](IPA_IU *iu) {
        iu->kind |= IU_VISITED;
        iu->dfs = iu->low = ++counter;
        iu->stack_next = stack;
        stack = iu;
        iu->on_stack = true;
        frames.push_back({iu, iu->beta});
    };
    enter(root);
    while (!frames.empty()) {
        Frame &f = frames.back();
        IPA_IU *v = f.iu;
        if (f.edge) {
            IPA_IU *w = f.edge->to;
            f.edge = f.edge->next;
            if (!(w->kind & IU_VISITED)) {
                enter(w);  // f is no longer valid
            } else {
                if (w->on_stack) v->low = std::min(v->low, w->dfs);
                v->flags |= w->flags;
            }
            continue;
        }
        frames.pop_back();
        if (v->low == v->dfs) {
            uint16_t all = 0;
            for (IPA_IU *m = stack; m; m = m->stack_next) {
                all |= m->flags;
                if (m == v) break;
            }
            IPA_IU *m;
            do {
                m = stack;
                stack = m->stack_next;
                m->stack_next = nullptr;
                m->on_stack = false;
                m->flags = all;
            } while (m != v);
        }
        if (!frames.empty()) {
            IPA_IU *parent = frames.back().iu;
            parent->low = std::min(parent->low, v->low);
            parent->flags |= v->flags;
        }
    }
}

template <class Fn>
void for_each_proc(Fn fn) {
    for (IPA_PROC *p = Ipa_Run.file ? Ipa_Run.file->procs : nullptr; p; p = p->file_next) fn(p);
}

}  // namespace ipa_formals_impl

using namespace ipa_formals_impl;

IPA_IU *Covering_Part(IPA_IU *actual_first, const IPA_ACTUAL *actual, IPA_IU *formal_part) {
    if (actual->length < 0) return actual_first;
    int64_t start = int64_t(formal_part->offset) + actual->offset;
    int64_t end = start + formal_part->length;
    IPA_IU *best = nullptr;
    for (IPA_IU *p = actual_first->next_part; p; p = p->next_part) {
        if (p->length < 0) continue;
        bool covers = p->offset <= start && end <= int64_t(p->offset) + p->length;
        if (covers && (!best || p->length < best->length)) best = p;
    }
    return best ? best : actual_first;
}

void make_beta() {
    EdgeSet made;
    for_each_proc([&](IPA_PROC *caller) {
        for (int32_t c = 0; c < caller->call_count; c++) {
            IPA_CALL *call = &caller->calls[c];
            IPA_PROC *callee = call->callee;
            if (!callee_defined(callee)) {
                uint16_t effect = IU_MOD | IU_REF;
                // Under whole, a call through a pointer is given only what the named procedures do
                // to globals; what it does through its actuals must reach the global vectors here,
                // or the callers of this procedure would not learn of a global passed by address.
                if (callee && is_pointer_callee(callee) && Ctrl_Int(CTRL_whole) != 0) effect |= IU_GMOD | IU_GREF;
                for (int32_t k = 0; k < call->actual_count; k++)
                    if (IPA_IU *a = call->actuals[k].iu) a->flags |= effect;
                continue;
            }
            if (callee->formal_count != call->actual_count) report_count_mismatch(caller, call);
            int32_t both = std::min(callee->formal_count, call->actual_count);
            for (int32_t k = 0; k < both; k++) {
                const IPA_ACTUAL *actual = &call->actuals[k];
                IPA_IU *a = actual->iu;
                IPA_IU *formal = callee->formals[k];
                if (!a || !formal || kind_of(a) != IU_FORMAL) continue;
                for (IPA_IU *part = a; part; part = part->next_part) add_edge(made, part, formal);
                for (IPA_IU *fp = formal->next_part; fp; fp = fp->next_part)
                    add_edge(made, Covering_Part(a, actual, fp), fp);
            }
        }
    });
}

void traverse_beta() {
    int32_t counter = 0;
    IPA_IU *stack = nullptr;
    for_each_proc([&](IPA_PROC *p) {
        for (int32_t i = 0; i < p->iu_count; i++) {
            IPA_IU *iu = &p->ius[i];
            if (kind_of(iu) == IU_FORMAL && !(iu->kind & IU_VISITED)) walk_formals(iu, counter, stack);
        }
    });
}

void alias_among_formals() {
    std::vector<uint16_t> before;
    for_each_proc([&](IPA_PROC *p) {
        for (int32_t k = 0; k < p->formal_count; k++) {
            IPA_IU *first = p->formals[k];
            if (!first) continue;
            // Every part reads the flags as they stood before this step, not its siblings' new bits.
            before.clear();
            uint16_t all = 0;
            for (IPA_IU *q = first; q; q = q->next_part) {
                before.push_back(q->flags);
                all |= q->flags;
            }
            size_t pi = 1;
            for (IPA_IU *part = first->next_part; part; part = part->next_part, pi++) {
                uint16_t seen = before[0];
                size_t qi = 1;
                for (IPA_IU *q = first->next_part; q; q = q->next_part, qi++)
                    if (q != part && ipa_ranges_overlap(q->offset, q->length, part->offset, part->length))
                        seen |= before[qi];
                part->flags |= uint16_t(seen << 4);
            }
            first->flags |= uint16_t(all << 4);
        }
    });
}

void copy_to_globals() {
    for_each_proc([](IPA_PROC *caller) {
        for (int32_t c = 0; c < caller->call_count; c++) {
            IPA_CALL *call = &caller->calls[c];
            IPA_PROC *callee = call->callee;
            if (!callee_defined(callee)) continue;
            int32_t both = std::min(callee->formal_count, call->actual_count);
            for (int32_t k = 0; k < both; k++) {
                IPA_IU *a = call->actuals[k].iu;
                IPA_IU *formal = callee->formals[k];
                if (!a || !formal) continue;
                for (IPA_IU *part = a; part; part = part->next_part)
                    for (IPA_IU *f = formal; f; f = f->next_part)
                        if (ipa_ranges_overlap(part->offset, part->length, f->offset, f->length))
                            part->flags |= f->flags;
            }
        }
    });
}
