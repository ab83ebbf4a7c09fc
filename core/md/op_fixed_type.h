// Fixed result types of operators: for operator codes 129..752 a one-byte class says which
// machine type the operator always yields (comparisons give I4, the single operators R4, and so
// on). Constant arithmetic takes its result types from here, and the tree-type code builds
// Op_Fixed_Type (the basic TY of the class) on top of it.
#pragma once
#include <cstdint>

constexpr int32_t FIXED_TYPE_FIRST_OP = 129;
constexpr int32_t FIXED_TYPE_LAST_OP = 752;

// Classes of the table: the machine type codes 1..11, plus the double class that becomes single
// precision under control KQ.
enum : uint8_t {
    FIXED_NONE = 0,
    FIXED_R8_KQ = 12,  // R8, or R4 when KQ is on
};

// The class byte of an operator (FIXED_NONE outside the table's range).
uint8_t Op_Fixed_Class(int32_t op);
// The machine type code of the operator's fixed result type under the current KQ setting, or
// BETYPE_BAD (0) when the operator has none.
int32_t Op_Fixed_Betype(int32_t op);
