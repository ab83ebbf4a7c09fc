// The condition columns of known-condition propagation: for each LOGIF condition code 0 to 36
// the condition with its operands swapped, the negated condition, and the relation bit that a
// true condition establishes between the first compared TN and the second.
#pragma once
#include <cstdint>

// Relation bits of one (TN, constant) record, x the TN and c the constant. Floating records
// carry only the first six.
enum : int32_t {
    REL_LT = 0, REL_GT = 1, REL_LE = 2, REL_GE = 3, REL_EQ = 4, REL_NE = 5,
    REL_ULT = 6, REL_UGT = 7, REL_ULE = 8, REL_UGE = 9,
    REL_INT_BITS = 10, REL_FLT_BITS = 6,
    REL_NONE = -1,
};

// Printed names of the ten relation bits, three characters each.
extern const char *const Rel_Names[REL_INT_BITS];

// The condition that holds for (b, a) when cond holds for (a, b); 0 when there is none.
int32_t Range_Swapped_Cond(int32_t cond);
// The condition that holds exactly when cond does not; 0 when there is none.
int32_t Range_Negated_Cond(int32_t cond);
// The relation bit a true cond establishes; REL_NONE for mixed floating forms, bit tests and
// codes outside 1..36.
int32_t Range_Cond_Rel(int32_t cond);
// 1 for the floating conditions 11 to 34.
int32_t Range_Cond_Is_Float(int32_t cond);
