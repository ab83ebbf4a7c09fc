// Branch merging must end and must not change what a program does. Exhaustively: every graph
// of up to five empty blocks that repeat one test. By running: generated programs of if-else
// shapes, repeated and inverse tests, empty test blocks, literal loads before zero tests, small
// loops, loads, stores and calls, run by the IR interpreter before and after the pass (some
// with the clean-up's known-condition propagation at its highest level, which copies blocks
// between rounds).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/md/opcode_codes.h"
#include "tests/codegen/peephole/branch_merge_fixture.h"
#include "tests/support/irinterp/irinterp.h"

namespace bm_random_test {

using bmtest::BranchMergeTest;
using bmtest::Filler;

// --- Every graph of empty same-test blocks -----------------------------------------------------

// Where following one side of x == 0 from the entry leads: 1 to the return block, 0 round a
// cycle for ever.
int32_t side_reaches(BB *entry, BB *ret, int32_t side) {
    BB *b = entry;
    for (int32_t steps = 0; steps < 64; steps++) {
        if (b == ret) return 1;
        if (b->BB_ending_type != BB_LOGIF) return -1;
        b = BB_branch(b, side);
    }
    return 0;
}

// Chaining follows each side on its own: a side's targets move along that side only. So the
// graphs of one side, every mapping of k empty blocks to the k blocks and the return, each with
// every target of the entry's test, stand for every graph of up to five such blocks.
TEST_F(BranchMergeTest, ChainingEndsOnEveryGraphOfUpToFiveEmptySameTestBlocks) {
    int64_t graphs = 0;
    for (int32_t k = 1; k <= 5; k++) {
        fg::Graph g(k + 2);
        TN *x = fg::Tn();
        BB *entry = g[1], *ret = g[k + 2];
        Filler(entry);
        Filler(ret);
        std::vector<BB *> choice;  // the k empty blocks and the return
        for (int32_t i = 2; i <= k + 2; i++) choice.push_back(g[i]);
        int64_t mappings = 1;
        for (int32_t i = 0; i <= k; i++) mappings *= k + 1;  // k blocks and the entry
        for (int32_t side = 0; side < 2; side++) {
            for (int64_t m = 0; m < mappings; m++) {
                int64_t code = m;
                for (int32_t i = 1; i <= k + 1; i++) {
                    BB *target = choice[size_t(code % (k + 1))];
                    code /= k + 1;
                    BB *other = ret;
                    fg::Logif(g[i], 1, x, fg::Lit(0), side ? other : target, side ? target : other);
                }
                int32_t before = side_reaches(entry, ret, side);
                Branch_Merge_Stats.limit_reached = 0;
                BM_Chain_Targets();
                graphs++;
                ASSERT_EQ(Branch_Merge_Stats.limit_reached, 0) << "k " << k << " mapping " << m;
                ASSERT_EQ(side_reaches(entry, ret, side), before) << "k " << k << " mapping " << m;
                // Nothing is left to chain: every side target that is one of the empty blocks
                // loops to itself.
                for (int32_t i = 1; i <= k + 1; i++) {
                    BB *t = BB_branch(g[i], side);
                    ASSERT_TRUE(t == ret || BB_branch(t, side) == t) << "k " << k << " mapping " << m;
                }
            }
        }
    }
    EXPECT_EQ(graphs, 2 * (2 * 2 + 3 * 3 * 3 + 4 * 4 * 4 * 4 + 5 * 5 * 5 * 5 * 5 + 6 * 6 * 6 * 6 * 6 * 6));
}

// The whole pass, clean-up included, over graphs of such blocks with both sides free: every
// graph of one or two blocks and every fifth of the 65,536 with three (each costs a few clean-ups).
// The pass ends, and x == 0 and x != 0 still reach the return or still loop.
TEST_F(BranchMergeTest, ThePassEndsOnGraphsOfEmptySameTestBlocks) {
    for (int32_t k = 1; k <= 3; k++) {
        int64_t graphs = 1;
        for (int32_t i = 0; i < 2 * (k + 1); i++) graphs *= k + 1;
        int64_t stride = k == 3 ? 5 : 1;
        // One unit per k: the clean-up takes blocks out of the chain and moves instructions, so
        // each graph starts from fresh block records linked anew.
        fg::Graph g(k + 2);
        TN *x = fg::Tn();
        fg::Undef(x);
        for (int64_t m = 0; m < graphs; m += stride) {
            First_BB = g[1];
            Dead_BBs = nullptr;
            BB_Count = k + 3;
            for (int32_t i = 1; i <= k + 2; i++) {
                *g[i] = BB{};
                g[i]->BB_id = g[i]->BB_num = i;
                g[i]->BB_next = i <= k + 1 ? g[i + 1] : nullptr;
            }
            fg::Entry(g[1]);
            Filler(g[1]);
            fg::Return(g[k + 2]);
            INS *ret_ins = fg::Ildlit(g[k + 2], fg::Tn(), 1);
            int64_t code = m;
            for (int32_t i = 1; i <= k + 1; i++) {
                BB *t = g[2 + int32_t(code % (k + 1))];
                code /= k + 1;
                BB *f = g[2 + int32_t(code % (k + 1))];
                code /= k + 1;
                fg::Logif(g[i], 1, x, fg::Lit(0), t, f);
            }
            // With x fixed every test goes one way: whether the return block's instruction runs.
            auto reaches = [&](int32_t side) {
                BB *b = First_BB;
                for (int32_t steps = 0; b && steps < 64; steps++) {
                    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next)
                        if (c->INSCH_ins == ret_ins) return 1;
                    if (b->BB_ending_type == BB_LOGIF) b = BB_branch(b, side);
                    else if (b->BB_ending_type == BB_GOTO) b = BB_goto(b);
                    else return -1;
                }
                return 0;
            };
            int32_t zero = reaches(0), nonzero = reaches(1);
            Branch_Merge_Stats.limit_reached = 0;
            Merge_Cond_Branches();
            ASSERT_EQ(Branch_Merge_Stats.limit_reached, 0) << "k " << k << " graph " << m;
            ASSERT_EQ(reaches(0), zero) << "k " << k << " graph " << m;
            ASSERT_EQ(reaches(1), nonzero) << "k " << k << " graph " << m;
        }
    }
}

