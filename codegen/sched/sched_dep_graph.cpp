// The first scheduling pass's dependence graph of one block: CG_Prep_BB sets up the walk and
// its traces, Build_Dep_Graph makes the generic edges in one walk over the block (locks,
// register values by TN, memory and calls by the row, then the global-register anti edges and
// the boundary edges), the PowerPC hooks add the register edges by bound register, and the
// lock walk closes the lock regions. Every edge runs from an earlier to a later instruction of
// the block, so the graph can never hold a cycle. Also here: the definer map and the queries
// that the other files of the builder share.
#include "codegen/sched/sched_dep.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/sched/sched_dep_internal.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/ir/ir_unit.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"

DEP_BUILD Dep_Build;
SA Prep_Map;
void (*Dep_Graph_Test_Hook)(BB *bb) = nullptr;

namespace sched_dep_graph_impl {

// The edges made in the current build, by source and target number and kind; only while a
// build runs (Indexing), as the numbers mean nothing outside it.
std::unordered_set<uint64_t> Edge_Index;
bool Indexing = false;
constexpr uint32_t INDEX_NUM_LIMIT = 1u << 29;

uint64_t edge_key(int32_t kind, const CGINS *from, const CGINS *to) {
    return (uint64_t(from->CGINS_num) << 34) | (uint64_t(to->CGINS_num) << 5) | uint64_t(kind & 31);
}

[[noreturn]] void too_big() { VX_FATAL_ERROR("Program too big: ran out of temporary names"); }

bool is_dedicated(const TN *tn) { return tn->TN_number < First_Regular_TN; }

// Every edge into c also goes into c's mate when c opens a pair.
void edge_and_mate(int32_t kind, CGINS *from, CGINS *c) {
    Dep_Edge(kind, from, c);
    if (Dep_Pair_First(c)) Dep_Edge(kind, from, Dep_Mate(c));
}

// A read of a TN that d defined: the pair mates of d deliver the value as well.
void reg_in(CGINS *d, CGINS *c) {
    edge_and_mate(DEP_REG_IN, d, c);
    CGINS *m = Dep_Mate(d);
    if (!m) return;
    if (Dep_Pair_First(d) && m != c) edge_and_mate(DEP_REG_IN, m, c);
    if (Dep_Pair_Second(d)) edge_and_mate(DEP_REG_IN, m, c);
}

void operand_edges(CGINS *c) {
    DEP_BUILD &b = Dep_Build;
    const INS *ins = c->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *o = ins->INS_opnd[k];
        if (!o || TN_Is_Literal(o)) continue;
        if (is_dedicated(o) && b.last_call) Dep_Edge(DEP_PO_CALL, b.last_call, c);
        CGINS *d = Prep_Map_Get(o->TN_number);
        if (!d) {
            d = b.first;
            Prep_Map_Set(o->TN_number, d);
        }
        reg_in(d, c);
    }
}

// A new definition of tn at c: after the previous one, and after every read of it since.
void redefinition_edges(CGINS *c, TN *tn) {
    DEP_BUILD &b = Dep_Build;
    if (is_dedicated(tn) && b.last_call) Dep_Edge(DEP_PO_CALL, b.last_call, c);
    CGINS *d = Prep_Map_Get(tn->TN_number);
    if (!d) return;
    edge_and_mate(DEP_REG_OUT, d, c);
    if (Dep_Pair_Second(d) && Dep_Mate(d)) edge_and_mate(DEP_REG_OUT, Dep_Mate(d), c);
    for (CGINS *x = c->CGINS_prev; x && x != d; x = x->CGINS_prev)
        if (Dep_Reads_TN(x, tn)) edge_and_mate(DEP_REG_ANT, x, c);
}

