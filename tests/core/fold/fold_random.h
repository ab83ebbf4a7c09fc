// Random trees for the random check, written as folding cases (see fold_case.h) in which every
// operator name carries a mark that becomes "=" for the plain build and nothing for the folded
// one, so that one text gives both trees.
#pragma once
#include <cstdint>
#include <random>
#include <string>

namespace foldrandom {

struct GEN {
    std::mt19937_64 rng;
    int calls = 0;  // each call leaf names a function of its own
    bool finite = false;  // floating values: finite only (else also zeros of both signs, infinities, NaN, subnormals)
    explicit GEN(uint64_t seed) : rng(seed) {}
    // An integer tree of depth up to depth, of the machine type named (I4, U4, I8 or U8).
    std::string Int_Tree(int depth, const std::string &type);
    // A floating tree over the arithmetic, negation and conversion from the other precision.
    std::string Real_Tree(int depth, bool single);
    std::string Float_Tree(int depth) { return Real_Tree(depth, false); }
    std::string Single_Tree(int depth) { return Real_Tree(depth, true); }
    // A truth value (I4 0 or 1): comparisons of integers and floating values, bit tests, and their
    // short-circuit, bitwise and equality combinations.
    std::string Cond(int depth);
    // Settings for one tree.
    std::string Settings();
    uint64_t Value(const std::string &type);
    double Float_Value();
    int Pick(int n) { return int(rng() % uint64_t(n)); }
};

// The text with every mark replaced: plain gives "=OPNAME", folded "OPNAME".
std::string Instance(const std::string &text, bool plain);

}  // namespace foldrandom
