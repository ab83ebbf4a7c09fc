// Questions register allocation asks about temporaries and machine instructions: the spill type
// of a TN, whether it lives in floating registers, the user variable behind it, whether an
// instruction writes or reads a register; plus the two unit-wide passes over dummy operands.
#pragma once
#include <cstdint>

struct CGINS;
struct ST;
struct TN;

int32_t Spill_Type_Of_TN(const TN *tn);
int32_t TN_Is_Float(const TN *tn);
ST *TN_User_Symbol(const TN *tn);
int32_t CGINS_Writes_Reg(int32_t r, const CGINS *cg);
int32_t Reg_Not_In_CGINS(int32_t r, const CGINS *cg);
void Mark_Rangechk_Dummies();
void Drop_Dummy_Last_Operands();
