// A reference evaluator of trees for the random check: each operator's meaning written out in
// host arithmetic on 32- and 64-bit words (floats and doubles for the floating operators, each
// operation rounded to its own precision), independent of the folder and of the constant
// arithmetic. Calls return the next value of their own fixed sequence and count themselves.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ND;
struct ST;

namespace foldeval {

struct ENV {
    std::map<const ST *, uint64_t> vars;               // variables and temporaries (raw words)
    uint64_t seed = 0;                                  // call values: mixed from it, the name and the count
    std::map<std::string, size_t> calls;               // calls made by function name
    bool nonfinite = false;                             // a floating operation gave an infinity or NaN
};

struct VALUE {
    bool ok = true;    // false: the evaluation met an undefined operation (division by zero, ...)
    bool known = true; // false: an operator the evaluator does not know
    uint64_t v = 0;    // the word (32-bit values zero-extended), or the bits of a double
    std::string why;
};

VALUE Eval(const ND *tree, ENV *env);
// The width in bits (32 or 64) of a tree's machine type.
int Width(const ND *tree);

}  // namespace foldeval
