// The driver of alias analysis: the mode, the quick path or the phases it selects, the dump, and
// the release of the working vectors. Accesses and calls that reach it without an XTN get one
// first, so that every one of them leaves with the vectors the queries read.
#include "optimizer/alias/alias.h"

#include <cstdint>

#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/support/bitvec.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias_state.h"

ALIAS_UNIT Alias_Unit;

namespace {

const char *unit_name() {
    if (First_BB && First_BB->BB_entry && First_BB->BB_entry->BB_entry_name)
        return ST_Name_Text(First_BB->BB_entry->BB_entry_name, "");
    return "";
}

uint32_t trace_bits() {
    uint32_t bits = 0;
    for (uint32_t b = 1; b <= 0x100; b <<= 1)
        if (Trace_On(8, int32_t(b))) bits |= b;
    return bits;
}

void destroy(BV *&v) {
    if (v) BV_Destroy(v);
    v = nullptr;
}

// Every pass that asks what a call may read or write reads the vectors of the call's result
// TN, which must therefore carry the XTN of its call sequence. A result that the front end
// stores into memory is also the value of that location (a load TN with the XTN it shares with
// the store): one XTN cannot describe both, and the call's effects would be read from the
// location's. Such a call gets a result of its own, copied into the stored value after it.
void give_call_its_xtn(BB *bb, INSCH *cell, XTN *call_xtn) {
    INS *call = cell->INSCH_ins;
    TN *r = call->INS_TN;
    if ((r->TN_flags & TN_HAS_XTN) && r->TN_xtn == call_xtn) return;
    if (!(r->TN_flags & TN_HAS_XTN) || !r->TN_xtn || !(r->TN_flags & (TN_LOAD | TN_STORE | TN_ARG))) {
        // An XTN that no access shares tells nothing the call's own does not.
        r->TN_xtn = call_xtn;
        r->TN_flags |= TN_HAS_XTN;
        return;
    }
    TN *own = Gen_TN(r->TN_size, (r->TN_flags & TN_FLOAT) ? 1 : 0);
    own->TN_flags |= TN_CALL | TN_HAS_XTN | (r->TN_flags & TN_DUMMY);
    own->TN_xtn = call_xtn;
    own->TN_def = call;
    INS *copy = Make_INS(call->INS_AST, OP_COPY, r, r->TN_size, 1, 0, 1, own);
    call->INS_TN = own;
    if (r->TN_def == call) r->TN_def = copy;
    r->TN_flags &= ~TN_CALL;
    INSCH *after = Insert_INS(bb, copy, cell, 0);
    after->INSCH_line = cell->INSCH_line;
    after->INSCH_zone = cell->INSCH_zone;
}

}  // namespace

void Alias_Heading(const char *what) {
    if (Alias_Tracing(0x1FF)) fprintf(Trace_File, "\nPU=%s: Alias Analysis Trace, %s\n", Alias_Unit.pu_name, what);
}

void Alias_Give_XTNs() {
    for (int32_t i = 2; i < Current_TN; i++) {
        TN *tn = TN_Table[i];
        if (!tn || TN_Is_Literal(tn) || !(tn->TN_flags & (TN_LOAD | TN_STORE | TN_ARG))) continue;
        if (!(tn->TN_flags & TN_HAS_XTN) || !tn->TN_xtn)
            Gen_XTN(tn, tn);
        else if ((tn->TN_flags & TN_LOAD) && !tn->TN_xtn->XTN_match)
            tn->TN_xtn->XTN_match = tn;  // a load stands for itself
        // Whether an access is described is this phase's own finding, never the file's.
        if (!(tn->TN_flags & TN_RADICAL)) tn->TN_xtn->XTN_flags &= uint16_t(~(XTN_VDNE | XTN_TDNE));
    }
    // A call sequence without an XTN gets one on its OP_INITCALL, which the call result shares.
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        XTN *open = nullptr;
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (!ins || !ins->INS_TN || TN_Is_Literal(ins->INS_TN)) continue;
            TN *r = ins->INS_TN;
            int32_t op = ins->INS_opcode;
            if (op == OP_INITCALL) {
                if (!(r->TN_flags & TN_HAS_XTN) || !r->TN_xtn) Gen_XTN(r, nullptr);
                open = r->TN_xtn;
            } else if (op == OP_CALL || op == OP_CALL2 || op == OP_VCALL) {
                if (open) give_call_its_xtn(bb, c, open);
                open = nullptr;
            }
        }
    }
}

void Alias_Analysis() {
    ALIAS_UNIT &u = Alias_Unit;
    Alias_Dump_Reset_Ids();
    Alias_Forget_Uses();
    u = ALIAS_UNIT{};
    u.pu_name = unit_name();
    u.trace = trace_bits();
    int32_t mode = Alias_Set_Mode();
    // Before the vectors are sized: a call may get a result TN of its own here.
    Alias_Give_XTNs();
    u.nbits = Current_TN > 2 ? Current_TN : 2;
    u.all_any_loads_vec = Alias_New_TN_Vec(1);
    u.complete_vec = Alias_New_TN_Vec(1);
    u.all_rad_args_vec = Alias_New_TN_Vec(0);
    if (mode == 0 || Current_TN > ALIAS_QUICK_TN_LIMIT) {
        quick_gather_full_vecs();
        quick_set_full_alias_vecs();
        // Calls need their vectors whatever the mode, unless interprocedural analysis makes them.
        if (control_callmod != 2) quick_set_full_call_vecs();
    } else {
        u.ar_count = 1;
        u.xar_count = 1;
        u.base_ptr_vec = Alias_New_TN_Vec(1);
        u.all_adr_loads_vec = Alias_New_TN_Vec(0);
        u.all_ptr_loads_vec = Alias_New_TN_Vec(0);
        u.all_ext_loads_vec = Alias_New_TN_Vec(0);
        u.all_fml_loads_vec = Alias_New_TN_Vec(0);
        u.all_vol_loads_vec = Alias_New_TN_Vec(0);
        u.all_arg_temps_vec = Alias_New_TN_Vec(0);
        u.base_call_vec = Alias_New_TN_Vec(0);
        u.base_adr_vec = Alias_New_TN_Vec(0);
        Reset_XAR_Tables();
        Alias_Normalize_Deref();
        Alias_Build_ARs();
        Alias_Form_Counts();
        if (mode == 1) {
            quick_set_full_alias_vecs();
            if (control_callmod == 0) quick_set_full_call_vecs();
        } else {
            Alias_Build_XAR_Vecs();
            Alias_Frame_Overlap();
            if (Alias_Level_High()) Alias_Build_AR_Vecs();
            Alias_Build_Alias_Vecs();
            // Mode 2 leaves the calls to interprocedural analysis, which has given every one of
            // them its vectors and marked it done.
            if (mode == 3) {
                if (control_callmod != 0)
                    Alias_Build_Call_Vecs();
                else
                    quick_set_full_call_vecs();
            }
        }
    }
    if (Trace_On(TK_DUMP_BBS, 8)) Alias_Dump();
    destroy(u.all_adr_loads_vec);
    destroy(u.all_ptr_loads_vec);
    destroy(u.all_ext_loads_vec);
    destroy(u.all_fml_loads_vec);
    destroy(u.all_vol_loads_vec);
    destroy(u.all_rad_args_vec);
    destroy(u.all_arg_temps_vec);
    destroy(u.base_call_vec);
    destroy(u.base_adr_vec);
    Alias_Forget_Uses();
    Reset_XAR_Tables();
}
