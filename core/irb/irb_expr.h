// The IR builder's expression half: turns an expression tree into instructions appended to the
// current block and returns the TN of its value. Conditions and selections become control flow
// against the builder's true, false and join block stacks; assignments go through the memory
// helpers of core/irb/irb_addr.h.
#pragma once
#include <cstdint>

struct ND;
struct TN;
struct ST;

TN *Irb_Expr(ND *tree);
// A small integer constant becomes its 4-byte literal TN; anything else is built.
TN *Irb_Expr_Imm(ND *tree);
void Irb_Side_Effects(ND *tree);
TN *Irb_Let_Stmt(ND *let);
TN *Irb_Select(ND *select);
// Ends the current block with a conditional branch to the tops of Irb_True_Stack / Irb_False_Stack.
void Irb_Cond_Branch(ND *cond);
int32_t Is_Zero_Int_Const(const ND *tree);
int32_t Tree_Assigns_ST(const ND *tree, const ST *st);
// -1 (control flow) or 1 (value) for an OP_BAND / OP_BOR; rewrites the node in place for -1.
int32_t Choose_And_Or_Form(ND *tree, int32_t pref);
// Run-wide state back to the start (tests).
void Irb_Expr_Reset();
