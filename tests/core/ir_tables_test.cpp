// The fixed tables of the IR (branch conditions, their operators, exit kinds), the building
// traces, refused pool blocks, large instructions and the per-unit restart of auxiliary state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/ir/aux_syms.h"
#include "core/unit/bb.h"
#include "core/md/branch_cond.h"
#include "core/run/controls.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using irtest::TraceCapture;
using irtest::UnitScope;

// Checks the in-memory IR against literal expectations: condition names and operators, trace text,
// failed pool allocation, oversized instructions and the auxiliary reset. Much of this state is
// global, so tests that build IR open a UnitScope first, and control settings, trace bits and the
// allocation hook are put back by hand after use. Trace text is collected by pointing Trace_File
// at a temporary stream.
TEST(BranchConditions, NamesAndOperators) {
    struct Row {
        int32_t cond;
        const char *name;
        int32_t op;         // double-precision table
        int32_t single_op;  // while doubles are single
    };
    const Row rows[] = {
        {0, "XX", 0, 0},
        {1, "==", OP_IEQ, OP_IEQ},
        {6, "<=", OP_ILE, OP_ILE},
        {7, "u>", OP_UGT, OP_UGT},
        {10, "u<=", OP_ULE, OP_ULE},
        {11, "ss==", OP_FEQSS, OP_FEQSS},
        {16, "ss<=", OP_FLESS, OP_FLESS},
        {17, "sd==", OP_FEQSD, OP_FEQSS},
        {20, "sd<", OP_FLTSD, OP_FLTSS},
        {25, "ds>", OP_FGTDS, OP_FGTSS},
        {29, "dd==", OP_FEQDD, OP_FEQSS},
        {34, "dd<=", OP_FLEDD, OP_FLESS},
        {35, "bit0", OP_BIT0, OP_BIT0},
        {36, "bit1", OP_BIT1, OP_BIT1},
        {37, "--bne0", 0, 0},
        {38, "CC==", 0, 0},
        {45, "CCnv", 0, 0},
        {46, "==0", 0, 0},
        {51, "<=0", 0, 0},
        {52, "ovf+", 0, 0},
        {55, "!ovf-", 0, 0},
        {56, "uncond", 0, 0},
        {58, "never", 0, 0},
    };
    // The control table is shared by the whole process, so the setting is restored after the loop.
    intptr_t saved = Control_Table[CTRL_KQ].current;
    for (const Row &r : rows) {
        EXPECT_STREQ(Branch_Cond_Name(r.cond), r.name);
        Control_Table[CTRL_KQ].current = 0;
        EXPECT_EQ(Cond_Opcode(r.cond), r.op) << r.cond;
        // With 1 the double forms give way to single ones: condition 20 goes from OP_FLTSD to
        // OP_FLTSS.
        Control_Table[CTRL_KQ].current = 1;
        EXPECT_EQ(Cond_Opcode(r.cond), r.single_op) << r.cond;
    }
    Control_Table[CTRL_KQ].current = saved;
    EXPECT_STREQ(Branch_Cond_Name(59), "??");
    EXPECT_STREQ(Branch_Cond_Name(-1), "??");
    // Every floating group runs ==, !=, >, <, >=, <=.
    for (int32_t g = 0; g < 4; g++)
        for (int32_t i = 0; i < 6; i++)
            EXPECT_EQ(std::string(Branch_Cond_Names[11 + 6 * g + i]).substr(2), Branch_Cond_Names[1 + i]);
    const char *exits[] = {"XX", "GOTO", "LOGIF", "VARGOTO", "RETURN", "DOHEAD", "DOTAIL"};
    for (int32_t i = 0; i < 7; i++) EXPECT_STREQ(BB_Exit_Names[i], exits[i]);
}

