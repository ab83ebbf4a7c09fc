// One scheduled block for the local allocator's tests: the allocators' small unit
// (utiltest::UtilUnit), a block of machine instructions appended from a compact description
// (opcode, result, operands, CGINS flags), cycles numbered 0, 1, ... in list order, register
// bindings live on entry and exit, dependence edges, and the allocator's unit, block and
// selection state made afresh for every test. Trace output can be captured as a string.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "core/diag/trace.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/run/controls.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/regset.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/optimizer/flow_graph.h"
#include "tests/regalloc/util_fixture.h"

namespace lratest {

// Register-table row by name ("r3", "f1", "cr0", ...); 0 when no row has the name.
inline int16_t Row(const char *name) {
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (CRDT_Rows[r].CRDT_name && strcmp(CRDT_Rows[r].CRDT_name, name) == 0) return int16_t(r);
    return 0;
}

// One instruction of a block description: its opcode, result (null: a new DUMMY result, as a
// store or branch has), operands and CGINS flags.
struct Ins {
    int32_t opcode;
    TN *result;
    std::vector<TN *> opnds;
    uint32_t flags = 0;
};

// Everything of the local allocator back to the start of a run, and the selection state's
// slots emptied. The register sets are the run's and stay.
inline void Forget_LRA_State() {
    LRA_Reset();
    LRA_Block.first_call = 1;
    LRA_Sets.parm_excl_on = LRA_Sets.liveout_excl_on = 0;
    for (int32_t &f : LRA_Sets.freed) f = -1;
    for (int32_t &t : LRA_Sets.temp_slots) t = -1;
    LRA_Sets.pair_reuse = -1;
    LRA_Sets.instr_deleted = 0;
}

struct LraBlock : ::testing::Test {
    utiltest::UtilUnit u;
    BB *bb = nullptr;
    int32_t big_endian = Tcon_Settings.big_endian;

    void SetUp() override {
        Init_Controls();
        Trace_Reset();
        Forget_LRA_State();
        Tcon_Settings.big_endian = 1;
        bb = fg::Make_BB();
        bb->BB_ending_type = BB_GOTO;
        LRA_Block.bb = bb;
        // TN tables with room for every TN a test makes.
        int32_t current = Current_TN;
        Current_TN = 4096;
        lra_grow_tn_tables();
        Current_TN = current;
    }
    void TearDown() override {
        Forget_LRA_State();
        Tcon_Settings.big_endian = big_endian;
        Trace_Reset();
        Init_Controls();
    }

    // A regular TN of the size (bytes), integer or floating.
    TN *tn(int32_t size = 4, int32_t floating = 0) { return Gen_TN(size, floating); }
    // A dedicated-register TN (TN_PARM) fixed to the named register.
    TN *fixed(const char *reg, int32_t size = 4, int32_t floating = 0) {
        TN *t = Gen_TN(size, floating);
        t->TN_flags |= TN_PARM;
        t->TN_reg = Row(reg);
        return t;
    }
    TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }

    // Appends one instruction and numbers the block's cycles again.
    CGINS *put(const Ins &d) {
        TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t i = 0; i < d.opnds.size() && i < 4; i++) o[i] = d.opnds[i];
        int32_t size = d.result ? d.result->TN_size : 4;
        CGINS *c = Gen_CGINS(d.opcode, nullptr, d.result, size, d.result ? 0 : 1, int32_t(d.opnds.size()), o[0], o[1],
                             o[2], o[3]);
        c->CGINS_flags |= d.flags;
        Insert_CGINS(bb, c, nullptr, 0);
        number();
        return c;
    }
    CGINS *put(int32_t opcode, TN *result, std::vector<TN *> opnds, uint32_t flags = 0) {
        return put(Ins{opcode, result, std::move(opnds), flags});
    }
    // The whole block from a description; the instructions in order.
    std::vector<CGINS *> block(const std::vector<Ins> &list) {
        std::vector<CGINS *> out;
        for (const Ins &d : list) out.push_back(put(d));
        return out;
    }
    // The block's start and stop markers.
    CGINS *start() { return put(OP_NOOP_START, nullptr, {}, CGF_BOUNDARY); }
    CGINS *stop() { return put(OP_NOOP_STOP, nullptr, {}, CGF_BOUNDARY); }

    // Cycles 0, 1, ... in list order, with the block state's last and exit cycles.
    void number() {
        uint32_t n = 0;
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_seq = n++;
        LRA_Block.last_cycle = n ? n - 1 : 0;
        LRA_Block.exit_cycle = n;
    }
    // The block's instructions in order.
    std::vector<CGINS *> list() const {
        std::vector<CGINS *> out;
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) out.push_back(c);
        return out;
    }
    CGINS *at(int32_t k) const { return list().at(size_t(k)); }

    // Register bindings of the block.
    GRB *live_in(TN *t, const char *reg) { return Build_GRB(t, Row(reg), bb, 1, 0); }
    GRB *live_out(TN *t, const char *reg) { return Build_GRB(t, Row(reg), bb, 0, 1); }
    GRB *live_thru(TN *t, const char *reg) { return Build_GRB(t, Row(reg), bb, 1, 1); }

    // A dependence edge of the kind (DEP_REG_IN, DEP_LOCK1, ...).
    DEPLST *dep(int32_t kind, CGINS *from, CGINS *to, int32_t delay = 0) { return Add_DEPLST(kind, delay, from, to); }

    // A range made by hand: defined at def (null: live on entry) and last used at last_use
    // (null: none), with the flags; its ends point at the instructions' cycle words.
    LRA_LR *range(TN *t, CGINS *def, CGINS *last_use, uint16_t flags = 0, uint16_t uses = 1) {
        LRA_LR *lr = New_LRA_LR(t);
        lr->def = def;
        lr->last_use = last_use;
        lr->start = def ? &def->CGINS_seq : &LRA_Live_In_Word;
        lr->end = (flags & LLR_LIVE_OUT) ? &LRA_Block.exit_cycle
                  : last_use             ? &last_use->CGINS_seq
                                         : lr->start;
        lr->uses = last_use ? uses : 0;
        lr->flags = uint16_t(lr->flags | flags);
        return lr;
    }

    // Everything written to the trace stream while f runs.
    template <typename F>
    std::string traced(F f) {
        irtest::TraceCapture cap;
        f();
        return cap.text();
    }
};

}  // namespace lratest
