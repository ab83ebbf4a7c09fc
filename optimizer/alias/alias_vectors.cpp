// Phases 4 and 5 of alias analysis and the quick steps: the alias vector of every access (the
// loads it may touch) and the MOD and REF vectors of every call. An access keeps no vector only
// when nothing but its own match TN can be touched by it, since the queries then answer by the
// match TN alone.
#include <cstdint>

#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/support/bitvec.h"
#include "core/support/memory.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/alias/alias_state.h"

namespace {

// Silently drops a null vector or TN, a literal, the numbers 0 and 1, and a number at or past the
// end of the vector, so callers pass a match TN without testing it.
void set_tn(BV *v, const TN *t) {
    if (v && t && !TN_Is_Literal(t) && t->TN_number > 1 && t->TN_number < v->nbits) BV_Set_Bit(v, t->TN_number);
}

bool is_access(const TN *tn) {
    return !TN_Is_Literal(tn) && (tn->TN_flags & (TN_LOAD | TN_STORE)) && !(tn->TN_flags & TN_RADICAL);
}

// The load TN an access cell stands for: its match (every load has one once the XTNs are
// given out).
void add_cell(BV *v, const XTN *x) {
    set_tn(v, x->XTN_match);
}

// The vector-free case in Alias_Vec_Of_AR holds for a single access only: with two, each could
// touch the other's load.
int32_t count_cells(const AR *ar) {
    int32_t n = 0;
    for (const AR_ACCESS *c = ar->AR_accs; c; c = c->acc_next) n++;
    return n;
}

void add_region(BV *v, const AR *ar) {
    for (const AR_ACCESS *c = ar->AR_accs; c; c = c->acc_next) add_cell(v, c->acc_xtn);
}

// Gives every access of one region the same vector: the loads of the region itself, those of the
// regions it overlaps and, where an address is taken, those reached through pointers.
void Alias_Vec_Of_AR(AR *ar) {
    ALIAS_UNIT &u = Alias_Unit;
    if (!ar->AR_accs) return;
    XAR *x = ar->AR_xar;
    // The numbering follows the level: at the high level members are AR numbers looked up in
    // ar_table, below it XAR numbers looked up in xar_table. Reading one set with the other table
    // would pick unrelated regions.
    BV *members = Alias_Level_High() ? ar->AR_vector : x->XAR_vector;
    bool empty = !members || BV_Is_Empty(members);
    // A lone access that overlaps nothing and whose symbol's address is not taken can touch only
    // its own match TN, so no vector is made.
    if (control_alias != 0 && empty && count_cells(ar) == 1 && !(x->XAR_flags & XAR_ADR_TKN) &&
        !Alias_XTN_Is_Mixed(ar->AR_accs->acc_xtn)) {
        Set_XTN_Alias_Vec(ar->AR_accs->acc_xtn, nullptr, 0);
        return;
    }
    BV *v = Alias_New_TN_Vec(1);
    if (x->XAR_flags & XAR_ADR_TKN) BV_Or_With(v, u.base_adr_vec);
    add_region(v, ar);
    bool foreign_taken = false;
    if (members)
        for (int32_t m = BV_Find_Next(members, 0); m >= 0; m = BV_Find_Next(members, m + 1)) {
            if (Alias_Level_High()) {
                AR *o = m <= u.ar_count ? u.ar_table[m] : nullptr;
                if (!o) continue;
                add_region(v, o);
                // Remembers an overlap with a different symbol whose address is taken: a pointer
                // to that symbol may then reach this region too.
                if (o->AR_xar->XAR_st != x->XAR_st && (o->AR_xar->XAR_flags & XAR_ADR_TKN)) foreign_taken = true;
            } else {
                XAR *o = m <= u.xar_count ? u.xar_table[m] : nullptr;
                if (!o) continue;
                for (AR *a = o->XAR_ar; a; a = a->AR_thrd) add_region(v, a);
                if (o->XAR_st != x->XAR_st && (o->XAR_flags & XAR_ADR_TKN)) foreign_taken = true;
            }
        }
    // The link to pointers must hold both ways. The region's accesses take in base_adr_vec, and
    // its own loads go into all_adr_loads_vec, from which Alias_Build_Alias_Vecs forms the vector
    // of the pointer accesses after the last region.
    if (foreign_taken && !(x->XAR_flags & XAR_ADR_TKN)) {
        BV_Or_With(v, u.base_adr_vec);
        BV *own = BV_Create(u.nbits, 0);
        add_region(own, ar);
        BV_Or_With(u.all_adr_loads_vec, own);
        BV_Destroy(own);
    }
    int32_t n = BV_Count(v);
    // The vector is shared, not copied, so it must be complete before this loop; a later change
    // would reach every access of the region.
    for (AR_ACCESS *c = ar->AR_accs; c; c = c->acc_next) Set_XTN_Alias_Vec(c->acc_xtn, v, n);
}

// It is all zeros when kept here, so the next call can take it instead of drawing another from the
// arena.
BV *call_vec_reuse;  // a vector the previous call left empty

}  // namespace

