// Placeholder bodies of the PowerPC special expansion, replaced by the expansion itself.
#include "codegen/ppc_expand.h"

// Holds the expansion's shared register-class words, counters and tree pointer, all starting at
// zero or null, beside entry points that change no instruction.
uint32_t Gpr_Class_Word = 0, Pair_Class_Word = 0, Fpr_Class_Word = 0, Crf_Class_Word = 0;
int32_t PIC_Regs_Needed = 0;
int32_t Local_Label_Counter = 0;
ND *Any_Int_Tree = nullptr;

uint32_t TN_Reg_Class_Word(const TN *) { return 0; }
void Special_Expand(CGINS *) {}
void CGP_BB_Setup(BB *, int32_t) {}
void Make_Any_Int_Sym() {}
void Pin_Cror_Fields(BB *) {}
void Check_Long_Add_Sched(BB *) {}
// Hands back the caller's own result TN, null included, with no instruction made to load it.
TN *Expand_Load_Immediate(TN *, TN *result, int32_t, CGINS *) { return result; }
CGINS *Gen_Reg_Copy_CGINS(ND *, TN *, TN *) { return nullptr; }
int32_t Compare_Result_Reg_Word(const CGINS *) { return 0; }
int32_t CGINS_Opnd0_Hw_Reg(const CGINS *) { return 0; }
int32_t CR_Field_Of_TN(const TN *) { return 0; }
// Clears nothing: values stored in the variables above survive this call.
void PPC_Expand_Reset() {}
