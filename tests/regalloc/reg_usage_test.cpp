// Per-unit register usage: the frame base chosen at the start of a unit, the registers-used set
// and the bytes rewritten at its end, and the save vector handed to the save and restore code:
// volatile registers, a half of a pair, the return address and its live-on-exit exception, a
// closed unit, the large-offset path, and the stop of interprocedural allocation with profiling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/save_restore.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/ir/frame_segments.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/regset.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

constexpr int32_t R3 = 1, R11 = 26, R11_PAIR = 28, R31 = 35, R15 = 51, R14 = 52, R15_PAIR = 60, L8 = 89;

std::vector<int> saved_rows() {
    std::vector<int> v;
    for (int r = 0; r < 90; r++)
        if (Save_Restore_Vector[r]) v.push_back(r);
    return v;
}

struct reg_usage : ::testing::Test {
    irtest::UnitScope unit;
    TN *saved_sp = Sp_TN, *saved_fp = FP_tn, *saved_rp = Rp_TN;
    TN *saved_base = Frame_Segs[1].base_tn;
    uint16_t saved_l8 = CRDT_Rows[L8].CRDT_flags;
    intptr_t saved_prof = Control_Table[CTRL_prof].current;
    TN sp{}, fp{}, rp{};
    BB *first = nullptr;
    void SetUp() override {
        sp.TN_flags = fp.TN_flags = rp.TN_flags = TN_PARM;
        sp.TN_reg = 85;
        fp.TN_reg = R31;
        rp.TN_reg = L8;
        Sp_TN = &sp;
        FP_tn = &fp;
        Rp_TN = nullptr;
        Frame_Segs[1].base_tn = &sp;
        first = New_BB();
        first->BB_flag |= BBF_ENTRY;
        Use_Simple_Binder = 1;
        IRA_On = 0;
        Set_Control_Value(CTRL_prof, 0);
        Init_Reg_Usage();
    }
    void TearDown() override {
        Sp_TN = saved_sp;
        FP_tn = saved_fp;
        Rp_TN = saved_rp;
        Frame_Segs[1].base_tn = saved_base;
        CRDT_Rows[L8].CRDT_flags = saved_l8;
        Set_Control_Value(CTRL_prof, saved_prof);
        Save_Restore_Out_Of_Range = 0;
        GRA_Reset();
    }
    // The return address row as a configuration that saves it marks it: changed by calls, not
    // dedicated.
    void return_address_saveable() { CRDT_Rows[L8].CRDT_flags = uint16_t((saved_l8 | CRF_CLOBBERED) & ~CRF_DEDICATED); }
};

TEST_F(reg_usage, FrameBaseIsTheLocalsBase) {
    EXPECT_EQ(Frame_Base_TN, &sp);
    EXPECT_EQ(Frame_Base_Reg, MD_Dedicated.sp);
    Frame_Segs[1].base_tn = &fp;
    Init_Reg_Usage();
    EXPECT_EQ(Frame_Base_TN, &fp);
    EXPECT_EQ(Frame_Base_Reg, MD_Dedicated.fp);
    // A unit whose locals have no base TN is addressed from the stack pointer.
    Frame_Segs[1].base_tn = nullptr;
    Init_Reg_Usage();
    EXPECT_EQ(Frame_Base_TN, &sp);
    EXPECT_EQ(Frame_Base_Reg, MD_Dedicated.sp);
}

TEST_F(reg_usage, InitClearsTheBytesAndMakesTheWorkSets) {
    Mark_Reg_Used(R14);
    Init_Reg_Usage();
    for (int r = 0; r < REG_USED_COUNT; r++) EXPECT_EQ(Reg_Used[r], 0) << r;
    EXPECT_EQ(Regs_Used_Set.nbits, REGSET_BITS);
}

TEST_F(reg_usage, OnlyVolatileRegistersSaveNothingButTheReturnAddress) {
    for (int r : {R3, R11, find_reg_named("f1"), find_reg_named("c0")}) Mark_Reg_Used(r);
    Finish_Reg_Usage();
    EXPECT_EQ(saved_rows(), std::vector<int>{});
    EXPECT_EQ(Prologue_BB.BB_num, -1);
    EXPECT_EQ(Epilogue_BB.BB_num, -1);
    // With Rp_TN, the built-in row is dedicated and never saved here.
    Rp_TN = &rp;
    Init_Reg_Usage();
    Mark_Reg_Used(R3);
    Finish_Reg_Usage();
    EXPECT_EQ(saved_rows(), std::vector<int>{});
    // A row that asks for saving is saved, used or not.
    return_address_saveable();
    Init_Reg_Usage();
    Mark_Reg_Used(R3);
    Finish_Reg_Usage();
    EXPECT_EQ(saved_rows(), std::vector<int>{L8});
    Init_Reg_Usage();
    Finish_Reg_Usage();
    EXPECT_EQ(saved_rows(), std::vector<int>{L8});
    // Without Rp_TN there is nothing to save.
    Rp_TN = nullptr;
    Init_Reg_Usage();
    Finish_Reg_Usage();
    EXPECT_EQ(saved_rows(), std::vector<int>{});
}

TEST_F(reg_usage, ReturnAddressLiveOnExitOfTheFirstBlockIsNotSaved) {
    return_address_saveable();
    Rp_TN = &rp;
    BB *second = New_BB();
    Build_GRB(&rp, L8, second, 0, 1);
    Finish_Reg_Usage();
    EXPECT_EQ(saved_rows(), std::vector<int>{L8});  // the second block does not count
    Build_GRB(&rp, L8, first, 1, 0);
    Init_Reg_Usage();
    Finish_Reg_Usage();
    EXPECT_EQ(saved_rows(), std::vector<int>{L8});  // live on entry only
    Build_GRB(&rp, L8, first, 0, 1);
    Init_Reg_Usage();
    Finish_Reg_Usage();
    EXPECT_EQ(saved_rows(), std::vector<int>{});
}

