// Merging two consecutive if-else shapes on one test, one merge at a time: each accepted shape
// and each refusal, shown by where the arms' and B's instructions end up.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "core/md/opcode_codes.h"
#include "tests/codegen/peephole/branch_merge_fixture.h"

namespace bm_diamonds_test {

using bmtest::BranchMergeTest;

// The shape: A tests x against y with arms a (true) and b (false) that jump to B; B repeats the
// test with arms c and d that jump to J; J jumps on to R, which returns. Each block but R holds
// a literal load of its own value: a 10, b 11, B 20, c 30, d 31, J 40.
struct Shape {
    fg::Graph g{8};
    BB *A = g[1], *a = g[2], *b = g[3], *B = g[4], *c = g[5], *d = g[6], *J = g[7], *R = g[8];
    TN *x = fg::Tn(), *y = fg::Tn();
    std::map<const BB *, std::string> names = {{A, "A"}, {a, "a"}, {b, "b"}, {B, "B"}, {c, "c"},
                                               {d, "d"}, {J, "J"}, {R, "R"}};

    explicit Shape(int32_t cond_a = 4, int32_t cond_b = 4) {
        fg::Logif(A, cond_a, x, y, a, b);
        fg::Goto(a, B);
        fg::Goto(b, B);
        fg::Logif(B, cond_b, x, y, c, d);
        fg::Goto(c, J);
        fg::Goto(d, J);
        const std::pair<BB *, int32_t> loads[] = {{a, 10}, {b, 11}, {B, 20}, {c, 30}, {d, 31}, {J, 40}};
        for (const auto &l : loads) fg::Ildlit(l.first, fg::Tn(), l.second);
    }

