// TNs bound to a given register.
#pragma once
#include <cstdint>

struct TN;

// A new TN of Sp_TN's size bound to the register-table row, defined by a value-numbered
// OP_PLACEHOLDER on Sp_TN's tree.
TN *New_Reg_TN(int32_t row);
