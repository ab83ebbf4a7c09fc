// Block emission: the text of one basic block (entry lines, labels, instructions, prologue and
// epilogue) and the pieces of it that other emission code calls: the epilogue builder, the
// long-branch form of conditional branches, the PIC base sequence and the split TOC lines.
#pragma once
#include <cstdint>

#include "codegen/emit/emit_function.h"

struct BB;
struct CGINS;

void Emit_Prologue();
void Build_Epilogue(BB *bb);
void Emit_Epilogue(BB *bb);
int32_t Emit_PIC_Base_Setup(int32_t size_only);   // 20, or 28 for a leaf
void Emit_Label_Comment(BB *bb);
int32_t Branch_Out_Of_Range(BB *bb);
void Emit_Cond_Branch(CGINS *cg, BB *bb);
void Split_Switch_Offset(CGINS *cg, BB *bb);
void Emit_Asm_Text_Call(CGINS *cg);
void Emit_Split_Insn(CGINS *cg);
extern int32_t Long_Branch_Count, PIC_Label_Count;   // run-wide label counters
extern int32_t Loop_Twist_Count;                    // run-wide: the n of "CLX.n", "CLY.n", "CLZ.n"
void Emit_BB_Reset();                             // tests