// An update-form access writes its base as well: the hardware moves the base at the access,
// and the OP_ADDR_UPDATE that stands for that write may come later.
TN *updated_base(const CGINS *c) {
    const OPDT *row = Dep_Row(c);
    if (!row || !(row->OPDT_flags & OPF_UPDATE) || !(row->OPDT_props & (OPP_LOAD | OPP_STORE))) return nullptr;
    int32_t k = (row->OPDT_props & OPP_STORE) ? 1 : 0;
    const INS *ins = c->CGINS_ins;
    TN *base = k < ins->INS_nopnds ? ins->INS_opnd[k] : nullptr;
    return base && !TN_Is_Literal(base) ? base : nullptr;
}

void call_edges(CGINS *c) {
    DEP_BUILD &b = Dep_Build;
    CGINS *previous = b.last_call;
    b.last_call = c;
    if (b.last_initcall) Dep_Edge(DEP_MISC, b.last_initcall, c);
    for (CGINS *x = c->CGINS_prev; x && x != previous && x != b.first; x = x->CGINS_prev)
        Dep_Edge(DEP_PR_CALL, x, c);
    for (CGINS *x = c->CGINS_next; x; x = x->CGINS_next) {
        Dep_Edge(DEP_PO_CALL, c, x);
        if (Dep_Is_Call(x)) break;
    }
}

// The simple binder keeps a value that comes into the block in its register until its last
// read, and cannot move it when a fixed register's TN (an argument, the returned value, whose
// binding the binder itself makes) is written into that register sooner: the register was free
// for the value only in the order the global allocator saw. Every such write stays after the
// reads of the entry TN before it. Writes of one fixed register keep their order among
// themselves, so the first write of each register takes the edges.
void fixed_register_anti_edges(TN *const entry_tn[CRDT_ROW_COUNT]) {
    DEP_BUILD &b = Dep_Build;
    struct Held {
        int32_t row;
        TN *tn;
        bool written;
        std::vector<CGINS *> readers;
    };
    std::vector<Held> held;
    for (int32_t q = 1; q < CRDT_ROW_COUNT; q++)
        if (entry_tn[q]) held.push_back({q, entry_tn[q], false, {}});
    for (CGINS *x = b.first; x; x = x->CGINS_next) {
        TN *r = Dep_Result(x);
        int32_t reg = r && (r->TN_flags & TN_PARM) && !(r->TN_flags & TN_DUMMY) ? r->TN_reg : 0;
        if (reg > 0 && reg < CRDT_ROW_COUNT) {
            for (Held &h : held) {
                if (h.written || h.tn == r || (h.row != reg && BV_Bit(CRDT_Rows[reg].CRDT_non_overlap, h.row))) continue;
                for (CGINS *u : h.readers) Dep_Edge(DEP_REG_ANT, u, x);
                h.readers.clear();
                h.written = true;
            }
        }
        for (Held &h : held) {
            if (h.written) continue;
            if (Dep_Reads_TN(x, h.tn)) h.readers.push_back(x);
            // A redefined entry TN no longer holds the value that came in.
            if (r == h.tn) h.written = true;
        }
    }
}