BV *Alias_New_TN_Vec(int32_t arena) {
    int32_t n = Alias_Unit.nbits;
    return arena ? BV_Create_With(n, 0, pu_alloc) : BV_Create(n, 0);
}

void Alias_Set_Load(BV *v, const TN *tn) {
    set_tn(v, tn);
    if ((tn->TN_flags & TN_HAS_XTN) && tn->TN_xtn) set_tn(v, tn->TN_xtn->XTN_match);
}

// The count must be the number of members of v. If v holds only TN 40 and the match is TN 40, the
// vector is dropped and may_alias_load still answers 1 for TN 40 alone; if the match is TN 41, v
// has to stay, or the load of TN 40 would be missed.
void Set_XTN_Alias_Vec(XTN *x, BV *v, int32_t count) {
    ALIAS_UNIT &u = Alias_Unit;
    // With alias control 0, or for an XTN standing for two places, the region found is no guide,
    // so the caller's vector gives way to all loads.
    if ((control_alias == 0 && (x->XTN_flags & XTN_LD_ST)) || Alias_XTN_Is_Mixed(x)) {
        v = u.all_any_loads_vec;
        count = u.any_loads_count;
    }
    // Without a vector the queries answer by the match TN alone: that is enough only when the
    // one member is the match itself.
    bool none = count == 0 ||
                (count == 1 && v && x->XTN_match && x->XTN_match->TN_number > 1 &&
                 x->XTN_match->TN_number < v->nbits && BV_Bit(v, x->XTN_match->TN_number));
    x->XTN_alias = none ? nullptr : v;
    // Until this flag is set the queries answer 1 whatever the vector says; from here on a null
    // vector means the match TN only.
    x->XTN_flags |= XTN_VDNE;
    if (Alias_Tracing(0x80)) Print_XTN(Trace_File, "  set ", x, "\n");
}

// Needs all_any_loads_vec filled. The counts are taken once here, and Set_XTN_Alias_Vec and the
// call steps rely on them, so a load added later would leave them stale.
void Alias_Form_Counts() {
    ALIAS_UNIT &u = Alias_Unit;
    u.any_loads_count = BV_Count(u.all_any_loads_vec);
    BV_Or(u.complete_vec, u.all_any_loads_vec, u.all_rad_args_vec);
    u.complete_count = BV_Count(u.complete_vec);
}

void Alias_Build_Alias_Vecs() {
    ALIAS_UNIT &u = Alias_Unit;
    Alias_Heading("phase 4 (build alias vecs)");
    // Has to come before the region loop, which copies base_adr_vec into the vectors of regions
    // that pointers can reach.
    BV_Or_With(u.base_adr_vec, u.all_ptr_loads_vec);
    for (int32_t i = 1; i < u.ar_count; i++)
        if (u.ar_table[i]) Alias_Vec_Of_AR(u.ar_table[i]);
    // Has to come after the region loop, since that loop may still add loads to all_adr_loads_vec.
    BV_Or(u.base_ptr_vec, u.base_adr_vec, u.all_adr_loads_vec);
    BV_Assign(u.base_call_vec, u.base_ptr_vec);
    BV_Or_With(u.base_call_vec, u.all_ext_loads_vec);
    BV_Or_With(u.base_call_vec, u.all_fml_loads_vec);
    BV_Or_With(u.base_call_vec, u.all_vol_loads_vec);
    BV_Or_With(u.base_call_vec, u.all_arg_temps_vec);
    u.base_ptr_count = BV_Count(u.base_ptr_vec);
    for (AR_ACCESS *c = u.ptr_refs; c; c = c->acc_next) {
        if (control_alias == 0)
            Set_XTN_Alias_Vec(c->acc_xtn, u.all_any_loads_vec, u.any_loads_count);
        else
            Set_XTN_Alias_Vec(c->acc_xtn, u.base_ptr_vec, u.base_ptr_count);
    }
}

