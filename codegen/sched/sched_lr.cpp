// The scheduler's live ranges of a block (pass 1): one per definition of a TN, and one per TN
// bound live on entry, each with the instructions that read it. build_LRs walks the block
// backwards, threading every read of a TN through its operand word to the next reference of
// the same TN, so that gen_LR finds a definition's users by following that chain; gen_LR then
// puts the range itself into each user's operand word. Range records are cut from blocks that
// the pass arena frees when the scheduling call ends.
#include <cstdlib>
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/sched/sched.h"
#include "codegen/sched/sched_model.h"
#include "codegen/sched/sched_state.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/support/sparse_array.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/grb.h"

void *(*Sched_LR_Block_Alloc)(size_t size) = malloc;

namespace sched_lr {

// TN number -> the next instruction (in block order) that references the TN, during the walk.
// Its capacity is kept across blocks and units.
SA Chain_Map;
bool Chain_Map_Made = false;

struct LR_POOL {
    char *cursor;
    size_t left;
};
LR_POOL Pool;

void forget_pool(void *) { Pool = LR_POOL{nullptr, 0}; }

SCHED_LR *take_record(uint32_t entries, uint32_t nuses) {
    size_t bytes = offsetof(SCHED_LR, cg) + sizeof(CGINS *) * (entries ? entries : 1);
    bytes = (bytes + alignof(void *) - 1) & ~(alignof(void *) - 1);
    if (bytes > Pool.left) {
        size_t size = bytes > MEM_CHUNK_SIZE ? bytes : MEM_CHUNK_SIZE;
        void *block = Sched_LR_Block_Alloc(size);
        if (!block) {
            if (size > MEM_CHUNK_SIZE) VX_FATAL_ERROR("Out of space in gen_LR (%d uses)", int(nuses));
            VX_FATAL_ERROR("Out of space in gen_LR");
        }
        pass_mark(block, forget_pool);
        Pool.cursor = static_cast<char *>(block);
        Pool.left = size;
    }
    void *p = Pool.cursor;
    Pool.cursor += bytes;
    Pool.left -= bytes;
    memset(p, 0, bytes);
    return static_cast<SCHED_LR *>(p);
}

void make_chain_map() {
    int64_t cur = Current_TN;
    int64_t want = cur + (cur / 4 > 100 ? cur / 4 : 100) + 1;
    if (want > int64_t(TN_NUMBER_LIMIT)) VX_FATAL_ERROR("Program too big: ran out of temporary names");
    if (Chain_Map_Made && cur < int64_t(Chain_Map.size)) {
        SA_Reset(&Chain_Map);
        return;
    }
    if (Chain_Map_Made) SA_Free(&Chain_Map);
    SA_Init(&Chain_Map, uint32_t(want), 0);
    Chain_Map_Made = true;
}

CGINS *chain_at(int32_t number) {
    if (number < 0 || uint32_t(number) >= Chain_Map.size) return nullptr;
    return reinterpret_cast<CGINS *>(Chain_Map.values[number]);
}

void set_chain(int32_t number, CGINS *c) {
    if (number < 0) return;
    if (uint32_t(number) >= Chain_Map.size) {
        // A TN made after the map was sized; numbers never shrink, so grow past it.
        int64_t want = int64_t(number) + 101;
        if (want > int64_t(TN_NUMBER_LIMIT) || want < int64_t(Current_TN))
            VX_FATAL_ERROR("Program too big: ran out of temporary names");
        SA_Grow(&Chain_Map, uint32_t(want));
    }
    SA_Set(&Chain_Map, uint32_t(number), reinterpret_cast<intptr_t>(c));
}

// Operands that take part in ranges: TNs that are neither literals nor parameter registers.
bool ranged_operand(const TN *o) { return o && !TN_Is_Literal(o) && !Is_Parm_Reg_TN2(o); }

// The operand word that threads c's read of TN `number`: the first operand naming it; -1 when c
// does not read it.
int32_t first_use(const CGINS *c, int32_t number) {
    const INS *ins = c->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *o = ins->INS_opnd[k];
        if (ranged_operand(o) && o->TN_number == number) return k;
    }
    return -1;
}

