// Profiling calls: per entry block the counter address, its offset in ".prof.ctrs" and the call
// of ".mcount" with it in the first parameter register; placed at the block's start, or behind
// the leading parameter stores when register allocation asks for that.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/output/file_begin_end.h"
#include "codegen/emit/profile_calls.h"
#include "core/run/configure.h"
#include "core/md/parm_regs.h"
#include "regalloc/shared/gra.h"
#include "tests/regalloc/util_fixture.h"

namespace {

using utiltest::describe_cells;
using Cells = std::vector<std::string>;

struct profile_calls : ::testing::Test {
    utiltest::UtilUnit u;
    TN *parm = nullptr;
    ST formal{};
    char formal_name[2] = "a";
    void SetUp() override {
        Parm_Reg_Rows_Reset();
        parm = Gen_TN(4, 0);
        parm->TN_flags |= TN_PARM;
        Parm_Reg_Rows[1].count = 1;
        Parm_Reg_Rows[1].entries[0].tn1 = parm;
        Profile_Counter_Size = 0;
        Profile_After_Parm_Stores = 0;
        formal.ST_name = formal_name;
        formal.ST_moreflags = CLASS_VAR;
        formal.ST_flags = uint32_t(SC_FORMAL) << 4;
    }
    void TearDown() override {
        Parm_Reg_Rows_Reset();
        Profile_Counter_Size = 0;
        Profile_After_Parm_Stores = 0;
    }
    BB *entry_block() {
        BB *bb = New_BB();
        bb->BB_flag |= BBF_ENTRY;
        return bb;
    }
    // The store of the parameter register into the formal's home, as the front end writes it.
    void parameter_store(BB *bb, TN *value) {
        ND *let = Make_Node2(TO_LET, Make_Id_Node(&formal), Make_TN_Node(value));
        TN *m = Gen_TN(4, 0);
        Insert_INS(bb, Make_INS(let, OP_STORE, m, 4, 1, 0, 3, value, Sp_TN, Gen_Literal_TN(8, 4, 0)), nullptr, 0);
    }
    static std::string opcodes(const BB *bb) {
        std::string s;
        for (const INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) s += std::string(Op_Name(c->INSCH_ins->INS_opcode)) + " ";
        return s;
    }
};

TEST_F(profile_calls, EveryEntryCallsMcountWithItsOwnCounter) {
    BB *first = entry_block();
    BB *body = New_BB();
    BB *second = entry_block();
    parameter_store(first, parm);
    Insert_Profile_Calls();
    EXPECT_EQ(opcodes(first), "OP_COPY OP_INITCALL OP_PUSHARG OP_VCALL OP_STORE ");
    EXPECT_EQ(opcodes(second), "OP_COPY OP_IADD OP_INITCALL OP_PUSHARG OP_VCALL ");
    EXPECT_EQ(body->BB_firstINSCH, nullptr);
    EXPECT_TRUE(first->BB_flag & (1u << 5));
    EXPECT_FALSE(body->BB_flag & (1u << 5));
    EXPECT_EQ(Profile_Counter_Size, 8);

    // The counters are addressed by their name, as any static variable; the second counter is
    // 4 bytes in; the argument goes to the first parameter register.
    const INS *load = second->BB_firstINSCH->INSCH_ins;
    EXPECT_STREQ(load->INS_opnd[0]->TN_litstring, ".prof.ctrs");
    EXPECT_FALSE(load->INS_TN->TN_flags & TN_LOAD);
    const INS *add = second->BB_firstINSCH->INSCH_next->INSCH_ins;
    EXPECT_EQ(add->INS_opnd[0], load->INS_TN);
    EXPECT_EQ(add->INS_opnd[1]->TN_litvalue, 4);
    const INS *push = second->BB_lastINSCH->INSCH_prev->INSCH_ins;
    EXPECT_EQ(push->INS_opnd[0], add->INS_TN);
    EXPECT_EQ(push->INS_opnd[2]->TN_litvalue, -parm->TN_number);
    const INS *call = second->BB_lastINSCH->INSCH_ins;
    EXPECT_STREQ(call->INS_opnd[0]->TN_litstring, ".mcount");
    ASSERT_NE(call->INS_AST, nullptr);
    EXPECT_EQ(call->INS_AST->ND_op, TO_CALL);
}

// With TOC addressing the address is loaded from the TOC, through the register's TN.
TEST_F(profile_calls, WithTocAddressingTheCountersComeFromTheToc) {
    BB *first = entry_block();
    BB *second = entry_block();
    TOC_Flag = 1;
    Insert_Profile_Calls();
    TOC_Flag = 0;
    EXPECT_EQ(opcodes(first), "OP_LOAD OP_INITCALL OP_PUSHARG OP_VCALL ");
    const INS *load = first->BB_firstINSCH->INSCH_ins;
    EXPECT_STREQ(load->INS_opnd[1]->TN_litstring, ".prof.ctrs");
    EXPECT_TRUE(load->INS_TN->TN_flags & TN_LOAD);
    EXPECT_EQ(load->INS_TN->TN_xtn, second->BB_firstINSCH->INSCH_ins->INS_TN->TN_xtn);
}

TEST_F(profile_calls, CounterOffsetsBeyond16BitsAreLoadedFirst) {
    BB *bb = entry_block();
    Profile_Counter_Size = 40000;
    Insert_Profile_Calls();
    EXPECT_EQ(opcodes(bb), "OP_COPY OP_ILDLIT OP_IADD OP_INITCALL OP_PUSHARG OP_VCALL ");
    EXPECT_EQ(Profile_Counter_Size, 40004);
}

TEST_F(profile_calls, AfterTheParameterStoresWhenAllocationAsks) {
    BB *bb = entry_block();
    TN *other = Gen_TN(4, 0);
    parameter_store(bb, parm);
    parameter_store(bb, parm);
    parameter_store(bb, other);  // not a register parameter: the stores end here
    EXPECT_EQ(Profile_Insert_Point(bb), nullptr);
    Profile_After_Parm_Stores = 1;
    EXPECT_EQ(Profile_Insert_Point(bb), bb->BB_firstINSCH->INSCH_next);
    Insert_Profile_Calls();
    EXPECT_EQ(opcodes(bb), "OP_STORE OP_STORE OP_COPY OP_INITCALL OP_PUSHARG OP_VCALL OP_STORE ");
    // A block that starts with anything else gets the call at its start.
    BB *plain = entry_block();
    Insert_INS(plain, Make_INS(nullptr, OP_IADD, other, 4, 1, 0, 2, other, other), nullptr, 0);
    EXPECT_EQ(Profile_Insert_Point(plain), nullptr);
}

}  // namespace
