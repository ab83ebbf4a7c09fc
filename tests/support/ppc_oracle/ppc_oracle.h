// A PowerPC reference for constant arithmetic: rows of (C expression, operand types, operand
// bits) become one C program in which every operand sits in a volatile variable, so that the
// PowerPC code or its run-time library computes each result rather than the compiler's folding.
// The program is built with powerpc-linux-gnu-gcc -O0 -static, run under qemu-ppc, and each
// result comes back as the bits of its C type. Rows in, results out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ppc_oracle {

// The C scalar types of operands and results.
enum CTYPE { C_I8, C_U8, C_I16, C_U16, C_I32, C_U32, C_I64, C_U64, C_F32, C_F64, C_NONE };

const char *C_Type_Name(CTYPE t);  // "int8_t" ... "double"
int C_Type_Size(CTYPE t);          // bytes
bool C_Type_Signed(CTYPE t);
bool C_Type_Float(CTYPE t);

struct ROW {
    // C expression over the operands a and b; S and U name the signed and unsigned integer
    // types of `width` bits, for operators that compute on 32 or 64 bits.
    std::string expr;
    CTYPE a_type = C_I32;
    CTYPE b_type = C_NONE;  // C_NONE: unary, no b
    CTYPE r_type = C_I32;   // the expression is converted to this type
    int width = 32;
    uint64_t a_bits = 0;    // the operand's bits in its C type (low bytes used)
    uint64_t b_bits = 0;
};

// Runs the rows; on success results[i] holds row i's result bits, zero-extended from the result
// type's size. On failure returns false with a message (compiler output, run status).
bool Run(const std::vector<ROW> &rows, std::vector<uint64_t> *results, std::string *error);

// The C program that Run builds (exposed for reading a failure).
std::string Program_Text(const std::vector<ROW> &rows);

}  // namespace ppc_oracle
