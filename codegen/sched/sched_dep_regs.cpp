// The PowerPC register edges of the first pass. Before binding, values flow by TN, but some TNs
// are already bound to a register (parameter and result registers, the condition fields, the
// count register): those are also tracked by hardware register index, so that two TNs of one
// register, a call that changes it, or a pair read through either half keep their order. The
// condition fields get edges of their own: the block's branch reads one of the last few
// setters, and setters of fields that share their low two bits keep their order.
#include "codegen/cgins.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_util.h"
#include "codegen/sched/sched_dep.h"
#include "codegen/sched/sched_dep_internal.h"
#include "core/unit/bb.h"
#include "core/support/bitvec.h"
#include "core/diag/diag.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

uint32_t Reg_Map_Capacity = 0;

namespace sched_dep_regs_impl {

// TN number to its last writer and its last reader in the block (CGINS *).
SA Last_Writer_Map, Last_Reader_Map;

void setup_maps() {
    int64_t cur = Current_TN;
    if (Reg_Map_Capacity && cur < int64_t(Reg_Map_Capacity)) {
        SA_Reset(&Last_Writer_Map);
        SA_Reset(&Last_Reader_Map);
        return;
    }
    if (Reg_Map_Capacity) {
        SA_Free(&Last_Writer_Map);
        SA_Free(&Last_Reader_Map);
    }
    int64_t cap = cur + (cur / 2 > 100 ? cur / 2 : 100);
    if (cap >= INT32_MAX) VX_FATAL_ERROR("Program too big: ran out of temporary names");
    Reg_Map_Capacity = uint32_t(cap);
    SA_Init(&Last_Writer_Map, Reg_Map_Capacity + 1, 0);
    SA_Init(&Last_Reader_Map, Reg_Map_Capacity + 1, 0);
}

CGINS *map_get(SA *m, const TN *tn) {
    int32_t n = tn->TN_number;
    if (n < 0 || uint32_t(n) >= m->size) return nullptr;
    return reinterpret_cast<CGINS *>(m->values[n]);
}

// TNs made after the maps were sized still find room.
void map_set(SA *m, const TN *tn, CGINS *c) {
    int32_t n = tn->TN_number;
    if (n < 0) return;
    if (uint32_t(n) >= m->size) {
        if (int64_t(n) + 101 > INT32_MAX) VX_FATAL_ERROR("Program too big: ran out of temporary names");
        SA_Grow(m, uint32_t(n) + 101);
    }
    SA_Set(m, uint32_t(n), reinterpret_cast<intptr_t>(c));
}

bool plain_operand(const TN *o) { return o && !TN_Is_Literal(o); }

bool sets_condition_field(const CGINS *c) { return (Dep_Lock_Bits(c) & OPF_SETS_CR) != 0; }

}  // namespace sched_dep_regs_impl

using namespace sched_dep_regs_impl;

int32_t Reads_Overlapping_Reg(const CGINS *c, int32_t row) {
    if (row <= 0 || row >= CRDT_ROW_COUNT) return 0;
    const INS *ins = c->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *o = ins->INS_opnd[k];
        if (!plain_operand(o) || !(o->TN_flags & TN_PARM)) continue;
        int32_t reg = o->TN_reg;
        if (reg <= 0 || reg >= CRDT_ROW_COUNT) continue;
        if (reg == row || !BV_Bit(CRDT_Rows[row].CRDT_non_overlap, reg)) return 1;
    }
    return 0;
}

void Build_CR_Deps(BB *b) {
    if (!b || !b->BB_lastCG) return;
    CGINS *reader = nullptr;
    int32_t seen = 0;
    for (CGINS *x = b->BB_lastCG; x && seen < 5; x = x->CGINS_prev, seen++)
        if (Dep_Lock_Bits(x) & OPF_READS_CR) {
            reader = x;
            break;
        }
    if (reader) {
        int32_t f = Dep_Reader_Field(reader);
        int32_t edges = 0;
        for (CGINS *x = reader->CGINS_prev; x && edges < 2; x = x->CGINS_prev) {
            if (!sets_condition_field(x) || (Dep_Setter_Field(x) & 3) != (f & 3)) continue;
            Dep_Edge(DEP_REG_IN, x, reader);
            edges++;
        }
    }
    if (Trace_On(TK_SWITCH, 59)) return;
    CGINS *slot[8] = {};
    for (CGINS *s = b->BB_firstCG; s; s = s->CGINS_next) {
        if (!sets_condition_field(s)) continue;
        int32_t g = Dep_Setter_Field(s) & 7;
        Dep_Edge(DEP_MISC, slot[g & 3], s);
        Dep_Edge(DEP_MISC, slot[g | 4], s);
        slot[g] = s;
    }
}

