// Block emission: one basic block as assembly text. Not built yet beyond its interface.
#include "codegen/emit_bb.h"

#include "core/diag.h"

int32_t Long_Branch_Count = 0, PIC_Label_Count = 0;

void Emit_BB(BB *) {}
void Emit_Prologue() {}
void Build_Epilogue(BB *) {}
void Emit_Epilogue(BB *) {}
int32_t Emit_PIC_Base_Setup(int32_t) { return 20; }
void Emit_Label_Comment(BB *) {}
int32_t Branch_Out_Of_Range(BB *) { return 0; }
void Emit_Cond_Branch(CGINS *, BB *) {}
void Split_Switch_Offset(CGINS *, BB *) {}
void Emit_Asm_Text_Call(CGINS *) {}
void Emit_Split_Insn(CGINS *) {}
void Emit_BB_Reset() {
    Long_Branch_Count = 0;
    PIC_Label_Count = 0;
}
