// The PowerPC register edges: in the first pass the condition-field rules and the TNs already
// bound to a register; in the second pass the whole graph of hand-bound blocks, by hardware
// register index, with its barriers, memory order, condition setters and the lock redo.
#include <gtest/gtest.h>

#include <string>

#include "codegen/cgins.h"
#include "codegen/sched/sched_dep.h"
#include "core/unit/bb.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "tests/codegen/sched/dep_block.h"

namespace {

using boundtest::C0;
using boundtest::C1;
using boundtest::C4;
using boundtest::num;
using boundtest::PAIR_R3;
using boundtest::R3;
using boundtest::R4;
using boundtest::R5;
using boundtest::R6;
using boundtest::R7;
using boundtest::R8;
using boundtest::reg;
using deptest::bound;
using deptest::Edges;

constexpr int16_t CR_ALL = 83;

struct sched_dep_regs : deptest::DepBlock {};

}  // namespace

// Before binding: a branch on c0 reads the last two setters whose fields agree with c0 in their
// low two bits, a compare into c4 among them; setters of such fields keep their order unless
// numbered switch 59 is on.
TEST_F(sched_dep_regs, ConditionFieldsBeforeBinding) {
    {
        SCOPED_TRACE("two compares into c0 and a branch");
        TN *x = reg(), *y = reg(), *c0 = bound(reg(), C0);
        start();
        put(MOP_cmpi, c0, {x, num(0)});
        put(MOP_cmpi, c0, {y, num(0)});
        put(MOP_bc, nullptr, {c0, num(12), num(2), num(9)});
        stop();
        EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "1->2 REG-OUT", "1->2 MISC", "2->3 LOCK1", "2->3 REG-IN",
                                  "1->3 REG-IN", "0->3 BRANCH", "1->3 BRANCH", "2->3 BRANCH", "0->4 MISC", "3->4 MISC"}));
    }
    {
        SCOPED_TRACE("three compares: the branch's walk reads two");
        bb = BB{};
        bb.BB_num = 3;
        TN *c0 = bound(reg(), C0);
        start();
        for (int i = 0; i < 3; i++) put(MOP_cmpi, c0, {reg(), num(i)});
        put(MOP_bc, nullptr, {c0, num(12), num(2), num(9)});
        stop();
        Edges e = pass1();
        EXPECT_EQ(e.count("1->4 REG-IN"), 0u);
        EXPECT_EQ(e.count("2->4 REG-IN"), 1u);
        EXPECT_EQ(e.count("3->4 REG-IN"), 1u);
    }
    {
        SCOPED_TRACE("a compare into c4 and a branch on c0");
        bb = BB{};
        bb.BB_num = 3;
        TN *x = reg(), *c4 = bound(reg(), C4), *c0 = bound(reg(), C0);
        start();
        CGINS *cmp = put(MOP_cmpi, c4, {x, num(0)});
        put(MOP_bc, nullptr, {c0, num(12), num(2), num(9)});
        stop();
        EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "1->2 REG-IN", "1->2 BRANCH", "0->2 BRANCH", "0->3 MISC",
                                  "2->3 MISC"}));
        // A compare into another field holds no lock of the branch on c0.
        EXPECT_EQ(cmp->CGINS_flags & CGF_COND_HOLDER, 0u);
    }
    for (int32_t sw59 : {0, 1}) {
        SCOPED_TRACE(sw59 ? "setters of c0 and c4, switch 59 on" : "setters of c0 and c4");
        bb = BB{};
        bb.BB_num = 3;
        if (sw59) Set_Trace(TK_SWITCH, 59);
        start();
        put(MOP_cmpi, bound(reg(), C0), {reg(), num(0)});
        put(MOP_cmpi, bound(reg(), C4), {reg(), num(0)});
        stop();
        Edges want{"0->1 REG-IN", "0->2 REG-IN", "0->3 MISC", "1->3 MISC", "2->3 MISC"};
        if (!sw59) want.insert("1->2 MISC");
        EXPECT_EQ(pass1(), want);
    }
}