TEST(BuildTraces, BlocksInstructionsZonesAndDumpHeaders) {
    UnitScope unit;
    // Set before the first block is made, since the building calls write their trace as they run.
    Trace_State.kind[6] |= 0x400;
    TraceCapture cap;
    BB *a = New_BB();
    TN *t = Gen_TN(4, 0);
    Current_Zone = 3;
    Append_INS(Make_INS(nullptr, OP_INEGATE, nullptr, 4, 0, 0, 1, t), 0);
    Fall_Into_New_BB();
    End_BB_With_GOTO(a);
    Print_Tr_Dump_Header(7, "compress_BB");
    // Building is over; from here only the explicit print calls add text.
    Trace_State.kind[6] &= ~0x400u;
    Current_Zone = 0;
    Print_INSCH_List(a->BB_firstINSCH);
    Print_INSCH(Trace_File, nullptr);
    EXPECT_EQ(cap.text(),
              " BB1\n"
              " TN3 :- OP_INEGATE(TN2)\n"   // made
              " TN3 :- OP_INEGATE(TN2)"     // appended
              " BB1 --> BB2\n"
              " BB2\n"
              " BB2 --> BB1\n"
              "\n *** tr7 dump, compress_BB *** \n\n"
              " TN3 :- OP_INEGATE(TN2)\n"
              " NULL Instruction Pointer\n");
    // The zone prefix of an instruction line.
    Trace_State.kind[6] |= 0x4000;
    // Nested in the first capture: destructors run in reverse order, so Trace_File returns to the
    // first stream and then to the original.
    TraceCapture zone;
    Print_INSCH(Trace_File, a->BB_firstINSCH);
    Trace_State.kind[6] &= ~0x4000u;
    // Current_Zone is 0 again by now, so the 3 comes from the instruction itself.
    EXPECT_EQ(zone.text(), " [   3] TN3 :- OP_INEGATE(TN2)");
}

// Has the signature of malloc, so it can stand in as the pool's block allocator.
void *refuse(size_t) { return nullptr; }

TEST(IrPools, RefusedBlocksStopTheRun) {
    struct Case {
        void (*make)();
        const char *text;
    };
    const Case cases[] = {
        {[] { Gen_TN(4, 0); }, "Out of memory in mem_mark"},
        {[] { Gen_INS(2); }, "Out of space in Gen_INS"},
        {[] { Insert_INS_In_BB(Alloc_BB(), nullptr, 0); }, "Out of space in gen_insch"},
    };
    for (const Case &c : cases) {
        UnitScope unit;
        // Installed after the unit is set up, so the setup still gets its memory.
        IR_Pool_Block_Alloc = refuse;
        auto r = mdtest::run_stopping(c.make);
        // Put back before the checks and before the unit's destructor runs.
        IR_Pool_Block_Alloc = malloc;
        // An exit status keeps only the low eight bits, so 1048 arrives as 24.
        EXPECT_EQ(r.status & 0xFF, 1048 & 0xFF) << c.text;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    }
}

TEST(IrPools, AnInstructionLargerThanABlockGetsABlockOfItsOwn) {
    UnitScope unit;
    INS *small = Gen_INS(1);
    INS *big = Gen_INS(5000);
    INS *after = Gen_INS(1);
    // Copy_INS is to read the operands, so each slot gets a defined value first.
    for (int32_t i = 0; i < 5000; i++) big->INS_opnd[i] = nullptr;
    // The last slot lies furthest from the start, where a block that is too short would be
    // overrun.
    big->INS_opnd[4999] = Gen_TN(4, 0);
    EXPECT_EQ(big->INS_nopnds, 5000);
    EXPECT_NE(small, after);
    INS *copy = Copy_INS(big);
    // Equal pointers: the copy shares the operand TN and does not clone it.
    EXPECT_EQ(copy->INS_opnd[4999], big->INS_opnd[4999]);
}

TEST(AuxState, ResetRestartsTheCounterAndForgetsMadeTypes) {
    AUX_TYPE_CELL cell = {};
    Aux_Counter = 9;
    // The cell is local, so the reset must drop this pointer before the test returns.
    Aux_Made_Types = &cell;
    Aux_Reset();
    EXPECT_EQ(Aux_Counter, 0);
    EXPECT_EQ(Aux_Made_Types, nullptr);
}

}  // namespace