void Build_Reg_Deps(BB *b) {
    if (!b || !b->BB_firstCG) return;
    setup_maps();
    CGP_BB_Setup(b, 0);
    Build_CR_Deps(b);
    CGINS *first = b->BB_firstCG;
    CGINS *last_call = nullptr;
    for (CGINS *c = first; c; c = c->CGINS_next) {
        const INS *ins = c->CGINS_ins;
        TN *r = Dep_Result(c);
        int32_t rreg = r ? Dep_Opnd_Reg(c, -1) : 0;
        int32_t ridx[8];
        int32_t nr = rreg ? Dep_Reg_Indexes(rreg, ridx) : 0;
        // 1: after every read of r since its last definition.
        if (r) {
            if (CGINS *u = map_get(&Last_Reader_Map, r)) {
                Dep_Edge(DEP_REG_ANT, u, c);
                CGINS *d = map_get(&Last_Writer_Map, r);
                if (!d) d = first;
                if (Dep_Before(d, u))
                    for (CGINS *x = u->CGINS_prev; x && x != d; x = x->CGINS_prev)
                        if (Dep_Reads_TN(x, r)) Dep_Edge(DEP_REG_ANT, x, c);
            }
        }
        // 2: a bound result also follows every read of its register since the register's last write.
        if (rreg) {
            Dep_Edge(DEP_PO_CALL, last_call, c);
            for (int32_t i = 0; i < nr; i++) {
                CGINS *u = PPC_Last_Reader[ridx[i]];
                if (!u) continue;
                Dep_Edge(DEP_REG_ANT, u, c);
                CGINS *w = PPC_Last_Writer[ridx[i]];
                if (!w) w = first;
                if (Dep_Before(w, u))
                    for (CGINS *x = u->CGINS_prev; x && x != w; x = x->CGINS_prev)
                        if (Reads_Overlapping_Reg(x, rreg)) Dep_Edge(DEP_REG_ANT, x, c);
            }
        }
        // 3: operands after their writers, bound ones after the last call and their register's writer.
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            TN *o = ins->INS_opnd[k];
            if (!plain_operand(o)) continue;
            Dep_Edge(DEP_REG_IN, map_get(&Last_Writer_Map, o), c);
            int32_t oreg = Dep_Opnd_Reg(c, k);
            if (!oreg) continue;
            Dep_Edge(DEP_PO_CALL, last_call, c);
            int32_t idx[8];
            int32_t n = Dep_Reg_Indexes(oreg, idx);
            for (int32_t i = 0; i < n; i++) {
                CGINS *w = PPC_Last_Writer[idx[i]];
                if (w && (!last_call || Dep_Before(last_call, w))) Dep_Edge(DEP_REG_IN, w, c);
            }
        }
        // 4: definitions in order.
        if (r && !(r->TN_flags & TN_DUMMY)) {
            Dep_Edge(DEP_REG_OUT, map_get(&Last_Writer_Map, r), c);
            for (int32_t i = 0; i < nr; i++) {
                Dep_Edge(DEP_REG_OUT, PPC_Last_Writer[ridx[i]], c);
                PPC_Last_Writer[ridx[i]] = c;
            }
            map_set(&Last_Writer_Map, r, c);
        }
        // 5 and 6.
        if (c->CGINS_flags & CGF_CALL) last_call = c;
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            TN *o = ins->INS_opnd[k];
            if (!plain_operand(o)) continue;
            map_set(&Last_Reader_Map, o, c);
            int32_t idx[8];
            int32_t n = Dep_Reg_Indexes(Dep_Opnd_Reg(c, k), idx);
            for (int32_t i = 0; i < n; i++) PPC_Last_Reader[idx[i]] = c;
        }
    }
}

void Sched_Dep_Regs_Reset() {
    if (Reg_Map_Capacity) {
        SA_Free(&Last_Writer_Map);
        SA_Free(&Last_Reader_Map);
    }
    Last_Writer_Map = SA{};
    Last_Reader_Map = SA{};
    Reg_Map_Capacity = 0;
}