// Before binding, a TN bound to a register pair is written at both of its indexes, so a read
// through either half follows it.
TEST_F(sched_dep_regs, PairReadThroughEitherHalfBeforeBinding) {
    TN *pr = bound(Gen_TN(8, 0), PAIR_R3), *r4 = bound(reg(), R4), *r3 = bound(reg(), R3);
    start();
    put(MOP_ld, pr, {reg(), num(0)});
    put(MOP_addi, reg(), {r4, num(1)});
    put(MOP_addi, reg(), {r3, num(1)});
    stop();
    EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "0->3 REG-IN", "1->2 REG-IN", "1->3 REG-IN", "0->4 MISC",
                              "1->4 MISC", "2->4 MISC", "3->4 MISC"}));
}

// After binding, on hand-bound blocks: the whole graph of each.
TEST_F(sched_dep_regs, GraphAfterBinding) {
    struct Case {
        const char *what;
        void (*build)(sched_dep_regs *t);
        Edges want;
    };
    const Case cases[] = {
        {"every access after the previous one, two loads through other registers after a store",
         [](sched_dep_regs *t) {
             regs(t->put(MOP_st, nullptr, {reg(), reg(), num(0)}), 0, {R3, R4});
             regs(t->put(MOP_l, reg(), {reg(), num(0)}), R5, {R6});
             regs(t->put(MOP_l, reg(), {reg(), num(4)}), R7, {R8});
         },
         {"0->4 MISC", "0->1 MISC", "1->4 MISC", "0->2 REG-OUT", "1->2 MEM-IN", "0->2 MISC", "2->4 MISC", "0->3 REG-OUT",
          "2->3 MEM-IN", "0->3 MISC", "3->4 MISC"}},
        {"a guarded divide's trap call and label are barriers",
         [](sched_dep_regs *t) {
             regs(t->put(MOP_divs_guarded, reg(), {reg(), reg(), num(0)}), R3, {R4, R5});
             t->put(MOP_gdiv_trap_call, nullptr, {num(0)});
             t->put(MOP_label, nullptr, {num(7)});
             regs(t->put(MOP_addi, reg(), {reg(), num(1)}), R6, {R7});
         },
         {"0->2 BRANCH", "0->1 REG-OUT", "0->1 MISC", "1->2 BRANCH", "0->2 MISC", "2->3 BRANCH", "0->4 REG-OUT",
          "3->4 BRANCH", "4->5 MISC", "3->5 BRANCH"}},
        {"mfcr reads every field of the whole condition register",
         [](sched_dep_regs *t) {
             regs(t->put(MOP_cmpi, reg(), {reg(), num(0)}), C0, {R3});
             regs(t->put(MOP_mfcr, reg(), {reg()}), R4, {CR_ALL});
             regs(t->put(MOP_cmpi, reg(), {reg(), num(0)}), C1, {R5});
         },
         {"0->4 MISC", "0->1 REG-OUT", "0->1 MISC", "1->4 MISC", "1->2 LOCK1", "0->2 REG-OUT", "1->2 REG-IN", "0->2 MISC",
          "2->4 MISC", "2->3 REG-ANT", "0->3 MISC", "3->4 MISC"}},
        {"two compares into c0: the second after the first, which has no reader",
         [](sched_dep_regs *t) {
             regs(t->put(MOP_cmpi, reg(), {reg(), num(0)}), C0, {R3});
             regs(t->put(MOP_cmpi, reg(), {reg(), num(0)}), C0, {R4});
         },
         {"0->3 MISC", "0->1 REG-OUT", "0->1 MISC", "1->3 MISC", "1->2 MISC", "1->2 REG-OUT", "0->2 MISC", "2->3 MISC"}},
        {"two compares into c0 with a reader of the first between them",
         [](sched_dep_regs *t) {
             regs(t->put(MOP_cmpi, reg(), {reg(), num(0)}), C0, {R3});
             regs(t->put(MOP_mfcr, reg(), {reg()}), R5, {CR_ALL});
             regs(t->put(MOP_cmpi, reg(), {reg(), num(0)}), C0, {R4});
         },
         {"0->4 MISC", "0->1 REG-OUT", "0->1 MISC", "1->4 MISC", "1->2 LOCK1", "0->2 REG-OUT", "1->2 REG-IN", "0->2 MISC",
          "2->4 MISC", "2->3 REG-ANT", "0->3 MISC", "3->4 MISC"}},
        {"a pair written, then read through either half",
         [](sched_dep_regs *t) {
             regs(t->put(MOP_ld, Gen_TN(8, 0), {reg(), num(0)}), PAIR_R3, {R6});
             regs(t->put(MOP_addi, reg(), {reg(), num(1)}), R5, {R4});
             regs(t->put(MOP_addi, reg(), {reg(), num(1)}), R7, {R3});
         },
         {"0->4 MISC", "0->1 REG-OUT", "0->1 MISC", "1->4 MISC", "0->2 REG-OUT", "1->2 REG-IN", "0->2 MISC", "2->4 MISC",
          "0->3 REG-OUT", "1->3 REG-IN", "0->3 MISC", "3->4 MISC"}},
        {"an update-form load writes its base before the OP_ADDR_UPDATE does",
         [](sched_dep_regs *t) {
             TN *base = reg();
             regs(t->put(MOP_addi, reg(), {base, num(0)}), R5, {R4});
             regs(t->put(MOP_lu, reg(), {base, num(4)}), R6, {R4});
             regs(t->put(OP_ADDR_UPDATE, base, {base}), R4, {R4});
             regs(t->put(MOP_addi, reg(), {base, num(0)}), R7, {R4});
         },
         {"0->5 MISC", "0->1 REG-OUT", "0->1 MISC", "1->5 MISC", "0->2 REG-OUT", "1->2 REG-ANT", "0->2 MISC", "2->5 MISC",
          "2->3 REG-OUT", "2->3 REG-IN", "0->3 MISC", "3->5 MISC", "0->4 REG-OUT", "3->4 REG-IN", "0->4 MISC",
          "4->5 MISC"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        bb = BB{};
        bb.BB_num = 3;
        start();
        k.build(this);
        stop();
        EXPECT_EQ(pass2(), k.want);
    }
}

// The second pass starts from no edges: the first pass's graph of the same block is dropped.
TEST_F(sched_dep_regs, SecondPassRebuildsTheGraph) {
    start();
    regs(put(MOP_st, nullptr, {reg(), reg(), num(0)}), 0, {R3, R4});
    regs(put(MOP_l, reg(), {reg(), num(0)}), R5, {R6});
    stop();
    EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "1->2 MEM-IN", "0->3 MISC", "2->3 MISC"}));
    EXPECT_EQ(pass2(), (Edges{"0->3 MISC", "0->1 MISC", "1->3 MISC", "0->2 REG-OUT", "1->2 MEM-IN", "0->2 MISC",
                              "2->3 MISC"}));
}