// Step 5: a TN bound live on exit only to a register that a TN live on entry only holds is
// defined there only after every read of the entry TN.
void global_register_anti_edges() {
    DEP_BUILD &b = Dep_Build;
    TN *entry_tn[CRDT_ROW_COUNT] = {};
    bool any = false;
    for (GRB *g = b.bb->BB_grb; g; g = g->GRB_next) {
        TN *tn = g->GRB_tn;
        int32_t reg = g->GRB_reg;
        if (!tn || reg <= 0 || reg >= CRDT_ROW_COUNT || (tn->TN_flags & TN_PARM)) continue;
        if ((g->GRB_flags & (GRB_LIVE_IN | GRB_LIVE_OUT)) != GRB_LIVE_IN) continue;
        const CRDT &r = CRDT_Rows[reg];
        if (r.CRDT_ncomp >= 2) {
            for (int32_t i = 0; i < r.CRDT_ncomp && i < 4; i++)
                if (r.CRDT_comp[i] > 0 && r.CRDT_comp[i] < CRDT_ROW_COUNT) entry_tn[r.CRDT_comp[i]] = tn;
        } else {
            entry_tn[reg] = tn;
        }
        any = true;
    }
    if (!any) return;
    if (Use_Simple_Binder) fixed_register_anti_edges(entry_tn);
    for (GRB *g = b.bb->BB_grb; g; g = g->GRB_next) {
        TN *tn = g->GRB_tn;
        int32_t reg = g->GRB_reg;
        if (!tn || reg <= 0 || reg >= CRDT_ROW_COUNT) continue;
        if ((g->GRB_flags & (GRB_LIVE_IN | GRB_LIVE_OUT)) != GRB_LIVE_OUT) continue;
        const CRDT &r = CRDT_Rows[reg];
        int32_t comps[4] = {reg, 0, 0, 0};
        int32_t n = 1;
        if (r.CRDT_ncomp >= 2) {
            n = 0;
            for (int32_t i = 0; i < r.CRDT_ncomp && i < 4; i++) comps[n++] = r.CRDT_comp[i];
        }
        for (int32_t i = 0; i < n; i++) {
            if (comps[i] <= 0 || comps[i] >= CRDT_ROW_COUNT) continue;
            TN *entry = entry_tn[comps[i]];
            if (!entry || entry == tn) continue;
            CGINS *d = Prep_Map_Get(tn->TN_number);
            if (!d || d == b.first) continue;
            if (n >= 2) {
                // The first component holds the high word on a big-endian target.
                uint32_t half = (i == 0) == (Tcon_Settings.big_endian != 0) ? CGF_RES_HIGH : CGF_RES_LOW;
                CGINS *m = Dep_Mate(d);
                if ((d->CGINS_flags & (CGF_RES_HIGH | CGF_RES_LOW)) && !(d->CGINS_flags & half) && m &&
                    (m->CGINS_flags & half))
                    d = m;
            }
            for (CGINS *x = b.first; x; x = x->CGINS_next) {
                if (Dep_Reads_TN(x, entry)) Dep_Edge(DEP_REG_ANT, x, d);
                if (x == d || Dep_Result(x) == entry) break;
            }
        }
    }
}

// Step 6: the first CGINS precedes everything, and everything reaches the last CGINS or the
// branch; code after the branch keeps its order.
void boundary_edges() {
    DEP_BUILD &b = Dep_Build;
    for (CGINS *c = b.first->CGINS_next; c; c = c->CGINS_next)
        if (!c->CGINS_preds) edge_and_mate(DEP_MISC, b.first, c);
    bool has_branch = b.branch != b.last;
    int32_t kind = b.bb->BB_ending_type == BB_RETURN ? DEP_RETURN : DEP_BRANCH;
    CGINS *end = has_branch ? b.branch : b.last;
    for (CGINS *c = b.first; c && c != end; c = c->CGINS_next) {
        if (c->CGINS_succs) continue;
        Dep_Edge(has_branch ? kind : DEP_MISC, c, end);
        if (CGINS *m = Dep_Mate(c)) Dep_Edge(has_branch ? kind : DEP_MISC, m, end);
    }
    if (!has_branch) return;
    for (CGINS *c = b.first; c && c != b.branch; c = c->CGINS_next) Dep_Edge(DEP_BRANCH, c, b.branch);
    CGINS *prev = b.branch;
    for (CGINS *c = b.branch->CGINS_next; c; c = c->CGINS_next) {
        Dep_Edge(DEP_MISC, prev, c);
        prev = c;
    }
}

}  // namespace sched_dep_graph_impl

using namespace sched_dep_graph_impl;

// ---- Shared queries ----

const OPDT *Dep_Row(const CGINS *c) { return c && c->CGINS_ins ? Opdt_Row(c->CGINS_ins->INS_opcode) : nullptr; }

uint32_t Dep_Lock_Bits(const CGINS *c) {
    const OPDT *row = Dep_Row(c);
    return row ? row->OPDT_flags & 0x3Fu : 0;
}

