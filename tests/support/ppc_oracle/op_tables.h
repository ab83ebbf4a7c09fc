// The operators of the code generator written as C expressions, for programs that the PowerPC
// reference runs: integer operators over widened operands A and B, unary operators over a, and
// floating operators over a and b; and the comparison of folded values with PowerPC's under the
// listed deviations (deviations.tsv beside these tables, one rule and its reason per row).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ppc_oracle/ppc_oracle.h"

namespace ppc_oracle {

// A table as a range for loops.
template <typename T>
struct TABLE {
    const T *first;
    size_t count;
    const T *begin() const { return first; }
    const T *end() const { return first + count; }
};

// Integer operators: A and B are the operands widened as `widen` says; S and U name the signed
// and unsigned types of the operation's width.
enum { ZERO_W = 0, SIGN_W = 1 };
enum { K_PLAIN, K_DIV, K_SHIFT };
struct INT_OP {
    int32_t op;
    const char *expr;
    int widen;
    int unary;
    int kind;
};
extern const INT_OP Int_Ops[];
extern const size_t Int_Op_Count;
const INT_OP *Find_Int_Op(int32_t op);
TABLE<INT_OP> Int_Op_Table();

// Unary operators of one C expression over a: extensions, reinterpretations, floating.
struct UNARY_OP {
    int32_t op;
    int32_t a_type;      // machine type of the operand
    const char *expr;
    int32_t convert_to;  // float-to-integer: the machine type the value is converted to (0: none)
    int rounds;          // the converted value is round(a)
};
extern const UNARY_OP Unary_Ops[];
extern const size_t Unary_Op_Count;
// The first row of the operator (any operand type), or null.
const UNARY_OP *Find_Unary_Op(int32_t op);
TABLE<UNARY_OP> Unary_Op_Table();

struct BINARY_FLOAT_OP {
    int32_t op;
    int32_t type;
    const char *expr;
    int divides;
};
extern const BINARY_FLOAT_OP Binary_Float_Ops[];
extern const size_t Binary_Float_Op_Count;
TABLE<BINARY_FLOAT_OP> Binary_Float_Op_Table();

std::string Replace_All(std::string s, const std::string &from, const std::string &to);

// A value in one canonical form: integers extended to 64 bits by their signedness, floats as bits.
uint64_t Canon_C(uint64_t bits, CTYPE t);
bool Is_Nan_Bits(uint64_t bits, CTYPE t);

// The deviation rules by name.
std::map<std::string, std::string> Deviation_Rules();

// One folded value against PowerPC's. `undefined` names the deviation rule that applies when C
// leaves the row undefined; NaN against NaN falls under "nan_bits".
struct CHECK {
    std::string label;
    uint64_t ours = 0, theirs = 0;  // canonical values
    CTYPE type = C_I32;
    std::string undefined;
};
struct COMPARED {
    size_t rows = 0, deviations = 0, failures = 0;
    std::map<std::string, size_t> by_rule;
    std::vector<std::string> messages;  // the first 40 differences
};
COMPARED Compare_With_Deviations(const std::vector<CHECK> &checks);

}  // namespace ppc_oracle
