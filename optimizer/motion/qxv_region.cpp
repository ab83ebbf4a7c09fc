// The motion of one region's instructions: each invariant computation leaves, in one move, every
// enclosing region in which it stays invariant; what may trap, or reads what may trap, stays
// where the program ran it; an unsafe load leaves one region at a time, and so does whatever
// reads it, so that a reader never lands in a pre-holder before its operand.
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/motion/motion_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/region/opt_graph.h"

namespace qxv_region_impl {


bool in_region_range(int32_t r) { return Rgn_Table && r >= 0 && r < Rgn_Count && Rgn_Table[r]; }

// Instructions that are never moved: they act beyond their result, or mark a place in the code.
bool never_moved(int32_t op) {
    switch (op) {
    case OP_CALL: case OP_CALL2: case OP_VCALL: case OP_INITCALL: case OP_PUSHARG: case OP_RETURN: case OP_LINENO:
    case OP_SCOPE: case OP_NOOP_START: case OP_NOOP_STOP:
        return true;
    default:
        return false;
    }
}

bool header_stops(int32_t r) {
    const RGN *g = Rgn_Table[r];
    BB *h = g->hdrbbnum >= 0 && g->hdrbbnum < Cur_BBcnt ? Opt_BB_Table[g->hdrbbnum] : nullptr;
    return h && (h->BB_flag & 0x1);
}

// The pre-holder a move out of region r lands in, or -1 when r has none.
int32_t preholder_of(int32_t r) {
    if (r <= 0 || !in_region_range(r)) return -1;
    int32_t ph = Rgn_Table[r]->phbbnum;
    if (ph < 0 || ph >= Cur_BBcnt) return -1;
    int32_t pre = Qxv_Preholder(ph);
    return pre >= 0 && pre < Cur_BBcnt && Opt_BB_Table[pre] ? pre : -1;
}

// By enclosing region of the walked one, the results of the instructions still inside it. The
// regions are walked inner before outer, so a definition in an enclosing region's own blocks has
// not moved yet when a computation of the walked region would leave that region too: put into
// the outer pre-holder now, the computation would come before the definition it reads and read
// the value its operand had before the loop. Such a computation leaves the regions up to the
// one that still defines an operand; the walk of that region sees it again in the inner
// pre-holder, after the definition, and takes both out in order.
struct DEFS_INSIDE {
    std::vector<std::vector<bool>> by_region;  // filled for a region when first asked
    std::vector<bool> known;
};

bool in_region(int32_t b, int32_t t) {
    int32_t q = b >= 0 && b < Cur_BBcnt && BB_Rgn ? BB_Rgn[b] : -1;
    return q == t || (q > 0 && Ffa_Nested_In(q, t));
}

std::vector<bool> &defs_inside(DEFS_INSIDE &d, int32_t t) {
    if (d.by_region.size() != size_t(Rgn_Count)) {
        d.by_region.assign(size_t(Rgn_Count), {});
        d.known.assign(size_t(Rgn_Count), false);
    }
    std::vector<bool> &set = d.by_region[size_t(t)];
    if (d.known[size_t(t)]) return set;
    d.known[size_t(t)] = true;
    // A nested region's blocks need not lie in the range of the region's own slice.
    for (int32_t n = 0; n < Cur_BBcnt; n++) {
        BB *b = Opt_BB_Table[n];
        if (!b || !in_region(n, t)) continue;
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
            const TN *r = c->INSCH_ins ? c->INSCH_ins->INS_TN : nullptr;
            if (!r || Ffa_Literal(r) || r->TN_number < 0) continue;
            if (size_t(r->TN_number) >= set.size()) set.resize(size_t(r->TN_number) + 1, false);
            set[size_t(r->TN_number)] = true;
        }
    }
    return set;
}

// Whether some operand of INS is still defined inside region t.
bool reads_def_inside(DEFS_INSIDE &d, const INS *ins, int32_t t) {
    std::vector<bool> &set = defs_inside(d, t);
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *o = ins->INS_opnd[k];
        if (Ffa_Literal(o) || o->TN_number < 0) continue;
        if (size_t(o->TN_number) < set.size() && set[size_t(o->TN_number)]) return true;
    }
    return false;
}

// In the second pass under software pipelining: the candidate sets of the region.
BV_ARRAY *const Cand_Sets[] = {&Rgn_Cands, &Rgn_Cands_Mul, &Rgn_Cands_Add, &Rgn_Copy_Cands};

// A candidate that the motion is about to take out of the loop is no candidate of it any more.
void drop_candidate(int32_t region, INS *ins, int32_t rn) {
    int32_t op0 = ins->INS_nopnds > 0 ? Ffa_Num(ins->INS_opnd[0]) : 0;
    if (rn == op0) return;
    int32_t sets = No_Copy_Cands ? 3 : 4;
    bool member = false;
    for (int32_t k = 0; k < sets; k++) member = member || Ffa_In_Rgn(Cand_Sets[k], region, rn);
    if (!member) return;
    for (BV_ARRAY *a : Cand_Sets) Ffa_Clear(Ffa_Rgn_Set(a, region), rn);
}

