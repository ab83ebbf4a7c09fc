// Soundness of known-condition propagation over generated acyclic graphs (fixed seeds): blocks
// assign literals to two TNs, add constants to them and test them against literals. Each graph
// is run from a set of start values before and after the analysis; every run must execute the
// same instructions and leave through the same RETURN block, so every test the analysis decided
// (or bypassed, or copied) goes the way every run through it goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/run/controls.h"
#include "core/md/opcode_codes.h"
#include "optimizer/flow/range_analysis.h"
#include "tests/optimizer/flow_graph.h"
#include "tests/optimizer/int_conditions.h"

namespace range_soundness_test {

struct Rng {
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(s >> 33);
    }
    int32_t below(int32_t n) { return int32_t(next() % uint32_t(n)); }
};

const int32_t Lits[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 3, 5, 10, INT32_MAX - 1, INT32_MAX};
constexpr int32_t LIT_COUNT = int32_t(sizeof Lits / sizeof Lits[0]);

struct Machine {
    TN *vars[3];  // x, y, t
    int32_t width;
    int64_t vals[3];

    int64_t wrap(int64_t v) const { return width == 4 ? int64_t(int32_t(uint32_t(uint64_t(v)))) : v; }
    int64_t value(const TN *tn) const {
        if (TN_Is_Literal(tn)) return wrap(tn->TN_litvalue);
        for (int32_t i = 0; i < 3; i++)
            if (vars[i] == tn) return vals[i];
        ADD_FAILURE() << "unknown TN";
        return 0;
    }
    void set(const TN *tn, int64_t v) {
        for (int32_t i = 0; i < 3; i++)
            if (vars[i] == tn) vals[i] = wrap(v);
    }
    bool test(int32_t cond, int64_t a, int64_t b) const { return opttest::Int_Condition_Holds(cond, a, b, width != 4); }
};

struct RunResult {
    std::vector<const INS *> executed;  // markers left out: bypassing drops them
    const BB *exit;
    int64_t vals[3];
    bool operator==(const RunResult &o) const {
        return executed == o.executed && exit == o.exit && vals[0] == o.vals[0] && vals[1] == o.vals[1] &&
               vals[2] == o.vals[2];
    }
};

// Runs from the first block; a run that loops is cut after INS_LIMIT instructions (or, in a loop
// of empty blocks, after the block bound) with no exit, so two runs of one loop compare by the
// instructions they executed up to there.
constexpr size_t INS_LIMIT = 400;

RunResult run(Machine m, const int64_t start[3]) {
    RunResult r{{}, nullptr, {0, 0, 0}};
    for (int32_t i = 0; i < 3; i++) m.vals[i] = m.wrap(start[i]);
    BB *b = First_BB;
    for (int32_t steps = 0; b && steps < 20000 && r.executed.size() < INS_LIMIT; steps++) {
        for (INSCH *c = b->BB_firstINSCH; c && r.executed.size() < INS_LIMIT; c = c->INSCH_next) {
            const INS *ins = c->INSCH_ins;
            if (ins->INS_opcode == OP_LINENO) continue;
            r.executed.push_back(ins);
            if (ins->INS_opcode == OP_COPY) m.set(ins->INS_TN, m.value(ins->INS_opnd[0]));
            if (ins->INS_opcode == OP_IADD) m.set(ins->INS_TN, m.value(ins->INS_opnd[0]) + m.value(ins->INS_opnd[1]));
        }
        switch (b->BB_ending_type) {
        case BB_GOTO: b = BB_goto(b); break;
        case BB_LOGIF:
            b = BB_branch(b, m.test(int32_t(BB_condition(b)), m.value(BB_condval1(b)), m.value(BB_condval2(b))) ? 0 : 1);
            break;
        default:
            r.exit = b;
            b = nullptr;
            break;
        }
    }
    if (r.exit)
        for (int32_t i = 0; i < 3; i++) r.vals[i] = m.vals[i];
    return r;
}

// A unit of n blocks whose edges lead forward, or anywhere when loops are wanted.
Machine build(fg::Graph &g, Rng &rng, int32_t width, bool loops = false) {
    Machine m{};
    m.width = width;
    for (TN *&v : m.vars) v = fg::Tn(width);
    int32_t n = g.size();
    auto lit = [&]() { return fg::Lit(Lits[rng.below(LIT_COUNT)], width); };
    auto later = [&](int32_t i) { return loops && rng.below(4) == 0 ? g[1 + rng.below(n)] : g[i + 1 + rng.below(n - i)]; };
    for (int32_t i = 1; i <= n; i++) {
        BB *b = g[i];
        for (int32_t k = rng.below(4); k > 0; k--) {
            switch (rng.below(6)) {
            case 0: case 1: fg::Ins(b, OP_COPY, m.vars[rng.below(2)], {lit()}); break;
            case 2: fg::Ins(b, OP_IADD, m.vars[2], {m.vars[rng.below(2)], lit()}); break;
            case 3: fg::Ins(b, OP_IADD, m.vars[rng.below(2)], {m.vars[rng.below(3)], lit()}); break;
            case 4: fg::Ins(b, OP_COPY, m.vars[2], {m.vars[rng.below(2)]}); break;
            default: fg::Lineno(b, i); break;
            }
        }
        if (i == n) {
            fg::Return(b);
            continue;
        }
        int32_t e = rng.below(10);
        if (e < 7) {
            TN *v = m.vars[rng.below(3)];
            // Often the tested TN was just made from another by an addition or a copy.
            if (rng.below(3) == 0) {
                v = m.vars[2];
                if (rng.below(4)) fg::Ins(b, OP_IADD, v, {m.vars[rng.below(2)], lit()});
                else fg::Ins(b, OP_COPY, v, {m.vars[rng.below(2)]});
            }
            int32_t cond = 1 + rng.below(10);
            if (rng.below(5) == 0) fg::Logif(b, cond, lit(), v, later(i), later(i));
            else fg::Logif(b, cond, v, lit(), later(i), later(i));
        } else if (e < 9) {
            fg::Goto(b, later(i));
        } else {
            fg::Return(b);
        }
    }
    for (TN *v : m.vars) fg::Undef(v);
    return m;
}

