// The local allocator's live-range records and the lookups over them.
#include <gtest/gtest.h>

#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::LraBlock;

TEST_F(LraBlock, BlockIsNumberedInListOrder) {
    TN *a = tn(), *b = tn();
    std::vector<CGINS *> cg = block({{MOP_addi, a, {lit(1)}}, {MOP_addi, b, {a, lit(2)}}, {MOP_st, nullptr, {b, Sp_TN}}});
    for (size_t i = 0; i < cg.size(); i++) EXPECT_EQ(cg[i]->CGINS_seq, i);
    EXPECT_EQ(LRA_Block.exit_cycle, 3u);
    live_in(a, "r3");
    EXPECT_EQ(GRB_Reg_On_Entry(a, bb), lratest::Row("r3"));
}

}  // namespace