// The loads some path after an exit of the region reads before loading them again.
void loads_read_after(int32_t region, BV *E) {
    BV_Clear_All(E);
    LIST *pes = Ffa_List(&Rgn_Exits, region);
    if (!pes || !PE_Origin) return;
    for (LIST_CELL *c = pes->first; c != &List_End; c = c->next) {
        int32_t pe = c->value;
        if (pe < 0 || pe >= Cur_BBcnt) continue;
        BV *out = Ffa_Rgn_Set(&AM_Out, PE_Origin[pe]);
        if (!out || !out->words) continue;
        for (int32_t t = BV_Find_Next(out, 0); t >= 0; t = BV_Find_Next(out, t + 1)) Ffa_Set(E, t);
    }
}

// Under aggressive motion: an unsafe load that no path after the loop reads unloaded may move
// when its address is known not to change in the loop.
bool counts_as_safe(INS *ins, int32_t region, BV *A, BV *E, int32_t rn) {
    if (Ffa_In(E, rn)) return false;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *o = ins->INS_opnd[k];
        if (Ffa_Literal(o) || Ffa_In(A, o->TN_number)) continue;
        if (Ffa_In_Rgn(&Rgn_Inv, region, o->TN_number) && !Qxv_Unsafe_Load(o)) continue;
        return false;
    }
    return true;
}

// The region the unit-invariant shortcut may send an instruction of region r to: the outermost
// cyclic region, unless some region on the way stops motion out of it (then the climb decides).
bool shortcut_open(DEFS_INSIDE &d, const INS *ins, int32_t region, int32_t outer) {
    if (outer <= 0 || !in_region_range(outer)) return false;
    for (int32_t t = region; t > 0 && in_region_range(t); t = Rgn_Table[t]->parntrgnnum) {
        if (header_stops(t) || Qxv_Side_Entered(t)) return false;
        if (t != region && reads_def_inside(d, ins, t)) return false;
        if (t == outer) return true;
    }
    return false;
}

struct WALK {
    int32_t region;
    int32_t first;
    int32_t outer;
    bool sm;          // the store motion's bookkeeping runs
    bool aggressive;  // aggressive motion in an innermost region
    BV *pinned;
    DEFS_INSIDE defs;
};

void move_to(WALK &w, TN *r, int32_t bb, INSCH *cell, int32_t target) {
    INS *ins = cell->INSCH_ins;
    // The regions the result leaves no longer define it.
    int32_t from = bb >= 0 && bb < Cur_BBcnt && BB_Rgn ? BB_Rgn[bb] : 0;
    for (int32_t t = from; t > 0 && in_region_range(t); t = Rgn_Table[t]->parntrgnnum) {
        if (size_t(t) < w.defs.known.size() && w.defs.known[size_t(t)] && size_t(r->TN_number) < w.defs.by_region[size_t(t)].size())
            w.defs.by_region[size_t(t)][size_t(r->TN_number)] = false;
        if (t == target) break;
    }
    qxv_unlink_moved(r, bb, cell, target, w.first);
    qxv_insert_in_preholder(Rgn_Table[target]->phbbnum, r->TN_number, ins, w.first);
    if (w.aggressive) Ffa_Set(Qxv_Moved_Here, r->TN_number);
}

// The climb from the walked region: the outermost level at which r is still invariant, stopping
// early for an unsafe load and for a reader of a result that stopped. -1 when r stays.
int32_t climb(WALK &w, INS *ins, int32_t rn, bool unsafe) {
    int32_t target = -1;
    for (int32_t t = w.region; t > 0 && in_region_range(t); t = Rgn_Table[t]->parntrgnnum) {
        if (header_stops(t)) break;
        if (!Ffa_In_Rgn(&Rgn_Inv, t, rn)) break;
        // The second pass runs on code the global optimizations changed since the summaries.
        if (!w.first && !qxv_operands_invariant(ins, t)) {
            Ffa_Clear(Ffa_Rgn_Set(&Rgn_Inv, t), rn);
            break;
        }
        // A region entered beside its header reaches its pre-holder only on some ways in.
        if (preholder_of(t) < 0 || Qxv_Side_Entered(t)) break;
        if (t != w.region && reads_def_inside(w.defs, ins, t)) break;
        target = t;
        if (unsafe || qxv_stops_here(ins, t, w.first)) {
            Ffa_Set(Stop_TNs, rn);
            break;
        }
    }
    return target;
}