// --- Generated programs ------------------------------------------------------------------------

struct Rng {
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(s >> 33);
    }
    int32_t below(int32_t n) { return int32_t(next() % uint32_t(n)); }
};

constexpr int32_t MEM_WORDS = 4;

// A program's four variables (v0 .. v2 written anywhere, v3 the loop counter) and the TN that
// holds the address of its memory, four words that its loads and stores reach at constant
// offsets.
struct Program {
    TN *vars[4];
    TN *mem;
};

// A run of the program on inputs for v0 .. v2 with the words 1 .. 4 in memory. Every call adds 7
// to the second word and keeps the memory it found; the outcome keeps the variables' final values.
irinterp::Setup setup_for(const Program &p, const std::vector<int32_t> &in) {
    irinterp::Setup s;
    irinterp::Object mem{"mem", 4 * MEM_WORDS, {}};
    for (int32_t i = 0; i < MEM_WORDS; i++) mem.init.insert(mem.init.end(), {0, 0, 0, uint8_t(i + 1)});
    s.objects.push_back(mem);
    s.functions.push_back({"*", [](irinterp::Machine &m, const std::vector<int64_t> &) -> int64_t {
                               uint32_t at = irinterp::Address_Of(m, "mem") + 4;
                               irinterp::Store(m, at, 4, irinterp::Load(m, at, 4) + 7);
                               return 0;
                           }});
    for (int32_t i = 0; i < 3; i++) s.inputs.push_back({p.vars[i], in[size_t(i)]});
    s.inputs.push_back({p.vars[3], 0});
    s.inputs.push_back({p.mem, int64_t(irinterp::Memory_Base)});  // the first object's address
    for (TN *v : p.vars) s.watch.push_back(v);
    s.step_limit = 5000;
    return s;
}

struct Test {
    TN *a;
    int32_t cond;
    TN *b;
};

// A sequence of segments, each one or a few blocks in chain order that leave for the next
// segment (or jump forward, or, at a loop's end, back).
enum Segment { PLAIN, DIAMOND, TWO_DIAMONDS, ONE_ARM, EMPTY_TEST, SET_TEST, LOOP_TAIL };

int32_t segment_size(Segment s) { return s == TWO_DIAMONDS ? 6 : s == DIAMOND ? 3 : s == ONE_ARM ? 2 : 1; }