bool Dep_Is_Load_Store(const CGINS *c) {
    const OPDT *row = Dep_Row(c);
    return row && (row->OPDT_props & (OPP_LOAD | OPP_STORE));
}

bool Dep_Is_Call(const CGINS *c) {
    const OPDT *row = Dep_Row(c);
    return (c->CGINS_flags & CGF_CALL) || (row && (row->OPDT_props & OPP_CALL));
}

bool Dep_Is_Branch(const CGINS *c) {
    int32_t op = c->CGINS_ins->INS_opcode;
    if (op == MOP_label || op == MOP_gdiv_trap_call) return true;
    const OPDT *row = Dep_Row(c);
    return row && (row->OPDT_props & OPP_BRANCH);
}

bool Dep_Pair_First(const CGINS *c) {
    return (c->CGINS_flags & CGF_PAIR_FIRST) && c->CGINS_next && (c->CGINS_next->CGINS_flags & CGF_PAIR_SECOND);
}

bool Dep_Pair_Second(const CGINS *c) {
    return (c->CGINS_flags & CGF_PAIR_SECOND) && c->CGINS_prev && (c->CGINS_prev->CGINS_flags & CGF_PAIR_FIRST);
}

CGINS *Dep_Mate(const CGINS *c) {
    if (Dep_Pair_First(c)) return c->CGINS_next;
    if (Dep_Pair_Second(c)) return c->CGINS_prev;
    return nullptr;
}

bool Dep_Before(const CGINS *a, const CGINS *b) { return a->CGINS_num < b->CGINS_num; }

bool Dep_Reads_TN(const CGINS *c, const TN *tn) {
    const INS *ins = c->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++)
        if (ins->INS_opnd[k] == tn) return true;
    return false;
}

TN *Dep_Result(const CGINS *c) {
    TN *r = c->CGINS_ins->INS_TN;
    return r && !TN_Is_Literal(r) ? r : nullptr;
}

void Dep_Edge(int32_t kind, CGINS *from, CGINS *to) {
    if (!from || !to || from == to) return;
    if (!Indexing || Dep_Add_Trace) {
        // The edge-request trace shows each request as Add_DEPLST answers it.
        Add_DEPLST(kind, 0, from, to);
        if (Indexing) Edge_Index.insert(edge_key(kind, from, to));
        return;
    }
    if (Edge_Index.insert(edge_key(kind, from, to)).second) Push_DEPLST(kind, 0, from, to);
}

void Dep_Mem_Edge(int32_t kind, CGINS *from, CGINS *to) {
    if (!from || !to || from == to) return;
    if (!Indexing || Dep_Add_Trace) return Dep_Edge(kind, from, to);
#ifndef NDEBUG
    if (!Edge_Index.insert(edge_key(kind, from, to)).second)
        VX_INTERNAL_ERROR("BB:%d: memory edge %d -> %d of kind %d made twice", int(Dep_Build.bb->BB_num),
                          int(from->CGINS_num), int(to->CGINS_num), int(kind));
#endif
    Push_DEPLST(kind, 0, from, to);
}

void Dep_Index_Begin(BB *bb) {
    Edge_Index.clear();
    uint32_t n = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) n++;
    Indexing = n < INDEX_NUM_LIMIT;
    if (Indexing) Edge_Index.reserve(size_t(n) * 8);
}

void Dep_Index_End() {
    Indexing = false;
    Edge_Index.clear();
}

void Dep_Index_Note_Preds(CGINS *c) {
    if (!Indexing) return;
    for (DEPLST *d = c->CGINS_preds; d; d = d->DEPLST_next_pred)
        Edge_Index.insert(edge_key(d->DEPLST_kind, d->DEPLST_from, c));
}

