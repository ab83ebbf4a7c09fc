// The dump of a bound block: the banner lines around "BB:n title", then every instruction in
// the cycle form with its TN numbers and registers, with source trees only under trace kind 20
// bit 0x100.
#include <gtest/gtest.h>

#include <string>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/unit/const_nodes.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/lra_dump.h"
#include "tests/core/ir_unit_fixture.h"

namespace {

// Compares what Print_LRA_BB writes to the trace stream with expected text. Each test builds a
// block by hand around one add instruction and reads the output through a TraceCapture. The
// fixture sets the global model mask for the run and afterwards restores it and clears the trace
// bit, so no setting reaches the next test.
const std::string Banner(67, '=');

struct lra_dump : ::testing::Test {
    irtest::UnitScope unit{10};
    uint32_t saved_model = Cur_Model_Mask;
    void SetUp() override {
        CGINS_Reset();
        Cur_Model_Mask = 0x200;
    }
    void TearDown() override {
        Cur_Model_Mask = saved_model;
        Clear_Trace(20, 0x100);
        CGINS_Reset();
    }
};

TEST_F(lra_dump, BannersTitleAndCycleForm) {
    BB bb{};
    bb.BB_num = 7;
    TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0);
    CGINS *add = Gen_CGINS(MOP_a, nullptr, nullptr, 4, 0, 2, a, b);
    add->CGINS_res_reg = 1;  // r3
    add->CGINS_opnd_reg[0] = 1;
    add->CGINS_opnd_reg[1] = 2;  // r4
    add->CGINS_seq = 0;
    Insert_CGINS(&bb, add, nullptr, 0);
    std::string body;
    {
        // The inner scope ends this capture before the next one starts, so each holds only its own
        // output.
        irtest::TraceCapture t;
        Print_BB_CGINS(&bb, 1, 3, 0);
        body = t.text();
    }
    irtest::TraceCapture t;
    Print_LRA_BB(&bb, "after binding registers");
    EXPECT_EQ(t.text(), "\n" + Banner + "\nBB:7 after binding registers\n" + Banner + "\n\n" + body);
    // The expected text above contains body itself, so an empty body would still match; these two
    // checks rule that out.
    EXPECT_NE(body.find("TN" + std::to_string(a->TN_number)), std::string::npos) << body;
    EXPECT_NE(body.find("r4"), std::string::npos) << body;
}

TEST_F(lra_dump, SourceTreesUnderTheirTraceBit) {
    BB bb{};
    bb.BB_num = 2;
    CGINS *add = Gen_CGINS(MOP_a, Make_Int_Const_Node(12345, 3), nullptr, 4, 0, 2, Gen_TN(4, 0), Gen_TN(4, 0));
    Insert_CGINS(&bb, add, nullptr, 0);
    std::string dumps[2];
    // The order matters: the bit stays set once turned on, so the pass without it must run first.
    for (int with : {0, 1}) {
        if (with) Set_Trace(20, 0x100);
        irtest::TraceCapture t;
        Print_LRA_BB(&bb, "t");
        dumps[with] = t.text();
    }
    EXPECT_EQ(dumps[0].find("12345"), std::string::npos) << dumps[0];
    EXPECT_NE(dumps[1].find("12345"), std::string::npos) << dumps[1];
    // rfind from position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(dumps[1].rfind("\n" + Banner + "\nBB:2 t\n" + Banner + "\n\n", 0), 0u) << dumps[1];
}

}  // namespace