const int32_t Lits[] = {0, 1, -1, 5};

void random_code(Rng &rng, BB *b, const Program &p) {
    TN *const *vars = p.vars;
    auto v = [&]() { return vars[rng.below(3)]; };
    auto lit = [&]() { return fg::Lit(Lits[rng.below(4)]); };
    for (int32_t n = rng.below(4); n > 0; n--) {
        switch (rng.below(9)) {
        case 0: fg::Ildlit(b, v(), Lits[rng.below(4)]); break;
        case 1: fg::Copy(b, v(), v()); break;
        case 2: case 3: fg::Add(b, v(), v(), lit()); break;
        case 4: fg::Ins(b, OP_REGCOPY, nullptr, {v(), v()}); break;
        case 5: {
            TN *loaded = fg::Tn();
            loaded->TN_flags |= TN_LOAD;
            fg::Ins(b, OP_LOAD, loaded, {p.mem, fg::Lit(4 * rng.below(MEM_WORDS))});
            fg::Copy(b, v(), loaded);
            break;
        }
        case 6: case 7: {
            TN *stored = fg::Tn();
            stored->TN_flags |= TN_STORE | TN_DUMMY;
            fg::Ins(b, OP_STORE, stored, {v(), p.mem, fg::Lit(4 * rng.below(MEM_WORDS))});
            break;
        }
        default: fg::Call(b); break;
        }
    }
}

// Builds a program into a new graph g of the size that plan needs.
Program build(fg::Graph &g, Rng &rng, const std::vector<Segment> &plan) {
    Program p{};
    for (TN *&v : p.vars) v = fg::Tn();
    p.mem = fg::Tn();
    // A few tests per program, so that tests repeat; zero tests most of all.
    std::vector<Test> tests;
    for (int32_t i = 0; i < 3; i++) {
        TN *a = p.vars[rng.below(3)];
        switch (rng.below(4)) {
        case 0: case 1: tests.push_back(Test{a, 1 + rng.below(2), fg::Lit(0)}); break;
        case 2: tests.push_back(Test{a, 1 + rng.below(10), fg::Lit(0)}); break;
        default: tests.push_back(Test{a, 1 + rng.below(10), p.vars[rng.below(3)]}); break;
        }
    }
    auto pick = [&]() {
        Test t = tests[size_t(rng.below(int32_t(tests.size())))];
        if (rng.below(3) == 0) t.cond = Cond_Inverse(t.cond);
        return t;
    };
    std::vector<int32_t> starts;
    int32_t n = 1;
    for (Segment s : plan) {
        starts.push_back(n);
        n += segment_size(s);
    }
    int32_t last = n;  // the return block
    auto forward = [&](size_t seg) {
        // The next segment's start, or one further on.
        size_t to = seg + 1 + size_t(rng.below(2));
        return to < starts.size() ? g[starts[to]] : g[last];
    };
    for (size_t seg = 0; seg < plan.size(); seg++) {
        int32_t s = starts[seg];
        BB *next = seg + 1 < starts.size() ? g[starts[seg + 1]] : g[last];
        switch (plan[seg]) {
        case PLAIN:
            random_code(rng, g[s], p);
            fg::Goto(g[s], next);
            break;
        case DIAMOND: {
            Test t = pick();
            random_code(rng, g[s], p);
            fg::Logif(g[s], t.cond, t.a, t.b, g[s + 1], g[s + 2]);
            random_code(rng, g[s + 1], p);
            fg::Goto(g[s + 1], next);
            random_code(rng, g[s + 2], p);
            fg::Goto(g[s + 2], next);
            break;
        }
        case TWO_DIAMONDS: {
            // The second repeats the first's test or its inverse.
            Test t = pick();
            for (int32_t k = 0; k < 2; k++) {
                BB *join = k ? next : g[s + 3];
                random_code(rng, g[s + 3 * k], p);
                fg::Logif(g[s + 3 * k], k && rng.below(2) ? Cond_Inverse(t.cond) : t.cond, t.a, t.b, g[s + 3 * k + 1],
                          g[s + 3 * k + 2]);
                random_code(rng, g[s + 3 * k + 1], p);
                fg::Goto(g[s + 3 * k + 1], join);
                random_code(rng, g[s + 3 * k + 2], p);
                fg::Goto(g[s + 3 * k + 2], join);
            }
            break;
        }
        case ONE_ARM: {
            Test t = pick();
            random_code(rng, g[s], p);
            if (rng.below(2)) fg::Logif(g[s], t.cond, t.a, t.b, g[s + 1], next);
            else fg::Logif(g[s], t.cond, t.a, t.b, next, g[s + 1]);
            random_code(rng, g[s + 1], p);
            fg::Goto(g[s + 1], next);
            break;
        }
        case EMPTY_TEST: {
            Test t = pick();
            if (rng.below(2)) fg::Lineno(g[s], s);
            fg::Logif(g[s], t.cond, t.a, t.b, rng.below(2) ? next : forward(seg), rng.below(2) ? next : forward(seg));
            break;
        }
        case SET_TEST: {
            TN *v = p.vars[rng.below(3)];
            if (rng.below(3)) fg::Ildlit(g[s], v, Lits[rng.below(4)]);
            fg::Logif(g[s], 1 + rng.below(2), v, fg::Lit(0), next, forward(seg));
            break;
        }
        case LOOP_TAIL:
            fg::Add(g[s], p.vars[3], p.vars[3], fg::Lit(1));
            fg::Logif(g[s], 4, p.vars[3], fg::Lit(3), g[starts[size_t(rng.below(int32_t(seg) + 1))]], next);
            break;
        }
    }
    for (TN *v : p.vars) fg::Undef(v);
    return p;
}