TEST(RangeSoundness, DecisionsAgreeWithEveryRunOverGeneratedGraphs) {
    intptr_t saved = Control_Table[CTRL_range].current;
    const int64_t starts[] = {INT32_MIN, -1, 0, 3, 5, 10, INT32_MAX};
    int32_t decided = 0, copied = 0;
    for (uint64_t seed = 1; seed <= 400; seed++) {
        for (int32_t level = 1; level <= 3; level++) {
            Control_Table[CTRL_range].current = level;
            Range_Analysis_Reset();
            Rng rng{seed * 7919};
            fg::Graph g(4 + rng.below(12));
            Machine m = build(g, rng, seed % 4 == 0 ? 8 : 4);
            std::vector<std::vector<int64_t>> inputs;
            for (int64_t x : starts)
                for (int64_t y : starts) inputs.push_back({x, y, int64_t(rng.below(3)) - 1});
            std::vector<RunResult> before;
            for (const std::vector<int64_t> &in : inputs) before.push_back(run(m, in.data()));
            int32_t logifs = 0;
            for (BB *b = First_BB; b; b = b->BB_next) logifs += b->BB_ending_type == BB_LOGIF;
            int32_t blocks = int32_t(fg::Chain().size());

            range_analysis(1);
            range_analysis(2);  // runs again at level 3 (or after a refused copy) on the edited graph

            for (BB *b = First_BB; b; b = b->BB_next) logifs -= b->BB_ending_type == BB_LOGIF;
            decided += logifs;
            copied += int32_t(fg::Chain().size()) - blocks;
            for (size_t k = 0; k < inputs.size(); k++)
                ASSERT_TRUE(run(m, inputs[k].data()) == before[k])
                    << "seed " << seed << " level " << level << " x " << inputs[k][0] << " y " << inputs[k][1];
        }
    }
    Control_Table[CTRL_range].current = saved;
    Range_Analysis_Reset();
    // The graphs do exercise the decisions and the copies.
    EXPECT_GT(decided, 0);
    EXPECT_GT(copied, 0);
}

// The same with back edges: sets are gathered while the graph changes, so every decision taken
// on the way must hold on every path round the loops too.
TEST(RangeSoundness, DecisionsAgreeWithEveryRunOverGraphsWithLoops) {
    intptr_t saved = Control_Table[CTRL_range].current;
    const int64_t starts[] = {INT32_MIN, -1, 0, 5, INT32_MAX};
    int32_t decided = 0;
    for (uint64_t seed = 1; seed <= 300; seed++) {
        for (int32_t level = 1; level <= 3; level++) {
            Control_Table[CTRL_range].current = level;
            Range_Analysis_Reset();
            Rng rng{seed * 104729};
            fg::Graph g(3 + rng.below(10));
            Machine m = build(g, rng, seed % 4 == 0 ? 8 : 4, true);
            std::vector<std::vector<int64_t>> inputs;
            for (int64_t x : starts)
                for (int64_t y : starts) inputs.push_back({x, y, int64_t(rng.below(3)) - 1});
            std::vector<RunResult> before;
            for (const std::vector<int64_t> &in : inputs) before.push_back(run(m, in.data()));
            int32_t logifs = 0;
            for (BB *b = First_BB; b; b = b->BB_next) logifs += b->BB_ending_type == BB_LOGIF;

            range_analysis(1);
            range_analysis(2);

            for (BB *b = First_BB; b; b = b->BB_next) logifs -= b->BB_ending_type == BB_LOGIF;
            decided += logifs;
            for (size_t k = 0; k < inputs.size(); k++)
                ASSERT_TRUE(run(m, inputs[k].data()) == before[k])
                    << "seed " << seed << " level " << level << " x " << inputs[k][0] << " y " << inputs[k][1];
        }
    }
    Control_Table[CTRL_range].current = saved;
    Range_Analysis_Reset();
    EXPECT_GT(decided, 0);
}

}  // namespace range_soundness_test
