// Memory and call edges of one load or store in the first pass: walking back from the access to
// the previous call, every earlier access that may touch the same memory orders it (store then
// load MEM-IN, load then store MEM-ANT, store then store MEM-OUT), unless the edge may be left
// out (reason 1: both in one zone; 2: disjoint bytes off one base; 4: a stored value that alias
// analysis marked, computed before the earlier access). A repeated load of the same place with
// no store between only follows the first.
// A zone is the front end's promise that the memory accesses of its statements are independent,
// so reason 1 holds only between the front end's own loads and stores (Mem_Access_Zone) of two
// different IR instructions, in one run of the zone: an instruction of another zone between them
// means the block holds the zone twice (code moved or copied from elsewhere), and the promise
// covers neither pair across it. Two accesses made from one IR instruction (a conversion's store
// and reload of its temporary, the words of a doubleword) keep their edge.
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/sched/mem_access.h"
#include "codegen/sched/sched_dep.h"
#include "codegen/sched/sched_dep_internal.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

namespace sched_dep_mem_impl {

constexpr uint32_t BBF_ZONE_SWITCH = 1u << 19;

bool is_volatile(const CGINS *c) {
    const TN *r = c->CGINS_ins->INS_TN;
    return r && (r->TN_flags & TN_VOLATILE);
}

// The byte offset an index operand stands for: a missing index and the zero TNs are 0.
bool offset_of(const TN *index, int64_t *out) {
    if (!index || index == Zero_TN || index == Zero_I8_TN) {
        *out = 0;
        return true;
    }
    if (TN_Is_Literal(index) && (index->TN_flags & TN_HAS_VALUE)) {
        *out = index->TN_litvalue;
        return true;
    }
    return false;
}

// The index as the removal trace shows it: its offset when known, else its TN number.
int32_t index_text(const TN *index) {
    int64_t v;
    if (offset_of(index, &v)) return int32_t(v);
    return index->TN_number;
}

// Whether x and c, both accesses of zone `zone` (not 0) in one run of it, come from different IR
// instructions.
bool zone_exempts(const CGINS *x, const CGINS *c, int32_t zone) {
    if (!zone || Mem_Access_Zone(x) != zone) return false;
    const INSCH *xc = x->CGINS_insch, *cc = c->CGINS_insch;
    return xc != cc && xc->INSCH_ins != cc->INSCH_ins;
}

// `zone`: c's zone while the walk back from c has not left its run, else 0.
int32_t skip_reason(CGINS *x, const MEM_ACCESS &xa, CGINS *c, const MEM_ACCESS &ca, const CGINS *newest,
                    int32_t zone) {
    DEP_BUILD &b = Dep_Build;
    if (Ctrl_Int(CTRL_zone) && zone_exempts(x, c, zone)) return 1;
    // An update form moves its base, so an offset from it says nothing about later accesses.
    const OPDT *xrow = Dep_Row(x);
    bool x_updates = xa.update || (xrow && (xrow->OPDT_flags & OPF_UPDATE));
    if (Ctrl_Int(CTRL_alias) > 2 && xa.base && xa.base == ca.base && !x_updates &&
        !Mem_Address_Changed_After(x, newest)) {
        int64_t ox, oc;
        if (offset_of(xa.index, &ox) && offset_of(ca.index, &oc) && (ox + xa.size <= oc || oc + ca.size <= ox))
            return 2;
    }
    if (Trace_On(TK_SWITCH, 30) && (b.bb->BB_flag & BBF_ZONE_SWITCH) && ca.is_store && c->CGINS_ins->INS_nopnds > 0) {
        TN *v = c->CGINS_ins->INS_opnd[0];
        if (v && !TN_Is_Literal(v) && (v->TN_flags & TN_ALIAS_MARK)) {
            CGINS *d = Prep_Map_Get(v->TN_number);
            if (d && Dep_Before(d, x)) return 4;
        }
    }
    return 0;
}

void trace_access(const char *tag, CGINS *a) {
    FILE *f = Trace_File;
    fprintf(f, "        %s: %d %s\n       ", tag, int(a->CGINS_num), sPrint_CGINS(a, CGT_TRACE));
    if (a->CGINS_ins->INS_AST)
        fPrint_Tree_Nl(f, a->CGINS_ins->INS_AST);
    else
        fputc('\n', f);
}

void trace_removal(int32_t reason, CGINS *x, const MEM_ACCESS &xa, CGINS *c, const MEM_ACCESS &ca) {
    FILE *f = Trace_File;
    fprintf(f, "mem arc removal, BB%d, Reason=%d, CGINS%d->CGINS%d\n", int(Dep_Build.bb->BB_num), int(reason),
            int(x->CGINS_num), int(c->CGINS_num));
    trace_access("jp", x);
    trace_access("ip", c);
    fprintf(f, "        jp_index=%d,jp_size=%d,ip_index=%d,ip_size=%d\n", int(index_text(xa.index)), int(xa.size),
            int(index_text(ca.index)), int(ca.size));
}

// What the walk back from an access needs of the instructions before it, kept as the graph
// walk passes them: the loads and stores since the last call with their access data, that call,
// and where the runs of zones change. The walk then visits only the accesses, not every
// instruction of a long block for every access.
struct SEEN_ACCESS {
    CGINS *x;
    MEM_ACCESS a;
    TN *mem;       // Mem_Access_TN(x)
    uint32_t pos;  // place in the block, from 1
};
struct HISTORY {
    std::vector<SEEN_ACCESS> accesses;  // since the last call, in block order
    CGINS *call;                        // the last call, or null
    uint32_t pos;                       // instructions passed
    int32_t zone;                       // the zone of the last instruction that has one
    uint32_t zone_pos;                  // its place, or 0
    uint32_t other_zone_pos;            // the place of the last one of another zone, or 0
};
HISTORY History;

}  // namespace sched_dep_mem_impl