    std::string name(const BB *t) const {
        auto it = names.find(t);
        return t ? (it == names.end() ? "?" : it->second) : "-";
    }
    // One line per block A .. J: ending, targets, and its instructions (a literal load as its
    // value, anything else by a short name); "gone" for a block that the list builder took out
    // of the chain because nothing reached it any more.
    std::string describe() const {
        std::string out;
        for (BB *blk : {A, a, b, B, c, d, J}) {
            out += name(blk);
            bool in_chain = false;
            for (BB *t = First_BB; t; t = t->BB_next) in_chain |= t == blk;
            if (!in_chain) {
                out += " gone\n";
                continue;
            }
            if (blk->BB_ending_type == BB_LOGIF)
                out += " if " + name(BB_branch(blk, 0)) + "," + name(BB_branch(blk, 1));
            else if (blk->BB_ending_type == BB_GOTO)
                out += " go " + name(BB_goto(blk));
            out += ":";
            for (INSCH *cell = blk->BB_firstINSCH; cell; cell = cell->INSCH_next) {
                const INS *ins = cell->INSCH_ins;
                switch (ins->INS_opcode) {
                case OP_ILDLIT: out += " " + std::to_string(ins->INS_opnd[0]->TN_litvalue); break;
                case OP_LOAD: out += " ld"; break;
                case OP_STORE: out += " st"; break;
                case OP_INITCALL: out += " init"; break;
                case OP_CALL: out += " call"; break;
                case OP_SCOPE: out += " scope"; break;
                default: out += " op"; break;
                }
            }
            out += "\n";
        }
        return out;
    }
};

int32_t merge(Shape &s) {
    BM_Build_Lists();
    int32_t merged = Merge_Diamonds(s.A, s.B);
    BM_Free_Lists();
    return merged;
}

const char *const Unmerged = "A if a,b:\na go B: 10\nb go B: 11\nB if c,d: 20\nc go J: 30\nd go J: 31\nJ go R: 40\n";
const char *const Merged =
    "A if a,b:\na go J: 10 30\nb go J: 11 31\nB if c,d: 20\nc go J: 30\nd go J: 31\nJ go R: 20 40\n";

TEST_F(BranchMergeTest, TwoShapesOnTheSameTestBecomeOne) {
    Shape s;
    EXPECT_EQ(s.describe(), Unmerged);
    BM_Build_Lists();
    ASSERT_EQ(Merge_Diamonds(s.A, s.B), 1);
    EXPECT_EQ(s.describe(), Merged);
    // The lists follow: J is entered from A's arms now, B from nowhere.
    EXPECT_EQ(Preds_Are(s.J, s.a, s.b), 1);
    EXPECT_EQ(BB_Pred_Lists.lists[s.B->BB_id].count, 0u);
    EXPECT_EQ(BB_Pred_Lists.lists[s.c->BB_id].count, 0u);
    BM_Free_Lists();
}

// B's scope markers go with its code; they must not stay behind in B as well.
TEST_F(BranchMergeTest, ScopeMarkersOfMergedBlocksMove) {
    Shape s;
    fg::Scope(s.B);
    fg::Scope(s.c);
    ASSERT_EQ(merge(s), 1);
    EXPECT_EQ(s.describe(),
              "A if a,b:\na go J: 10 30 scope\nb go J: 11 31\nB if c,d: 20\nc go J: 30\nd go J: 31\n"
              "J go R: 20 scope 40\n");
}

struct DiamondCase {
    const char *what;
    std::function<void(Shape &)> change;
    const char *expect;  // null: refused, the shape unchanged
};

const DiamondCase diamond_cases[] = {
    {"the inverse test: B's arms change sides",
     [](Shape &s) { BB_condition(s.B) = 5; },
     "A if a,b:\na go J: 10 31\nb go J: 11 30\nB if c,d: 20\nc go J: 30\nd go J: 31\nJ go R: 20 40\n"},
    {"one A-arm, B without a false arm",
     [](Shape &s) {
         BB_branch(s.A, 1) = s.B;
         BB_branch(s.B, 1) = s.J;
     },
     "A if a,J:\na go J: 10 30\nb gone\nB if c,J: 20\nc go J: 30\nd gone\nJ go R: 20 40\n"},
    {"no false B-arm",
     [](Shape &s) { BB_branch(s.B, 1) = s.J; },
     "A if a,b:\na go J: 10 30\nb go J: 11\nB if c,J: 20\nc go J: 30\nd gone\nJ go R: 20 40\n"},
    {"no true B-arm: the false arm jumps to the true target",
     [](Shape &s) { BB_branch(s.B, 0) = s.J; },
     "A if a,b:\na go J: 10\nb go J: 11 31\nB if J,d: 20\nc gone\nd go J: 31\nJ go R: 20 40\n"},
    {"the true B-arm jumps to the false target, which joins them",
     [](Shape &s) { fg::Goto(s.c, s.d); },
     "A if a,b:\na go d: 10 30\nb go d: 11\nB if c,d: 20\nc go d: 30\nd go J: 20 31\nJ go R: 40\n"},
    {"B tests another value", [](Shape &s) { BB_condval1(s.B) = fg::Tn(); }, nullptr},
    {"B tests another relation", [](Shape &s) { BB_condition(s.B) = 3; }, nullptr},
    // The count-register test counts down as it tests, and 52 on have no inverse or repeat.
    {"both on the loop-count test", [](Shape &s) { BB_condition(s.A) = BB_condition(s.B) = 37; }, nullptr},
    {"both on an overflow test", [](Shape &s) { BB_condition(s.A) = BB_condition(s.B) = 52; }, nullptr},
    {"both on the last test against zero", [](Shape &s) { BB_condition(s.A) = BB_condition(s.B) = 51; }, Merged},
    {"A's arm in another try block than B's arm", [](Shape &s) { s.a->BB_tb = 1; }, nullptr},
    {"J in a guarded region, B not", [](Shape &s) { s.J->BB_moreflag |= 0x200; }, nullptr},
    {"all of them in one try block", [](Shape &s) {
         for (BB *blk : {s.A, s.a, s.b, s.B, s.c, s.d, s.J}) blk->BB_tb = 3;
     },
     Merged},
    {"A's arms both the same block", [](Shape &s) { BB_branch(s.A, 1) = s.a; }, nullptr},
    {"B's arms both the same block", [](Shape &s) { BB_branch(s.B, 1) = s.c; }, nullptr},
    {"a B-arm where A has none", [](Shape &s) { BB_branch(s.A, 1) = s.B; }, nullptr},
    {"B's arms lead to different blocks", [](Shape &s) { fg::Goto(s.d, s.R); }, nullptr},
    {"A's arm is no jump", [](Shape &s) { fg::Logif(s.a, 1, s.x, s.y, s.B, s.B); }, nullptr},
    {"an A-arm entered from elsewhere", [](Shape &s) { fg::Logif(s.J, 1, fg::Tn(), fg::Lit(0), s.a, s.R); }, nullptr},
    {"B entered from elsewhere", [](Shape &s) { fg::Logif(s.J, 1, fg::Tn(), fg::Lit(0), s.B, s.R); }, nullptr},
    {"a B-arm entered from elsewhere", [](Shape &s) { fg::Logif(s.J, 1, fg::Tn(), fg::Lit(0), s.d, s.R); }, nullptr},
    {"J entered from elsewhere", [](Shape &s) { fg::Logif(s.J, 1, fg::Tn(), fg::Lit(0), s.J, s.R); }, nullptr},
    {"J with an address-taken label", [](Shape &s) { fg::Label(s.J, 3, 0x80); }, nullptr},
    {"an A-arm entered from outside the routine", [](Shape &s) { fg::Label(s.a, 3, 0, 1u << 29); }, nullptr},
    {"A itself an entry with a label: its code does not move",
     [](Shape &s) { fg::Label(s.A, 3, 0x80); },
     Merged},
    {"B writes the tested value", [](Shape &s) { fg::Copy(s.B, s.x, fg::Tn()); }, nullptr},
    {"an A-arm writes the second compared TN", [](Shape &s) { fg::Ildlit(s.b, s.y, 1); }, nullptr},
    {"a B-arm writes the tested value by a register copy",
     [](Shape &s) { fg::Ins(s.d, OP_REGCOPY, nullptr, {fg::Tn(), s.x}); }, nullptr},
    {"an arm reads a B instruction's destination",
     [](Shape &s) { fg::Add(s.c, fg::Tn(), s.B->BB_firstINSCH->INSCH_ins->INS_TN, fg::Lit(1)); }, nullptr},
    {"B reads an arm instruction's destination",
     [](Shape &s) { fg::Add(s.B, fg::Tn(), s.d->BB_firstINSCH->INSCH_ins->INS_TN, fg::Lit(1)); }, nullptr},
    {"B and an arm write one TN",
     [](Shape &s) { fg::Ildlit(s.d, s.B->BB_firstINSCH->INSCH_ins->INS_TN, 5); }, nullptr},
};

TEST_F(BranchMergeTest, EachDiamondMergedOrRefused) {
    for (const DiamondCase &c : diamond_cases) {
        Shape s;
        c.change(s);
        BM_Build_Lists();
        std::string before = s.describe();
        int32_t merged = Merge_Diamonds(s.A, s.B);
        BM_Free_Lists();
        if (c.expect) {
            EXPECT_EQ(merged, 1) << c.what;
            EXPECT_EQ(s.describe(), c.expect) << c.what;
        } else {
            EXPECT_EQ(merged, 0) << c.what;
            EXPECT_EQ(s.describe(), before) << c.what;
        }
    }
}

// B's code moves behind its arms' code: memory accesses on both sides may swap only when none
// of the blocks writes memory or calls.
TEST_F(BranchMergeTest, MemoryAccessesOfBAndItsArms) {
    auto load = [](BB *b) {
        TN *t = fg::Tn();
        t->TN_flags |= TN_LOAD;
        fg::Ins(b, OP_LOAD, t, {fg::Tn(), fg::Lit(0)});
    };
    auto store = [](BB *b) {
        TN *t = fg::Tn();
        t->TN_flags |= TN_STORE | TN_DUMMY;
        fg::Ins(b, OP_STORE, t, {fg::Tn(), fg::Tn(), fg::Lit(0)});
    };
    struct Case {
        const char *what;
        std::function<void(Shape &)> change;
        int32_t merged;
    };
    const Case cases[] = {
        {"A's arm stores, B's arm calls, B loads",
         [&](Shape &s) {
             store(s.b);
             fg::Call(s.c);
             load(s.B);
         },
         0},
        {"B loads, its arm calls", [&](Shape &s) { load(s.B); fg::Call(s.d); }, 0},
        {"B loads, its arm stores", [&](Shape &s) { load(s.B); store(s.c); }, 0},
        {"B stores, its arm loads", [&](Shape &s) { store(s.B); load(s.c); }, 0},
        {"B and its arm load, A's arm stores", [&](Shape &s) { load(s.B); load(s.c); store(s.a); }, 0},
        {"B and its arm only load", [&](Shape &s) { load(s.B); load(s.c); }, 1},
        {"B touches no memory, A's arm stores and B's arm calls",
         [&](Shape &s) {
             store(s.b);
             fg::Call(s.c);
         },
         1},
        {"B calls, its arms touch no memory", [&](Shape &s) { fg::Call(s.B); }, 1},
    };
    for (const Case &c : cases) {
        Shape s;
        c.change(s);
        EXPECT_EQ(merge(s), c.merged) << c.what;
    }
}

// A call in a moved block marks the block it moves into.
TEST_F(BranchMergeTest, MergedCallMarksItsNewBlock) {
    Shape s;
    fg::Call(s.d);
    ASSERT_EQ(merge(s), 1);
    EXPECT_EQ(s.b->BB_flag & 0x20, 0x20u);
    EXPECT_EQ(s.a->BB_flag & 0x20, 0u);
}

}  // namespace bm_diamonds_test
