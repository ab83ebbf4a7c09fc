// One hand-bound block for the tests of the passes that run after register binding: a unit with
// the 603 model, the default dialect and a big-endian target, the zero literal and r0's
// temporary, and a builder that appends instructions with their registers given by row.
// Everything the tests may change is put back when the fixture ends.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/sched/sched.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/md/opcodes.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/gra.h"
#include "tests/core/ir_unit_fixture.h"

namespace boundtest {

// Register-table rows.
constexpr int16_t R0 = 84, R3 = 1, R4 = 2, R5 = 3, R6 = 4, R7 = 5, R8 = 6, SP = 85, F1 = 13, C0 = 30, C1 = 31,
                  C4 = 81;
constexpr int16_t PAIR_R3 = 9, PAIR_R5 = 10;

inline TN *reg() { return Gen_TN(4, 0); }
inline TN *num(int32_t v) { return Gen_Literal_TN(v, 4, 0); }

struct BoundBlock : ::testing::Test {
    irtest::UnitScope unit{10};
    uint32_t saved_model = Cur_Model_Mask;
    BB bb{};
    void SetUp() override {
        CGINS_Reset();
        Emit_Counts_Reset();
        Configure_Reset();
        Init_Controls();
        Object_Format = OFORM_QXV;
        Cur_Model_Mask = 0x200;
        Tcon_Settings.big_endian = 1;
        Symbolic_Debug_Mode = 0;
        Large_Offsets_Pending = 0;
        Zero_Literal_TN = Gen_Literal_TN(0, 4, 0);
        R0_TN = Gen_TN(4, 0);
        R0_TN->TN_flags |= TN_PARM;
        R0_TN->TN_reg = R0;
    }
    void TearDown() override {
        Cur_Model_Mask = saved_model;
        Configure_Reset();
        Init_Controls();
        Tcon_Settings.big_endian = 1;
        Symbolic_Debug_Mode = 0;
        Large_Offsets_Pending = 0;
        Zero_Literal_TN = nullptr;
        R0_TN = nullptr;
        CG_Schedule_Test_Hook = nullptr;
        Use_Simple_Binder = 0;
        Trace_Reset();
        CGINS_Reset();
    }

    // Appends an instruction with registers by row: the result (0: none, a DUMMY result), then
    // operands 0..3.
    CGINS *add(int32_t opcode, std::vector<TN *> opnds, std::vector<int16_t> regs, int32_t size = 4) {
        TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t i = 0; i < opnds.size() && i < 4; i++) o[i] = opnds[i];
        int32_t dummy = regs.empty() || regs[0] == 0;
        CGINS *c = Gen_CGINS(opcode, nullptr, nullptr, size, dummy, int32_t(opnds.size()), o[0], o[1], o[2], o[3]);
        c->CGINS_res_reg = regs.empty() ? 0 : regs[0];
        for (size_t i = 1; i < regs.size() && i <= 4; i++) c->CGINS_opnd_reg[i - 1] = regs[i];
        Insert_CGINS(&bb, c, nullptr, 0);
        return c;
    }
    // The block as assembly lines.
    std::vector<std::string> text() {
        std::vector<std::string> out;
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) out.push_back(sPrint_CGINS(c, CGT_OUTPUT0));
        return out;
    }
    std::vector<uint32_t> flags() {
        std::vector<uint32_t> out;
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) out.push_back(c->CGINS_flags);
        return out;
    }
};

}  // namespace boundtest
