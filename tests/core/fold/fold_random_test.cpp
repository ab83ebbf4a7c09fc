// The random check: random trees built once plain and once through the folding builders, both
// evaluated by the reference evaluator over random leaf values; values and call counts must be
// equal. Seed and count come from FOLD_RANDOM_SEED and FOLD_RANDOM_COUNT for a longer run by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/ir/symtab.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_codes.h"
#include "tests/core/fold/fold_case.h"
#include "tests/core/fold/fold_eval.h"
#include "tests/core/fold/fold_random.h"

namespace {

uint64_t env_number(const char *name, uint64_t dflt) {
    const char *v = getenv(name);
    return v && *v ? strtoull(v, nullptr, 0) : dflt;
}

bool is_nan_bits(uint64_t b, int width) {
    if (width == 32) return (b & 0x7F800000u) == 0x7F800000u && (b & 0x7FFFFFu);
    return (b & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (b & 0xFFFFFFFFFFFFFull);
}
bool is_zero_bits(uint64_t b, int width) { return width == 32 ? (b & 0x7FFFFFFFu) == 0 : (b << 1) == 0; }

// How floating results compare: bit for bit with any NaN equal to any other, or (for the finite
// mode, fltedge 2) also with the sign of a zero ignored and value sets that met an infinity or a
// NaN left out.
enum class FLOAT_MODE { EXACT, FINITE };

struct TALLY {
    size_t trees = 0, values = 0, skipped = 0, failures = 0;
};

// Builds the text both ways and compares the evaluations over `rounds` sets of leaf values.
void check_tree(foldrandom::GEN &g, const std::string &text, FLOAT_MODE mode, int rounds, TALLY *t) {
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
            int code = s->ST_type->TY_btype;
            if (code == BETYPE_R8) {
                double d = g.Float_Value();
                memcpy(&v, &d, 8);
            } else if (code == BETYPE_R4) {
                float f = float(g.Float_Value());
                uint32_t w;
                memcpy(&w, &f, 4);
                v = w;
            } else {
                v = g.Value(code == BETYPE_I8 || code == BETYPE_U8 ? "I8" : "I4");
                // Narrow values sit in their word extended by their type.
                int bits = code == BETYPE_I1 || code == BETYPE_U1 ? 8 : code == BETYPE_I2 || code == BETYPE_U2 ? 16 : 0;
                if (bits) {
                    uint64_t low = v & ((1ull << bits) - 1);
                    bool negative = (code == BETYPE_I1 || code == BETYPE_I2) && (low >> (bits - 1)) & 1;
                    v = negative ? (low | (0xFFFFFFFFull << bits)) & 0xFFFFFFFFull : low;
                }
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
        if (mode == FLOAT_MODE::FINITE && env.nonfinite) {
            ++t->skipped;
            continue;
        }
        foldeval::VALUE b = foldeval::Eval(folded, &env2);
        ++t->values;
        TY *type = Tree_Type(plain);
        bool real = type && type->TY_kind == KIND_SCALAR && (type->TY_btype == BETYPE_R4 || type->TY_btype == BETYPE_R8);
        int width = foldeval::Width(plain);
        bool same_value = a.v == b.v || (real && is_nan_bits(a.v, width) && is_nan_bits(b.v, width)) ||
                          (real && mode == FLOAT_MODE::FINITE && is_zero_bits(a.v, width) && is_zero_bits(b.v, width));
        bool same = b.ok && same_value && env.calls == env2.calls;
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
    // Integer trees compare floating values at the default fltedge 2: finite values only there.
    g.finite = true;
    for (uint64_t i = 0; i < count && t.failures < 20; i++) {
        std::string text = g.Settings() + " " + g.Int_Tree(1 + g.Pick(4), types[g.Pick(4)]);
        check_tree(g, text, FLOAT_MODE::FINITE, 8, &t);
        if (HasFatalFailure()) return;
    }
    printf("random check (seed %llu): %zu integer trees, %zu value sets compared, %zu skipped as undefined\n",
           (unsigned long long)seed, t.trees, t.values, t.skipped);
    // Floating trees: at fltedge 1 over zeros of both signs, infinities, NaN and subnormals, bit
    // for bit; at fltedge 2 over finite values. Strict accuracy (fltacc 0) and no switch 43, so no
    // rule that changes rounding by design takes part.
    TALLY f[2];
    for (int m = 0; m < 2; m++) {
        g.finite = m == 1;
        const char *settings = m == 0 ? "fltedge=1 fltacc=0 " : "fltedge=2 fltacc=0 ";
        // (KQ is left to the tables: the evaluator knows no double held as single.)
        static const char *const extra[] = {"", "xopt=2 ", "model=0x100 ", "xopt=2 model=0x100 "};
        for (uint64_t i = 0; i < count / 2 && f[m].failures < 20; i++) {
            int k = g.Pick(3);
            std::string tree = k == 0 ? g.Float_Tree(1 + g.Pick(4)) : k == 1 ? g.Single_Tree(1 + g.Pick(4)) : g.Cond(1 + g.Pick(3));
            const char *more = extra[g.Pick(4)];
            check_tree(g, settings + std::string(more) + tree, m == 0 ? FLOAT_MODE::EXACT : FLOAT_MODE::FINITE, 8, &f[m]);
            if (HasFatalFailure()) return;
        }
        printf("random check (seed %llu): %zu floating trees at %s: %zu value sets compared, %zu skipped\n",
               (unsigned long long)seed, f[m].trees, settings, f[m].values, f[m].skipped);
    }
    g.finite = false;
    EXPECT_EQ(t.failures + f[0].failures + f[1].failures, 0u);
}

}  // namespace
