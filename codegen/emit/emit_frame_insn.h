// Machine instructions of the frame code, built after allocation: every register operand and
// result is given as a register-table row directly, literals as numbers or texts.
#pragma once
#include <cstdint>
#include <initializer_list>

struct CGINS;
struct TN;

struct FRAME_OPND {
    TN *tn;
    int32_t row;  // register row, 0 for a literal
};

// Rows of the registers the frame code names, looked up once per run.
struct FRAME_REGS {
    int32_t r0, r11, r12, r31, sp, lr, rtoc;
};
const FRAME_REGS &Frame_Regs();
int32_t Gpr_Row(int32_t n);  // row of general register n, 0 when none
int32_t Fpr_Row(int32_t n);  // row of floating register n, 0 when none

// The unit's TN for a register row: the dedicated TN bound to it, else a new one.
TN *Frame_Reg_TN(int32_t row);
FRAME_OPND Reg_Opnd(int32_t row);
FRAME_OPND Lit_Opnd(int32_t value);
FRAME_OPND Text_Opnd(const char *text);
// An instruction whose result is res_row (0: a DUMMY result, as stores and branches have).
CGINS *Frame_Insn(int32_t opcode, int32_t res_row, std::initializer_list<FRAME_OPND> opnds);
// A copy of one register into another (ori d,s,0).
CGINS *Frame_Copy(int32_t to_row, int32_t from_row);
void Frame_Regs_Reset();
