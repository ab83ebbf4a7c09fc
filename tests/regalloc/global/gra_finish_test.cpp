// The end of a unit: a diamond arm that only moves values into the registers they already hold
// is placed after the other arm, which then falls through from the branch; any other arm stays.
#include <gtest/gtest.h>

#include <string>

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/shared/grb.h"
#include "tests/core/ir_unit_fixture.h"

namespace gra_finish_test {

// b ends in a branch to f (true) or s (false); f and s both go to j, which follows s.
struct Diamond {
    irtest::UnitScope unit;
    BB *b, *f, *s, *j;
    TN *x = Gen_TN(4, 0), *y = Gen_TN(4, 0);
    Diamond() {
        b = New_BB();
        b->BB_flag |= BBF_ENTRY;
        f = New_BB();
        s = New_BB();
        j = New_BB();
        First_BB = b;
        b->BB_next = f;
        f->BB_next = s;
        s->BB_next = j;
        j->BB_next = nullptr;
        b->BB_ending_type = BB_LOGIF;
        BB_branch(b, 0) = f;
        BB_branch(b, 1) = s;
        for (BB *arm : {f, s}) {
            arm->BB_ending_type = BB_GOTO;
            BB_goto(arm) = j;
        }
        j->BB_ending_type = BB_RETURN;
    }
    // f copies y into x; y arrives in from, x leaves in to.
    void copy_in_f(int32_t from, int32_t to) {
        Insert_INS_In_BB(f, Make_INS(nullptr, OP_COPY, x, 4, 1, 0, 1, y), 0);
        Build_GRB(y, from, f, 1, 0);
        Build_GRB(x, to, f, 0, 1);
    }
    std::string order() {
        std::string out;
        for (BB *bb = First_BB; bb; bb = bb->BB_next)
            out += bb == b ? "b" : bb == f ? "f" : bb == s ? "s" : bb == j ? "j" : "?";
        return out;
    }
};

TEST(SwapNeutralCopyBlocks, SelfCopyArmGoesSecondAndTheNumbersFollowTheOrder) {
    Diamond d;
    d.copy_in_f(5, 5);
    int32_t f_id = d.f->BB_id, s_id = d.s->BB_id, f_num = d.f->BB_num, s_num = d.s->BB_num;
    swap_neutral_copy_blocks();
    EXPECT_EQ(d.order(), "bsfj");
    EXPECT_EQ(d.s->BB_id, f_id);
    EXPECT_EQ(d.f->BB_id, s_id);
    EXPECT_EQ(d.s->BB_num, f_num);
    EXPECT_EQ(d.f->BB_num, s_num);
    // The branch still names its targets by block.
    EXPECT_EQ(BB_branch(d.b, 0), d.f);
    EXPECT_EQ(BB_branch(d.b, 1), d.s);
}

TEST(SwapNeutralCopyBlocks, ArmsThatDoWorkStay) {
    struct Case {
        const char *what;
        int32_t from, to;
        bool other_code;
        bool s_elsewhere;
    };
    const Case cases[] = {
        {"a copy between two registers", 5, 6, false, false},
        {"a copy of values without registers", 0, 0, false, false},
        {"an arm with an add", 5, 5, true, false},
        {"a join that is not the next block", 5, 5, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Diamond d;
        d.copy_in_f(c.from, c.to);
        if (c.other_code) Insert_INS_In_BB(d.f, Make_INS(nullptr, OP_IADD, d.y, 4, 1, 0, 2, d.x, d.x), 0);
        if (c.s_elsewhere) BB_goto(d.s) = BB_goto(d.f) = d.b;
        swap_neutral_copy_blocks();
        EXPECT_EQ(d.order(), "bfsj");
    }
}

TEST(EmptyUnreachableBlocks, OnlyABlockNoEndingReachesLosesItsCode) {
    Diamond d;
    d.copy_in_f(5, 5);
    Insert_INS_In_BB(d.s, Make_INS(nullptr, OP_IADD, d.y, 4, 1, 0, 2, d.x, d.x), 0);
    // The branch was decided: b goes to f only, and nothing reaches s.
    d.b->BB_ending_type = BB_GOTO;
    BB_goto(d.b) = d.f;
    d.s->BB_ending_type = BB_RETURN;
    empty_unreachable_blocks();
    EXPECT_EQ(d.s->BB_firstINSCH, nullptr);
    EXPECT_EQ(d.s->BB_ending_type, BB_GOTO);
    EXPECT_EQ(BB_goto(d.s), d.j);
    EXPECT_NE(d.f->BB_firstINSCH, nullptr);
    EXPECT_EQ(d.order(), "bfsj");
    // The entry keeps its code even though nothing branches to it.
    EXPECT_EQ(d.b->BB_ending_type, BB_GOTO);
    EXPECT_EQ(BB_goto(d.b), d.f);
}

}  // namespace gra_finish_test
