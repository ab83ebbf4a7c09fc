// Blocks of machine instructions built by hand for the tests of block optimisation: a unit whose
// dedicated TNs are numbered 2 to 9 (sp, r3, r4, r5, r31, a second TN of sp, one that no
// register holds yet, and a DUMMY result the markers and stores share), regular TNs from 10 in
// the order a test makes them, and the run of CG_optimize with its "<cgr>" and "<cgdd>" lines
// and the block's instructions in trace form afterwards. Copy removal is on (sched 1) and the
// renaming and redundant-load traces are on unless a test says otherwise.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "codegen/peephole/block_opt.h"
#include "codegen/peephole/block_opt_internal.h"
#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/expand/expand_map.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/ir/ir_unit.h"
#include "core/support/memory.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "tests/core/ir_unit_fixture.h"

namespace blockopt {

// Register-table rows.
constexpr int16_t R3 = 1, R4 = 2, R5 = 3, R31 = 35, SP = 85, PAIR_R3 = 9;

struct BlockOptTest : ::testing::Test {
    irtest::UnitScope unit{2};
    uint32_t saved_model = Cur_Model_Mask;
    int32_t saved_first_regular = First_Regular_TN;
    BB bb{};
    TN *sp = nullptr, *r3 = nullptr, *r4 = nullptr, *r5 = nullptr, *r31 = nullptr, *sp2 = nullptr;
    TN *unbound = nullptr, *dum = nullptr;

    TN *fixed(int16_t row) {
        TN *t = Gen_TN(4, 0);
        t->TN_flags |= TN_PARM;
        t->TN_reg = row;
        return t;
    }
    void SetUp() override {
        CGINS_Reset();
        Emit_Counts_Reset();
        Configure_Reset();
        Init_Controls();
        Trace_Reset();
        Block_Opt_Reset();
        Object_Format = OFORM_QXV;
        Cur_Model_Mask = 0x200;
        Tcon_Settings.big_endian = 1;
        sp = fixed(SP);         // TN2
        r3 = fixed(R3);         // TN3
        r4 = fixed(R4);         // TN4
        r5 = fixed(R5);         // TN5
        r31 = fixed(R31);       // TN6
        sp2 = fixed(SP);        // TN7
        unbound = Gen_TN(4, 0); // TN8
        dum = Gen_TN(4, 0);     // TN9
        dum->TN_flags |= TN_DUMMY;
        First_Regular_TN = 10;
        bb.BB_num = bb.BB_id = 1;
        Set_Control_Value(CTRL_sched, 1);
        Set_Control_Value(CTRL_reg, 1);
        Set_Trace(17, 2 | 4);
    }
    void TearDown() override {
        Block_Opt_Reset();
        TN_Class_Free();
        Cur_Model_Mask = saved_model;
        First_Regular_TN = saved_first_regular;
        Zero_TN = Zero_I8_TN = nullptr;
        Configure_Reset();
        Init_Controls();
        Trace_Reset();
        CGINS_Reset();
    }

    // A new unit and an empty block for the next case: TNs are numbered from 10 again.
    void restart() {
        TearDown();
        pu_release();
        irtest::reset_ir_state();
        TN_Unit_Setup(2, 1, nullptr);
        Reset_INS_Table();
        bb = BB{};
        SetUp();
    }

    TN *tn(int32_t size = 4) { return Gen_TN(size, 0); }
    TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }

    // Appends an instruction; a null result is the shared DUMMY one.
    CGINS *op(int32_t opcode, TN *res, std::vector<TN *> opnds, uint32_t flags = 0) {
        TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t i = 0; i < opnds.size() && i < 4; i++) o[i] = opnds[i];
        TN *r = res ? res : dum;
        CGINS *c = Gen_CGINS(opcode, nullptr, r, r->TN_size, 0, int32_t(opnds.size()), o[0], o[1], o[2], o[3]);
        c->CGINS_flags |= flags;
        Insert_CGINS(&bb, c, nullptr, 0);
        return c;
    }
    CGINS *start() { return op(OP_NOOP_START, nullptr, {}, CGF_BOUNDARY); }
    CGINS *stop() { return op(OP_NOOP_STOP, nullptr, {}, CGF_BOUNDARY); }
    // ori t, s, 0 marked as a copy.
    CGINS *copy(TN *t, TN *s, uint32_t flags = 0) { return op(MOP_oril, t, {s, lit(0)}, CGF_COPY | flags); }
    CGINS *call() { return op(MOP_bl, nullptr, {Gen_String_Literal_TN("g", 0)}, CGF_CALL); }
    CGINS *load(TN *t, TN *base, int32_t disp, int32_t opcode = MOP_l) {
        t->TN_flags |= TN_LOAD;
        return op(opcode, t, {base, lit(disp)});
    }
    CGINS *store(TN *v, TN *base, int32_t disp) { return op(MOP_st, nullptr, {v, base, lit(disp)}); }
    void live_in(TN *t, int16_t reg) { Build_GRB(t, reg, &bb, 1, 0); }
    void live_out(TN *t, int16_t reg) { Build_GRB(t, reg, &bb, 0, 1); }

    // Runs the pass on the block; the "<cgr>" and "<cgdd>" lines it traced.
    std::vector<std::string> run() {
        irtest::TraceCapture cap;
        CG_optimize(&bb);
        return tagged(cap.text());
    }
    static std::vector<std::string> tagged(const std::string &text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("<cgr>", 0) == 0 || line.rfind("<cgdd>", 0) == 0 || line.rfind("       Later", 0) == 0)
                out.push_back(line);
        return out;
    }
    // The block's instructions in trace form, without the markers.
    std::vector<std::string> text() {
        std::vector<std::string> out;
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) {
            int32_t opc = c->CGINS_ins->INS_opcode;
            if (opc != OP_NOOP_START && opc != OP_NOOP_STOP) out.push_back(sPrint_CGINS(c, CGT_TRACE));
        }
        return out;
    }
};

using Lines = std::vector<std::string>;

}  // namespace blockopt