TEST_F(reg_usage, HalfOfAPairMarksItsOverlapsButOnlySingleRowsStay) {
    Mark_Reg_Used(R15);
    Finish_Reg_Usage();
    std::vector<int> set, want_set, bytes;
    for (int r = 0; r < REGSET_BITS; r++) {
        if (BV_Bit(&Regs_Used_Set, r)) set.push_back(r);
        if (r != 0 && Regs_Overlap(r, R15)) want_set.push_back(r);
        if (Reg_Used[r]) bytes.push_back(r);
    }
    EXPECT_EQ(set, want_set);
    EXPECT_EQ(want_set, (std::vector<int>{R15, R15_PAIR}));
    EXPECT_EQ(bytes, std::vector<int>{R15});
    EXPECT_EQ(saved_rows(), std::vector<int>{R15});

    // A pair row marks both halves, and both are saved.
    Init_Reg_Usage();
    Mark_Reg_Used(R15_PAIR);
    Finish_Reg_Usage();
    bytes.clear();
    for (int r = 0; r < REGSET_BITS; r++)
        if (Reg_Used[r]) bytes.push_back(r);
    EXPECT_EQ(bytes, (std::vector<int>{CRDT_Rows[R15_PAIR].CRDT_comp[0] < CRDT_Rows[R15_PAIR].CRDT_comp[1]
                                           ? CRDT_Rows[R15_PAIR].CRDT_comp[0]
                                           : CRDT_Rows[R15_PAIR].CRDT_comp[1],
                                       R15}));
    EXPECT_EQ(saved_rows(), bytes);
    // The volatile r11 pair marks r11 and r12 and saves nothing.
    Init_Reg_Usage();
    Mark_Reg_Used(R11_PAIR);
    Finish_Reg_Usage();
    EXPECT_EQ(Reg_Used[R11] + Reg_Used[R11 + 1], 2);
    EXPECT_EQ(saved_rows(), std::vector<int>{});
}

TEST_F(reg_usage, ClosedUnitWithoutARecordSavesEveryUsedCalleeSavedRegister) {
    // No record was made (a file of one unit has none), so no caller learnt what the unit writes:
    // saving only the frame pointer would break callers keeping values in r14-r31.
    ST entry{};
    entry.ST_flags = 1u << 2;
    BB_ENTRY e{&entry, 1, 1};
    first->BB_entry = &e;
    IRA_On = 1;
    for (int r : {R14, R31, R3}) Mark_Reg_Used(r);
    Finish_Reg_Usage();
    EXPECT_EQ(saved_rows(), (std::vector<int>{R31, R14}));
}

TEST_F(reg_usage, InterproceduralAllocationMarksThePicRegister) {
    IRA_On = 1;
    Finish_Reg_Usage();
    EXPECT_EQ(Reg_Used[R11], 1);
    EXPECT_EQ(Reg_Used[R11 + 1], 0);
    EXPECT_EQ(saved_rows(), std::vector<int>{});
}

TEST_F(reg_usage, InterproceduralAllocationWithProfilingStops) {
    IRA_On = 1;
    Set_Control_Value(CTRL_prof, 1);
    mdtest::StopResult stop = mdtest::run_stopping([] { Finish_Reg_Usage(); });
    EXPECT_NE(stop.status, -1);
    EXPECT_NE(stop.err.find("Cannot yet do IRA and profiling for this target"), std::string::npos) << stop.err;
    // Without interprocedural allocation profiling is fine.
    IRA_On = 0;
    stop = mdtest::run_stopping([] { Finish_Reg_Usage(); });
    EXPECT_EQ(stop.status, -1) << stop.err;
}

TEST_F(reg_usage, OutOfRangeSavesGoThroughTheLargeOffsetRewrite) {
    Mark_Reg_Used(R14);
    Save_Restore_Out_Of_Range = 1;
    int calls = Save_Restore_Calls;
    Finish_Reg_Usage();
    EXPECT_EQ(Save_Restore_Calls, calls + 1);
    // The markers that bracket the rewrite are gone again; the save and the restore of r14 stay.
    for (BB *bb : {&Prologue_BB, &Epilogue_BB}) {
        ASSERT_NE(bb->BB_firstCG, nullptr);
        for (CGINS *cg = bb->BB_firstCG; cg; cg = cg->CGINS_next) {
            EXPECT_NE(cg->CGINS_ins->INS_opcode, OP_NOOP_START);
            EXPECT_NE(cg->CGINS_ins->INS_opcode, OP_NOOP_STOP);
        }
    }
}

// The spill remarks of instruction texts follow trace kind 21 bit 2 of each unit, whichever
// binder runs: set by one unit, cleared by the next one that does not ask.
TEST_F(reg_usage, SpillRemarksFollowEachUnitsTraceWord) {
    Spill_Code_Trace = 0;
    Set_Trace(21, 2);
    Init_Reg_Usage();
    EXPECT_EQ(Spill_Code_Trace, 1);
    Clear_Trace(21, 2);
    Init_Reg_Usage();
    EXPECT_EQ(Spill_Code_Trace, 0);
    Set_Trace(21, 4);  // another bit of the kind is not the remark switch
    Init_Reg_Usage();
    EXPECT_EQ(Spill_Code_Trace, 0);
    Clear_Trace(21, 4);
}

}  // namespace