std::vector<Segment> random_plan(Rng &rng) {
    std::vector<Segment> plan;
    for (int32_t n = 3 + rng.below(8); n > 0; n--) {
        static const Segment kinds[] = {PLAIN, DIAMOND, DIAMOND, TWO_DIAMONDS, TWO_DIAMONDS, ONE_ARM,
                                        EMPTY_TEST, EMPTY_TEST, SET_TEST, SET_TEST, LOOP_TAIL};
        plan.push_back(kinds[rng.below(int32_t(sizeof kinds / sizeof kinds[0]))]);
    }
    return plan;
}

int32_t plan_blocks(const std::vector<Segment> &plan) {
    int32_t n = 1;  // the return block
    for (Segment s : plan) n += segment_size(s);
    return n;
}

TEST_F(BranchMergeTest, GeneratedProgramsGiveTheSameResultsAfterThePass) {
    BRANCH_MERGE_STATS total{};
    int32_t runs = 0;
    for (uint64_t seed = 1; seed <= 300; seed++) {
        Rng rng{seed * 2654435761u};
        Range_Analysis_Reset();
        Control_Table[CTRL_range].current = seed % 3 == 0 ? 3 : 0;
        std::vector<Segment> plan = random_plan(rng);
        fg::Graph g(plan_blocks(plan));
        Program p = build(g, rng, plan);
        std::vector<std::vector<int32_t>> inputs;
        for (int32_t i = 0; i < 12; i++) inputs.push_back({Lits[rng.below(4)], Lits[rng.below(4)], Lits[rng.below(4)]});
        std::vector<irinterp::Outcome> before;
        for (const auto &in : inputs) before.push_back(irinterp::Run(setup_for(p, in)));
        Branch_Merge_Reset();
        Merge_Cond_Branches();
        ASSERT_EQ(Branch_Merge_Stats.limit_reached, 0) << "seed " << seed;
        for (size_t i = 0; i < inputs.size(); i++) {
            ASSERT_EQ(before[i].status, irinterp::RETURNED) << "seed " << seed << ": " << irinterp::Describe(before[i]);
            irinterp::Setup setup = setup_for(p, inputs[i]);
            ASSERT_EQ(irinterp::Difference(before[i], irinterp::Run(setup), setup), "")
                << "seed " << seed << " inputs " << inputs[i][0] << " " << inputs[i][1] << " " << inputs[i][2];
            runs++;
        }
        total.chained += Branch_Merge_Stats.chained;
        total.decided += Branch_Merge_Stats.decided;
        total.merged += Branch_Merge_Stats.merged;
    }
    // The programs do exercise all three rewrites.
    EXPECT_GT(total.chained, 10);
    EXPECT_GT(total.decided, 10);
    EXPECT_GT(total.merged, 10);
    EXPECT_EQ(runs, 300 * 12);
}

}  // namespace bm_random_test