// The locks of the new order are made again after binding: for a block with a condition holder,
// and for one whose carry pair carries no holder mark (its first pass built no graph).
TEST_F(sched_dep_regs, LocksAreRedoneAfterBinding) {
    {
        SCOPED_TRACE("a holder whose branch also depends on an earlier setter");
        start();
        regs(put(MOP_cmpi, reg(), {reg(), num(0)}), C0, {R3});
        regs(put(MOP_mfcr, reg(), {reg()}), R5, {CR_ALL});
        CGINS *h = regs(put(MOP_cmpi, reg(), {reg(), num(0)}), C0, {R4});
        h->CGINS_flags |= CGF_COND_HOLDER;
        regs(put(MOP_bc, nullptr, {reg(), num(12), num(2), num(9)}), 0, {C0});
        stop();
        EXPECT_EQ(pass2(), (Edges{"0->4 BRANCH", "0->1 REG-OUT", "0->1 MISC", "1->4 BRANCH", "1->2 LOCK1", "0->2 REG-OUT",
                                  "1->2 REG-IN", "0->2 MISC", "2->4 BRANCH", "2->3 REG-ANT", "0->3 MISC", "3->4 BRANCH",
                                  "3->4 LOCK1", "3->4 REG-IN", "0->4 MISC", "4->5 BRANCH", "1->3 MISC"}));
    }
    {
        SCOPED_TRACE("a carry pair without a holder mark");
        bb = BB{};
        bb.BB_num = 3;
        start();
        CGINS *addc = regs(put(MOP_a, reg(), {reg(), reg()}), R3, {R4, R5});
        regs(put(MOP_adde, reg(), {reg(), reg()}), R6, {R7, R8});
        stop();
        EXPECT_EQ(pass2(), (Edges{"0->3 MISC", "0->1 REG-OUT", "0->1 MISC", "1->3 MISC", "0->2 REG-OUT", "0->2 MISC",
                                  "2->3 MISC", "1->2 LOCK2"}));
        EXPECT_NE(addc->CGINS_flags & CGF_COND_HOLDER, 0u);
    }
}