int32_t Dep_Opnd_Reg(const CGINS *c, int32_t k) {
    const INS *ins = c->CGINS_ins;
    TN *tn = k < 0 ? ins->INS_TN : (k < ins->INS_nopnds ? ins->INS_opnd[k] : nullptr);
    if (Dep_Build.pass == 2 && k < 4) {
        int32_t reg = k < 0 ? c->CGINS_res_reg : c->CGINS_opnd_reg[k];
        if (reg > 0) return reg;
    }
    if (tn && !TN_Is_Literal(tn) && (tn->TN_flags & TN_PARM)) return tn->TN_reg;
    return 0;
}

int32_t Dep_Setter_Field(const CGINS *c) {
    if (!Is_Compare_Opcode(c->CGINS_ins->INS_opcode)) return 0;
    int32_t f = CR_Field_Of_Row(Dep_Opnd_Reg(c, -1));
    return f < 0 ? 0 : f;
}

int32_t Dep_Reader_Field(const CGINS *c) {
    int32_t f = CR_Field_Of_Row(Dep_Opnd_Reg(c, 0));
    return f < 0 ? 0 : f;
}

int32_t Dep_Reg_Indexes(int32_t row, int32_t out[8]) {
    if (row <= 0 || row >= CRDT_ROW_COUNT) return 0;
    const CRDT &r = CRDT_Rows[row];
    if (r.CRDT_hw == 255) {
        // The whole condition register (hardware number 255) is its eight fields.
        for (int32_t i = 0; i < 8; i++) out[i] = i;
        return 8;
    }
    constexpr uint32_t floating = (1u << BETYPE_R4) | (1u << BETYPE_R8);
    int32_t h = r.CRDT_hw + ((r.CRDT_types & floating) ? 32 : 0);
    if (h < 0 || h >= DEP_HW_INDEXES) return 0;
    out[0] = h;
    if (r.CRDT_ncomp >= 2 && h + 1 < DEP_HW_INDEXES) {
        out[1] = h + 1;
        return 2;
    }
    return 1;
}

int32_t Is_Compare_Into_Other_Field(const CGINS *c) {
    if (!Is_Compare_Opcode(c->CGINS_ins->INS_opcode)) return 0;
    // Whether the CGINS carries its bound register (after binding) or its TN is bound (before).
    int32_t reg = c->CGINS_res_reg;
    TN *r = c->CGINS_ins->INS_TN;
    if (reg <= 0 && r && !TN_Is_Literal(r) && (r->TN_flags & TN_PARM)) reg = r->TN_reg;
    return CR_Field_Of_Row(reg) > 0 ? 1 : 0;
}

// ---- The definer map ----

void Prep_Map_Grow_For(int32_t n) {
    if (n >= 0 && uint32_t(n) < Prep_Map.size) return;
    int64_t cur = Current_TN;
    int64_t want = (cur * 5 / 4 < int64_t(n) + 100 ? cur * 5 / 4 : int64_t(n) + 100) + 1;
    // A size that falls below the TNs already made (or cannot hold n) means the numbers have
    // run past what a map can index.
    if (n < 0 || want < cur || want <= n || want > INT32_MAX) too_big();
    if (!Prep_Map.values) {
        SA_Init(&Prep_Map, uint32_t(want), 0);
        return;
    }
    SA_Grow(&Prep_Map, uint32_t(want));
}

void Prep_Map_Setup() {
    int64_t cur = Current_TN;
    if (Prep_Map.values && cur < int64_t(Prep_Map.size) - 1) {
        SA_Reset(&Prep_Map);
        return;
    }
    int64_t cap = cur + (cur / 2 > 100 ? cur / 2 : 100);
    if (cap + 1 > INT32_MAX) too_big();
    if (Prep_Map.values) SA_Free(&Prep_Map);
    SA_Init(&Prep_Map, uint32_t(cap + 1), 0);
}

CGINS *Prep_Map_Get(int32_t n) {
    if (n < 0 || uint32_t(n) >= Prep_Map.size) return nullptr;
    return reinterpret_cast<CGINS *>(Prep_Map.values[n]);
}