bool repeats_earlier_operand(const INS *ins, int32_t k) {
    for (int32_t j = 0; j < k; j++)
        if (ins->INS_opnd[j] == ins->INS_opnd[k]) return true;
    return false;
}

// The TN c defines for the ranges: a call stands for its chain cell's OP_CALL result.
TN *result_tn(const CGINS *c) {
    if ((c->CGINS_flags & CGF_CALL) && c->CGINS_insch && c->CGINS_insch->INSCH_ins &&
        c->CGINS_insch->INSCH_ins->INS_opcode == OP_CALL)
        return c->CGINS_insch->INSCH_ins->INS_TN;
    return c->CGINS_ins->INS_TN;
}

bool trace_build() { return (Sched.bits & STR_LR_BUILD) != 0; }

}  // namespace sched_lr

char SLR_Mark(const SCHED_LR *lr) {
    bool in = lr->flags & SLR_LIVE_IN, out = lr->flags & SLR_LIVE_OUT;
    return in && out ? 'p' : in ? 'i' : out ? 'o' : 'r';
}

SCHED_LR *Sched_Opnd_LR(const CGINS *c, int32_t k) {
    if (!Sched.lrs_built || k < 0 || k >= c->CGINS_ins->INS_nopnds) return nullptr;
    return static_cast<SCHED_LR *>(c->CGINS_opnd_lr[k]);
}

SCHED_LR *Sched_Res_LR(const CGINS *c) { return Sched.lrs_built ? static_cast<SCHED_LR *>(c->CGINS_lr) : nullptr; }

SCHED_LR *gen_LR(TN *tn, int32_t tn_number, CGINS *def, int32_t reg) {
    CGINS *last = Sched.bb->BB_lastCG;
    CGINS *start = sched_lr::chain_at(tn_number);
    // Count the users: follow the chain until it ends, reaches the block's end (the value is
    // live on exit) or reaches the next definition of the TN (a user that also redefines the
    // TN links to itself).
    uint32_t nusers = 0;
    bool live_out = false;
    CGINS *stop = nullptr;  // the next definition, when the chain ends at one
    for (CGINS *x = start; x;) {
        if (x == last) {
            live_out = true;
            break;
        }
        int32_t k = sched_lr::first_use(x, tn_number);
        if (k < 0) {
            stop = x;
            break;
        }
        nusers++;
        CGINS *next = static_cast<CGINS *>(x->CGINS_opnd_lr[k]);
        if (next == x) {
            stop = x;
            break;
        }
        x = next;
    }
    uint32_t has_def = def ? 1 : 0;
    SCHED_LR *lr = sched_lr::take_record(has_def + nusers, nusers);
    lr->flags = uint8_t((def ? 0 : SLR_LIVE_IN) | (live_out ? SLR_LIVE_OUT : 0));
    lr->need = uint8_t(Md_LR_Need(tn_number));
    lr->number = ++Sched.lr_count;
    lr->reg = int16_t(reg);
    lr->tn = tn;
    lr->next_def = stop ? static_cast<SCHED_LR *>(stop->CGINS_lr) : nullptr;
    lr->has_def = has_def;
    lr->nuses = nusers;
    if (def) {
        lr->cg[0] = def;
        def->CGINS_lr = lr;
    }
    CGINS *x = start;
    for (uint32_t u = 0; u < nusers; u++) {
        int32_t k = sched_lr::first_use(x, tn_number);
        CGINS *next = static_cast<CGINS *>(x->CGINS_opnd_lr[k]);
        lr->cg[has_def + u] = x;
        x->CGINS_opnd_lr[k] = lr;
        x = next;
    }
    *Sched.lrs_tail = lr;
    Sched.lrs_tail = &lr->next;
    if (Sched.bits & STR_LR_DETAIL) Print_Sched_LR(lr);
    return lr;
}