// A guarded divide ends the condition-register region: the branch after it reads its compare's
// field as a value, but holds no lock of it.
TEST_F(sched_dep_regs, GuardedDivideEndsTheConditionRegion) {
    TN *x = reg(), *c0 = bound(reg(), C0);
    start();
    CGINS *cmp = put(MOP_cmpi, c0, {x, num(0)});
    put(MOP_divs_guarded, reg(), {reg(), reg(), num(0)});
    put(MOP_bc, nullptr, {c0, num(12), num(2), num(9)});
    stop();
    Edges e = pass1();
    EXPECT_EQ(e.count("1->3 REG-IN"), 1u);
    EXPECT_EQ(e.count("1->3 LOCK1"), 0u);
    EXPECT_EQ(cmp->CGINS_flags & CGF_COND_HOLDER, 0u);
}

// Before binding, a TN bound to a register is written only after every read of a register that
// overlaps it since that register was last written: the pair r3:r4 overlaps r4, r3 does not.
TEST_F(sched_dep_regs, BoundResultAfterReadsOfOverlappingRegisters) {
    TN *pr = bound(Gen_TN(8, 0), PAIR_R3), *r3 = bound(reg(), R3), *r4 = bound(reg(), R4), *w = bound(reg(), R4);
    start();
    CGINS *a = put(MOP_addi, reg(), {pr, num(1)});
    CGINS *b = put(MOP_addi, reg(), {r3, num(1)});
    put(MOP_addi, reg(), {r4, num(2)});
    put(MOP_addi, w, {reg(), num(0)});
    stop();
    EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "0->3 REG-IN", "0->4 REG-IN", "3->4 REG-ANT", "1->4 REG-ANT",
                              "0->5 MISC", "1->5 MISC", "2->5 MISC", "3->5 MISC", "4->5 MISC"}));
    EXPECT_EQ(Reads_Overlapping_Reg(a, R4), 1);
    EXPECT_EQ(Reads_Overlapping_Reg(a, R5), 0);
    EXPECT_EQ(Reads_Overlapping_Reg(b, R3), 1);
    EXPECT_EQ(Reads_Overlapping_Reg(b, PAIR_R3), 1);
    EXPECT_EQ(Reads_Overlapping_Reg(b, R4), 0);
}

// The smallest blocks in both passes: the two markers alone, and a branch between them.
TEST_F(sched_dep_regs, SmallestBlocks) {
    start();
    stop();
    EXPECT_EQ(pass1(), (Edges{"0->1 MISC"}));
    EXPECT_EQ(pass2(), (Edges{"0->1 MISC"}));
    bb = BB{};
    bb.BB_num = 3;
    start();
    regs(put(MOP_bc, nullptr, {reg(), num(12), num(2), num(9)}), 0, {C0});
    stop();
    EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->1 BRANCH", "0->2 MISC", "1->2 MISC"}));
    EXPECT_EQ(pass2(), (Edges{"0->1 BRANCH", "0->1 MISC", "1->2 BRANCH"}));
}
