// The 59 branch conditions of LOGIF endings with their printed names, and the two tables that
// give the comparison operator computing conditions 0 to 36 (the second one while doubles are
// treated as single precision).
#pragma once
#include <cstdint>

constexpr int32_t BRANCH_COND_COUNT = 59;
constexpr int32_t COND_OPCODE_COUNT = 37;

extern const char *const Branch_Cond_Names[BRANCH_COND_COUNT];
extern const int16_t Cond_Opcode_Table[COND_OPCODE_COUNT];
extern const int16_t Cond_Opcode_Single_Table[COND_OPCODE_COUNT];

// The name of a condition, "??" outside the table.
const char *Branch_Cond_Name(int32_t cond);
// The comparison operator of a condition by the table in force (control KQ); 0 outside 0..36.
int32_t Cond_Opcode(int32_t cond);