void build_LRs(BB *bb) {
    FILE *f = Trace_File;
    if (sched_lr::trace_build()) fprintf(f, "  Starting to build live ranges in BB%1d\n", int(bb->BB_num));
    sched_lr::make_chain_map();
    Sched.lrs = nullptr;
    Sched.lrs_tail = &Sched.lrs;
    Sched.lr_count = 0;
    // Until the sweep at the end the operand words hold chain links, not ranges.
    Sched.lrs_built = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        c->CGINS_lr = nullptr;
        for (int32_t k = 0; k < c->CGINS_ins->INS_nopnds; k++) c->CGINS_opnd_lr[k] = nullptr;
    }
    CGINS *last = bb->BB_lastCG;
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next)
        if ((g->GRB_flags & GRB_LIVE_OUT) && sched_lr::ranged_operand(g->GRB_tn))
            sched_lr::set_chain(g->GRB_tn->TN_number, last);
    for (CGINS *c = last; c; c = c->CGINS_prev) {
        if (sched_lr::trace_build()) {
            fputs(" Looking at this CGINS:\n", f);
            Print_Sched_CGINS(c, 0);
        }
        TN *r = sched_lr::result_tn(c);
        if (r && !(r->TN_flags & TN_DUMMY) && !TN_Is_Literal(r) && !Is_Parm_Reg_TN2(r)) {
            if (sched_lr::trace_build()) fprintf(f, "  def of TN%d\n", int(r->TN_number));
            gen_LR(r, r->TN_number, c, c->CGINS_res_reg);
            sched_lr::set_chain(r->TN_number, c);
        }
        INS *ins = c->CGINS_ins;
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            TN *o = ins->INS_opnd[k];
            if (!sched_lr::ranged_operand(o) || sched_lr::repeats_earlier_operand(ins, k)) continue;
            if (sched_lr::trace_build()) fprintf(f, "  use of TN%d\n", int(o->TN_number));
            c->CGINS_opnd_lr[k] = sched_lr::chain_at(o->TN_number);
            sched_lr::set_chain(o->TN_number, c);
        }
    }
    if (sched_lr::trace_build()) fputs("  All CGINS's scanned\n", f);
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next) {
        if (!(g->GRB_flags & GRB_LIVE_IN) || !sched_lr::ranged_operand(g->GRB_tn)) continue;
        int32_t number = g->GRB_tn->TN_number;
        gen_LR(g->GRB_tn, number, nullptr, g->GRB_reg);
        // Its chain now holds the range; the sweep below must not walk it again.
        sched_lr::set_chain(number, nullptr);
    }
    // Reads with neither a definition before them nor a live-on-entry binding still hold chain
    // links; they get no range, which the pressure code, the pickers and the dumps read as such.
    BV_Start(&sched_lr::Chain_Map.touched);
    for (int32_t i; (i = BV_Next(&sched_lr::Chain_Map.touched)) >= 0;) {
        for (CGINS *x = sched_lr::chain_at(i); x && x != last;) {
            int32_t k = sched_lr::first_use(x, i);
            if (k < 0) break;
            CGINS *next = static_cast<CGINS *>(x->CGINS_opnd_lr[k]);
            x->CGINS_opnd_lr[k] = nullptr;
            if (next == x) break;
            x = next;
        }
    }
    Sched.lrs_built = 1;
    if (sched_lr::trace_build()) fprintf(f, "  Done building live ranges in BB%1d\n", int(bb->BB_num));
}

void Sched_LR_Reset() {
    if (sched_lr::Chain_Map_Made) SA_Free(&sched_lr::Chain_Map);
    sched_lr::Chain_Map_Made = false;
    sched_lr::Pool = sched_lr::LR_POOL{nullptr, 0};
}