using namespace sched_dep_mem_impl;

void Mem_History_Begin() {
    History.accesses.clear();
    History.call = nullptr;
    History.pos = History.zone_pos = History.other_zone_pos = 0;
    History.zone = 0;
}

void Mem_History_Note(CGINS *c) {
    HISTORY &h = History;
    h.pos++;
    if (INSCH_Has_Zone(c->CGINS_insch)) {
        int32_t z = c->CGINS_insch->INSCH_zone;
        if (h.zone_pos && z != h.zone) h.other_zone_pos = h.zone_pos;
        h.zone = z;
        h.zone_pos = h.pos;
    }
    if (Dep_Is_Call(c)) {
        h.call = c;
        h.accesses.clear();
        return;
    }
    const OPDT *row = Dep_Row(c);
    if (!row || !(row->OPDT_props & (OPP_LOAD | OPP_STORE))) return;
    SEEN_ACCESS e{c, {}, Mem_Access_TN(c), h.pos};
    Mem_Access_Info(c, row, &e.a);
    h.accesses.push_back(e);
}

void Check_Mem_Dependence(CGINS *c, const OPDT *row) {
    DEP_BUILD &b = Dep_Build;
    if (!c || !row || !b.bb) return;
    MEM_ACCESS ca;
    Mem_Access_Info(c, row, &ca);
    // The newest definer of c's address registers: an earlier access of the same TNs before it
    // used other addresses.
    CGINS *newest = nullptr;
    for (TN *t : {ca.base, ca.index}) {
        if (!t || TN_Is_Literal(t)) continue;
        CGINS *d = Prep_Map_Get(t->TN_number);
        if (d && (!newest || Dep_Before(newest, d))) newest = d;
    }
    bool store_between = false;
    int32_t zone = Ctrl_Int(CTRL_zone) ? Mem_Access_Zone(c) : 0;
    // c's run of its zone ends at the last instruction before c of another zone (cells without
    // a zone, inserted code or code of no zone, do not end it): from there back, no zone.
    const HISTORY &h = History;
    uint32_t run_end = h.zone_pos && h.zone != zone ? h.zone_pos : h.other_zone_pos;
    TN *ct = Mem_Access_TN(c);
    bool stopped = false;
    for (size_t i = h.accesses.size(); i-- > 0;) {
        const SEEN_ACCESS &e = h.accesses[i];
        CGINS *x = e.x;
        const MEM_ACCESS &xa = e.a;
        if (e.pos <= run_end) zone = 0;
        if (b.trace_ins) fprintf(Trace_File, "<cgdd> Checking against ld:%d, st:%d:\n", int(xa.is_load), int(xa.is_store));
        if (!Mem_TNs_Alias(e.mem, &xa, ct, &ca, b.trace_ins)) continue;
        if (xa.is_store || ca.is_store) {
            int32_t reason = skip_reason(x, xa, c, ca, newest, zone);
            if (reason) {
                if (b.trace_removal) trace_removal(reason, x, xa, c, ca);
            } else {
                if (b.trace_ins)
                    fprintf(Trace_File, "<cgdd> can_skip_arc = %d in BB%d \n", int(reason), int(b.bb->BB_num));
                int32_t kind = !xa.is_store ? DEP_MEM_ANT : ca.is_store ? DEP_MEM_OUT : DEP_MEM_IN;
                Dep_Mem_Edge(kind, x, c);
            }
        }
        // With its base or index written after x, c names the same TNs but not the same place.
        if (Mem_Same_Place(&xa, &ca) && !Mem_Address_Changed_After(x, newest)) {
            if (is_volatile(x) || is_volatile(c)) {
                if (xa.is_load && ca.is_load) {
                    // c is not ordered after x, so it takes over what orders x.
                    Copy_Preds_To(x, c);
                    Dep_Index_Note_Preds(c);
                    stopped = true;
                    break;
                }
                // A store after a load must still follow every earlier access, which the load
                // alone does not order; after a store, c is ordered through it.
                if (xa.is_store) {
                    stopped = true;
                    break;
                }
            } else if (xa.is_load && ca.is_load && !store_between) {
                Dep_Edge(DEP_MISC, x, c);
                stopped = true;
                break;
            }
        }
        if (xa.is_store) store_between = true;
    }
    if (!stopped && h.call) {
        Dep_Edge(DEP_PO_CALL, h.call, c);
        if (Dep_Pair_First(c)) Dep_Edge(DEP_PO_CALL, h.call, Dep_Mate(c));
    }
}
