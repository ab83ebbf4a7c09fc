// The PowerPC special expansion: operators that the mapping table cannot express (moves and
// literals, register pairs, condition-field bits, loads and stores by register class), the
// per-block state of the expander and the small queries that later passes share.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct GRB;
struct ND;
struct TN;

// Register class words (kind 2 with the class number): general register, general register pair,
// floating register, condition field.
extern uint32_t Gpr_Class_Word, Pair_Class_Word, Fpr_Class_Word, Crf_Class_Word;
uint32_t TN_Reg_Class_Word(const TN *tn);
// 1 unless control sfpe is set: floating values live in floating registers (set by
// configuration).
extern int32_t Hard_Float;
// Set for a unit that needs the PIC base register (pre-allocation set-up); r11 and r12 are then
// marked used in every block.
extern int32_t PIC_Regs_Needed;
// Run-wide number of the last local label made by an expansion.
extern int32_t Local_Label_Counter;
// The ".any.int." tree of the unit, or null until Make_Any_Int_Sym makes it.
extern ND *Any_Int_Tree;

void Special_Expand(CGINS *macro);
// Whether the special expansion of the opcode never keeps the record it is given, nor its
// instruction: the loads and stores make their accesses anew or expand the record again as a
// generic row, whose alternative takes its place.
bool Special_Expand_Replaces(int32_t opcode);
void CGP_BB_Setup(BB *bb, int32_t flag);
void Make_Any_Int_Sym();
void Pin_Cror_Fields(BB *bb);
// After the block is bound: the condition-register bit numbers that expansion wrote for field 0
// follow the field each unbound condition TN got (cr_bits_bound.cpp).
void Settle_CR_Bit_Numbers(BB *bb);
// The first live-on-exit binding of the block whose register overlaps the given row, or null.
GRB *Find_Exit_Binding(const BB *bb, int32_t reg);
void Check_Long_Add_Sched(BB *first);
TN *Expand_Load_Immediate(TN *value, TN *result, int32_t size, CGINS *origin);
CGINS *Gen_Reg_Copy_CGINS(ND *tree, TN *source, TN *target);
// The compares that write the condition field bound to their result (any other setter writes
// field 0).
bool Is_Compare_Opcode(int32_t op);
// The field number 0..7 of a register-table row of the condition-field class, else -1.
int32_t CR_Field_Of_Row(int32_t row);
int32_t Compare_Result_Reg_Word(const CGINS *cg);
int32_t CGINS_Opnd0_Hw_Reg(const CGINS *cg);
int32_t CR_Field_Of_TN(const TN *tn);
// Everything back to the start of a run (tests).
void PPC_Expand_Reset();