// Runs after phase 4, because it merges the finished alias vectors of the instructions between the
// start of a call and the call itself.
void Alias_Build_Call_Vecs() {
    ALIAS_UNIT &u = Alias_Unit;
    Alias_Heading("phase 5 (build call vecs)");
    // A vector left from an earlier unit came from that unit's arena and was sized by its TN
    // count.
    call_vec_reuse = nullptr;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (!ins || ins->INS_opcode != OP_INITCALL || !ins->INS_TN) continue;
            TN *call = ins->INS_TN;
            if (!(call->TN_flags & TN_HAS_XTN) || !call->TN_xtn) continue;
            XTN *x = call->TN_xtn;
            if (x->XTN_flags & XTN_VDNE) continue;
            const ST *sym = Call_Callee(ins);
            if (sym && (sym->ST_moreflags & (1u << 5))) {
                BV *v = u.complete_count ? u.complete_vec : nullptr;
                x->XTN_alias = x->XTN_ref = v;
            } else {
                BV *v = call_vec_reuse ? call_vec_reuse : Alias_New_TN_Vec(1);
                call_vec_reuse = nullptr;
                // Even a callee that touches no memory goes through the scan below, so what the
                // argument instructions may touch is still counted.
                if (Call_Touches_No_Memory(ins))
                    BV_Clear_All(v);
                else
                    BV_Assign(v, u.base_call_vec);
                for (INSCH *a = c->INSCH_next; a; a = a->INSCH_next) {
                    INS *ai = a->INSCH_ins;
                    if (!ai) continue;
                    // The scan ends at the call instruction, or at the end of the block if none
                    // follows.
                    if (ai->INS_opcode == OP_CALL || ai->INS_opcode == OP_VCALL) break;
                    TN *r = ai->INS_TN;
                    if (!r || TN_Is_Literal(r) || !(r->TN_flags & TN_HAS_XTN) || !r->TN_xtn) continue;
                    // An access without a vector touches at most its match TN, so that one is
                    // added instead; the size test keeps vectors of different lengths from being
                    // merged.
                    if (r->TN_xtn->XTN_alias && r->TN_xtn->XTN_alias->nbits == v->nbits)
                        BV_Or_With(v, r->TN_xtn->XTN_alias);
                    else
                        set_tn(v, r->TN_xtn->XTN_match);
                }
                // For a call a null vector means it touches nothing: call_bit answers 0 without
                // looking at a match TN.
                if (BV_Is_Empty(v)) {
                    call_vec_reuse = v;
                    v = nullptr;
                }
                x->XTN_alias = x->XTN_ref = v;
            }
            x->XTN_flags |= XTN_VDNE;
            if (Alias_Tracing(0x100)) Print_XTN(Trace_File, "  call ", x, "\n");
        }
}

// First of the quick steps: the other two read the vectors and counts formed here. Radicals and
// arguments are marked done, so quick_set_full_alias_vecs passes over them.
void quick_gather_full_vecs() {
    ALIAS_UNIT &u = Alias_Unit;
    Alias_Heading("quick_gather_full_vecs");
    for (int32_t i = 2; i < Current_TN; i++) {
        TN *tn = TN_Table[i];
        if (!tn || TN_Is_Literal(tn)) continue;
        uint32_t f = tn->TN_flags;
        if (f & TN_RADICAL) {
            tn->TN_flags |= TN_FIXED_LOC;
            if ((f & TN_HAS_XTN) && tn->TN_xtn) tn->TN_xtn->XTN_flags |= XTN_VDNE | XTN_TDNE;
            continue;
        }
        if (f & TN_LOAD) Alias_Set_Load(u.all_any_loads_vec, tn);
        if ((f & TN_ARG) && (f & TN_HAS_XTN) && tn->TN_xtn) {
            Alias_Mark_Addr_Var(tn);
            tn->TN_xtn->XTN_flags |= XTN_VDNE | XTN_TDNE;
        }
    }
    Alias_Form_Counts();
}

void quick_set_full_alias_vecs() {
    ALIAS_UNIT &u = Alias_Unit;
    Alias_Heading("quick_set_full_alias_vecs ");
    BV *v = u.all_any_loads_vec;
    int32_t n = u.any_loads_count;
    for (int32_t i = 2; i < Current_TN; i++) {
        TN *tn = TN_Table[i];
        if (!tn || !is_access(tn) || !(tn->TN_flags & TN_HAS_XTN) || !tn->TN_xtn) continue;
        XTN *x = tn->TN_xtn;
        if (x->XTN_flags & XTN_VDNE) continue;
        // The rule of every access: no vector only when its match is the one load there is.
        bool none = n == 0 || (n == 1 && x->XTN_match && x->XTN_match->TN_number > 1 &&
                                x->XTN_match->TN_number < v->nbits && BV_Bit(v, x->XTN_match->TN_number));
        x->XTN_alias = none ? nullptr : v;
        x->XTN_flags |= XTN_VDNE | XTN_TDNE;
    }
}

// All calls not yet done share one vector for MOD and REF, or null when it has no members.
void quick_set_full_call_vecs() {
    ALIAS_UNIT &u = Alias_Unit;
    Alias_Heading("quick_set_full_call_vecs ");
    BV *v = u.complete_count ? u.complete_vec : nullptr;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (!ins || ins->INS_opcode != OP_INITCALL || !ins->INS_TN) continue;
            TN *call = ins->INS_TN;
            if (!(call->TN_flags & TN_HAS_XTN) || !call->TN_xtn || (call->TN_xtn->XTN_flags & XTN_VDNE)) continue;
            call->TN_xtn->XTN_alias = call->TN_xtn->XTN_ref = v;
            call->TN_xtn->XTN_flags |= XTN_VDNE;
        }
}