void walk_ins(WALK &w, int32_t bb, bool safe, INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    if (!ins) return;
    int32_t op = ins->INS_opcode;
    TN *r = ins->INS_TN;
    int32_t rn = Ffa_Literal(r) ? 0 : r->TN_number;
    bool store = r && (r->TN_flags & TN_STORE);
    bool load = r && (r->TN_flags & TN_LOAD);

    if (!w.first && Opt_LSP && rn) drop_candidate(w.region, ins, rn);
    bool unsafe = rn && Qxv_Unsafe_Load(r);
    if (unsafe && w.aggressive && !safe && counts_as_safe(ins, w.region, Qxv_Moved_Here, Qxv_Read_After, rn))
        unsafe = false;

    // Copies, calls, markers and stores stay; the store motion keeps their account.
    if (op == OP_REGCOPY || never_moved(op) || store) {
        if (w.sm) Sm_Note_Ins(w.region, bb, cell);
        return;
    }
    if (!rn) return;
    // An unsafe load off the every-pass path may fault where the program would not have run it.
    bool pinned_load = unsafe && !safe;
    if (pinned_load) Ffa_Set(w.pinned, rn);
    if (load && w.sm) {
        Sm_Note_Ins(w.region, bb, cell);
        Ffa_Set(Qxv_Loads_Seen, rn);
        if (Ffa_In(w.pinned, rn)) return;
    }
    if (pinned_load) return;
    if (!safe && Ffa_Is_Trapping(op)) {
        Ffa_Set(w.pinned, rn);
        return;
    }
    if (qxv_reads_pinned(ins, w.pinned)) {
        Ffa_Set(w.pinned, rn);
        Ffa_Clear(Ffa_Rgn_Set(&Rgn_Inv, w.region), rn);
        return;
    }

    // A value the same everywhere in the unit goes straight to the outermost cyclic region,
    // unless it reads a result that stopped lower down: it then climbs and stops with it.
    if (!unsafe && Ffa_In(Unit_Inv, rn) && shortcut_open(w.defs, ins, w.region, w.outer) && preholder_of(w.outer) >= 0 &&
        !qxv_stops_here(ins, w.region, w.first)) {
        move_to(w, r, bb, cell, w.outer);
        return;
    }
    int32_t target = climb(w, ins, rn, unsafe);
    if (target > 0) move_to(w, r, bb, cell, target);
}

}  // namespace qxv_region_impl

using namespace qxv_region_impl;

void qxv_move_region(int32_t region, int32_t first, int32_t outer) {
    if (region <= 0 || !in_region_range(region) || !Opt_BB_Table) return;
    RGN *R = Rgn_Table[region];
    WALK w{region, first, outer, first && Sm_On, first && Aggressive_Motion && (R->flags & RGNF_INNERMOST), nullptr, {}};
    w.pinned = Ffa_Rgn_Set(&Rgn_Pinned, region);
    if (Stop_TNs) BV_Clear_All(Stop_TNs);
    if (first && Qxv_Loads_Seen) BV_Clear_All(Qxv_Loads_Seen);
    if (w.aggressive) {
        if (Qxv_Moved_Here) BV_Clear_All(Qxv_Moved_Here);
        if (Qxv_Read_After) loads_read_after(region, Qxv_Read_After);
    }
    if (w.sm) Sm_Start_Region(region);

    int32_t first_bb = R->hdrbbnum < 1 ? 1 : R->hdrbbnum;
    for (int32_t n = first_bb; n <= R->lastbbnum && n < Cur_BBcnt; n++) {
        BB *b = Opt_BB_Table[n];
        if (!b || (b->BB_flag & (BBF_PH | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT))) continue;
        if (b->BB_flag & BBF_PE) {
            if (w.sm) Sm_Note_PE(region, n);
            continue;
        }
        bool safe = (b->BB_flag & BBF_SAFE) != 0;
        // The next cell is taken first: a moved cell is freed.
        for (INSCH *cell = b->BB_firstINSCH, *next = nullptr; cell; cell = next) {
            next = cell->INSCH_next;
            walk_ins(w, n, safe, cell);
        }
    }
}

int32_t qxv_stops_here(INS *ins, int32_t, int32_t first) {
    if (!ins) return 0;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *o = ins->INS_opnd[k];
        if (Ffa_Literal(o)) continue;
        if (Ffa_In(Stop_TNs, o->TN_number)) return 1;
        if (!first && Qxv_Unsafe_Load(o)) return 1;
    }
    return 0;
}

int32_t qxv_reads_pinned(INS *ins, BV *set) {
    if (!ins || !set) return 0;
    // A register copy's operand 1 is the variable it assigns, not a value it reads.
    int32_t n = ins->INS_opcode == OP_REGCOPY ? (ins->INS_nopnds > 0 ? 1 : 0) : ins->INS_nopnds;
    for (int32_t k = 0; k < n; k++) {
        const TN *o = ins->INS_opnd[k];
        if (!Ffa_Literal(o) && Ffa_In(set, o->TN_number)) return 1;
    }
    return 0;
}

int32_t qxv_operands_invariant(INS *ins, int32_t region) {
    if (!ins) return 0;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *o = ins->INS_opnd[k];
        if (Ffa_Literal(o)) continue;
        if (!Ffa_In_Rgn(&Rgn_Inv, region, o->TN_number)) return 0;
    }
    return 1;
}