void Prep_Map_Set(int32_t n, CGINS *c) {
    Prep_Map_Grow_For(n);
    SA_Set(&Prep_Map, uint32_t(n), reinterpret_cast<intptr_t>(c));
}

// ---- The walk ----

void Dep_Number_Block(BB *bb) {
    uint32_t n = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        c->CGINS_num = n++;
        c->CGINS_preds = c->CGINS_succs = nullptr;
    }
}

void CG_Prep_BB(BB *bb) {
    if (!bb || !bb->BB_firstCG) return;
    DEP_BUILD &b = Dep_Build;
    b = DEP_BUILD{};
    b.bb = bb;
    b.pass = 1;
    b.first = bb->BB_firstCG;
    b.last = bb->BB_lastCG;
    b.trace_ins = Trace_On(18, 2, bb);
    b.trace_removal = Trace_On(18, 0x20, bb);
    int32_t banner = Trace_On(18, 1, bb);
    int32_t dumps = Trace_On(18, 4 | 8, bb);
    int32_t mark = Trace_On(TK_DUMP_BBS, 18);
    int32_t saved_add_trace = Dep_Add_Trace;
    Dep_Add_Trace = Trace_On(18, 8, bb) ? 1 : 0;
    Dep_Number_Block(bb);
    Dep_Index_Begin(bb);
    Prep_Map_Setup();
    if (banner) fprintf(Trace_File, "<cgdd> ---- Building the dependence graph of BB%d ----\n", int(bb->BB_num));
    if (dumps) Print_Dep_Graph(bb);
    Build_Dep_Graph();
    Build_Reg_Deps(bb);
    if (Dep_Build.lock_added) Add_Lock_Deps(bb);
    Dep_Index_End();
    if (dumps || mark) Print_Dep_Graph(bb);
    Dep_Add_Trace = saved_add_trace;
    if (Dep_Graph_Test_Hook) Dep_Graph_Test_Hook(bb);
}

void Build_Dep_Graph() {
    DEP_BUILD &b = Dep_Build;
    if (!b.bb || !b.first) return;
    b.branch = b.last;
    Mem_History_Begin();
    for (CGINS *c = b.first; c; c = c->CGINS_next) {
        if (b.trace_ins) fprintf(Trace_File, "Begin DDG processing w/ instr:\t%d: %s\n", int(c->CGINS_num),
                                 sPrint_CGINS(c, CGT_TRACE));
        const OPDT *row = Dep_Row(c);
        int32_t op = c->CGINS_ins->INS_opcode;
        Dep_Lock_Step(c);
        operand_edges(c);
        TN *r = Dep_Result(c);
        if (r) redefinition_edges(c, r);
        TN *base = updated_base(c);
        if (base) redefinition_edges(c, base);
        if (row && (row->OPDT_props & (OPP_LOAD | OPP_STORE))) {
            Check_Mem_Dependence(c, row);
        } else if (op == OP_NOOP_INITCALL) {
            if (b.last_call) Dep_Edge(DEP_PO_CALL, b.last_call, c);
            b.last_initcall = c;
        } else if (Dep_Is_Call(c)) {
            call_edges(c);
        } else if (Dep_Is_Branch(c)) {
            if (b.branch == b.last) b.branch = c;
        }
        if (op != OP_NOOP_INITCALL && r) Prep_Map_Set(r->TN_number, c);
        if (base) Prep_Map_Set(base->TN_number, c);
        Mem_History_Note(c);
    }
    global_register_anti_edges();
    boundary_edges();
}

void Sched_Dep_Reset() {
    if (Prep_Map.values) SA_Free(&Prep_Map);
    Prep_Map = SA{};
    Dep_Build = DEP_BUILD{};
    Dep_Graph_Test_Hook = nullptr;
    Bound_Dep_Graph_Test_Hook = nullptr;
    Dep_Index_End();
    Sched_Dep_Regs_Reset();
}
