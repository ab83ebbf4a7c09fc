// Inline sequences written at emission in place of an instruction's own text: the address-macro
// pairing, condition-register bit 6 before calls, the condition-field moves of the 750gx variant,
// the guard of a guarded division and the source position handed to check routines.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct ND;
struct TN;

// 1 when it wrote the macro line for cg and cg->CGINS_next (the caller skips the second).
int32_t Fold_Addr_Macro(CGINS *cg);
// Bytes of the bit-6 sequence before the call: 4, or 32 on the 750gx variant; 0 without FPRs.
int32_t Emit_CR6_Bit_Op(const CGINS *call, int32_t size_only);
int32_t Call_Has_No_Float_Args(const ND *call_tree);
void Emit_CR_Field_Move(CGINS *cg);
void Emit_Guarded_Div(CGINS *cg);
// Bytes Emit_Guarded_Div writes besides the division itself (at most, with the source position).
int32_t Guarded_Div_Bytes(const CGINS *cg);
void Emit_Check_Call_Args(TN *tn);
void Emit_Load_Const32(int32_t value, const char *reg_name);
void Init_Call_Reg_Names();
extern int32_t Guard_Label_Count; // "L.G.%d", run-wide
void Emit_Inline_Reset();         // tests
