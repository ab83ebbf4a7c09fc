// Inline sequences of emission. Stand-ins until the sequences are written.
#include "codegen/emit_inline.h"

int32_t Guard_Label_Count = 0;

int32_t Fold_Addr_Macro(CGINS *) { return 0; }
int32_t Emit_CR6_Bit_Op(const CGINS *, int32_t) { return 0; }
int32_t Call_Has_No_Float_Args(const ND *) { return 1; }
void Emit_CR_Field_Move(CGINS *) {}
void Emit_Guarded_Div(CGINS *) {}
void Emit_Check_Call_Args(TN *) {}
void Emit_Load_Const32(int32_t, const char *) {}
void Init_Call_Reg_Names() {}

// Still missing: removal of needless constant-building instructions and the known-index rewrite
// of indexed accesses ("Record-form peephole, loop twisting and the generated-code benchmark").
void REMOVE_USELESS_ORU(BB *) {}

void Emit_Inline_Reset() { Guard_Label_Count = 0; }
