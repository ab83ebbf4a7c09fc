// The random check: random trees built once plain and once through the folding builders, both
// evaluated by the reference evaluator over random leaf values; values and call counts must be
// equal. Seed and count come from FOLD_RANDOM_SEED and FOLD_RANDOM_COUNT for a longer run by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/expr_tree.h"
#include "core/fold.h"
#include "core/symtab.h"
#include "core/type_codes.h"
#include "tests/core/fold/fold_case.h"
#include "tests/core/fold/fold_eval.h"
#include "tests/core/fold/fold_random.h"

namespace {

uint64_t env_number(const char *name, uint64_t dflt) {
    const char *v = getenv(name);
    return v && *v ? strtoull(v, nullptr, 0) : dflt;
}

bool is_nan_bits(uint64_t b) { return (b & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (b & 0xFFFFFFFFFFFFFull); }

struct TALLY {
    size_t trees = 0, values = 0, skipped = 0, failures = 0;
};

// Builds the text both ways and compares the evaluations over `rounds` sets of leaf values.
void check_tree(foldrandom::GEN &g, const std::string &text, bool floating, int rounds, TALLY *t) {
    foldcase::Begin_Case();
    std::string error;
    ND *plain = foldcase::Build_Case(foldrandom::Instance(text, true), &error);
    ASSERT_NE(plain, nullptr) << error << "\n" << text;
    ND *folded = foldcase::Build_Case(foldrandom::Instance(text, false), &error);
    ASSERT_NE(folded, nullptr) << error << "\n" << text;
    ++t->trees;
    if (Fold_Runaway_Count) {
        ++t->failures;
        ADD_FAILURE() << "folding did not end: " << text;
        return;
    }
    for (int r = 0; r < rounds; r++) {
        foldeval::ENV env;
        for (ST *s : foldcase::Case_Variables()) {
            uint64_t v;
            if (floating) {
                double d = g.Float_Value();
                memcpy(&v, &d, 8);
            } else {
                int code = s->ST_type->TY_btype;
                v = g.Value(code == BETYPE_I8 || code == BETYPE_U8 ? "I8" : "I4");
            }
            env.vars[s] = v;
        }
        env.seed = g.rng();
        foldeval::ENV env2 = env;
        foldeval::VALUE a = foldeval::Eval(plain, &env);
        if (!a.ok) {
            ASSERT_TRUE(a.known) << a.why << "\n" << text;
            ++t->skipped;
            continue;
        }
        foldeval::VALUE b = foldeval::Eval(folded, &env2);
        ++t->values;
        bool same = b.ok && (a.v == b.v || (floating && is_nan_bits(a.v) && is_nan_bits(b.v))) && env.calls == env2.calls;
        if (same) continue;
        if (++t->failures <= 20)
            ADD_FAILURE() << "folding changed the value\n  case:   " << foldrandom::Instance(text, false)
                          << "\n  folded: " << foldcase::Prefix(folded) << "\n  plain 0x" << std::hex << a.v
                          << ", folded 0x" << b.v << (b.ok ? "" : " (" + b.why + ")");
    }
}

TEST(FoldingRandom, FoldedTreesComputeWhatThePlainTreesCompute) {
    uint64_t seed = env_number("FOLD_RANDOM_SEED", 26);
    uint64_t count = env_number("FOLD_RANDOM_COUNT", 4000);
    foldrandom::GEN g(seed);
    static const char *const types[] = {"I4", "U4", "I8", "U8"};
    TALLY t;
    for (uint64_t i = 0; i < count && t.failures < 20; i++) {
        std::string text = g.Settings() + " " + g.Int_Tree(1 + g.Pick(4), types[g.Pick(4)]);
        check_tree(g, text, false, 8, &t);
        if (HasFatalFailure()) return;
    }
    printf("random check (seed %llu): %zu integer trees, %zu value sets compared, %zu skipped as undefined\n",
           (unsigned long long)seed, t.trees, t.values, t.skipped);
    TALLY f;
    for (uint64_t i = 0; i < count / 4 && f.failures < 20; i++) {
        std::string text = "fltedge=1 " + g.Float_Tree(1 + g.Pick(4));
        check_tree(g, text, true, 8, &f);
        if (HasFatalFailure()) return;
    }
    printf("random check (seed %llu): %zu floating trees, %zu value sets compared\n", (unsigned long long)seed, f.trees,
           f.values);
    EXPECT_EQ(t.failures + f.failures, 0u);
}

}  // namespace
