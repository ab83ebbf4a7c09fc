// Target answers about symbols that the IR builder asks: whether an address is formed from the
// position-independent base register, and the temporary that holds a register variable.
#pragma once
#include <cstdint>

struct ST;
struct TN;

// 1 when the symbol's address is formed relative to the position-independent base register.
int32_t Sym_Is_Base_Relative(const ST *sym);
// A new radical TN that holds the variable, kept in its STV_copy_TN.
TN *Make_Var_Copy_TN(ST *sym);
