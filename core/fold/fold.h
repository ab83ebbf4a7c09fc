// Constant folding: the entry that every folding tree builder calls, the in-place refold, the
// trace switches, and the predicates and helpers that the folding rules and the IR builder share.
// A call gives a tree that computes the same value, or none when the node is to be built as written.
#pragma once
#include <cstdint>

struct ND;

// The folded tree of op over the kids (kid1 and kid2 may be missing), or null when the node is to
// be built as written.
ND *Make_Folded_Node(int32_t op, ND *kid0, ND *kid1, ND *kid2);
// Folds a node in place: one to three kids through Make_Folded_Node, four only for OP_RLINM.
void Refold_Node(ND *node);
// Reads the folder's trace switches (once per unit).
void Init_Fold_Traces();
// Calls that gave up because folding nested too deep (a rule that keeps rebuilding its own input);
// tests check that it stays 0.
extern int32_t Fold_Runaway_Count;

// 1 when the operator's fixed result type is a structure.
int32_t Op_Has_Struct_Result(int32_t op);

// Predicates shared by the rules.
int32_t Tree_Has_No_Side_Effects(const ND *tree);
int32_t Tree_Is_Impure(const ND *tree);
int32_t Fold_Same_Tree(const ND *a, const ND *b);
int32_t Tree_Is_Safe_To_Evaluate(const ND *tree);
int32_t Tree_Is_Known_Nonzero(const ND *tree);
// -1 keep, 0 no preference, +1 exchange.
int32_t Operand_Order(const ND *a, const ND *b, int32_t op);
ND *Strip_Int_Casts(ND *tree);
// A constant of value v in the machine type of the comparison result type.
ND *Make_Truth_Const(int32_t v);
// The comparison giving the opposite truth value, or 0 (floating ones only at fltedge 2 or more
// when strict is set).
int32_t Negate_Compare_Op(int32_t op, int32_t strict);
// Condition helpers: whether a condition can be negated (comparisons, short-circuit and bitwise
// combinations of such, constants 0 and 1), whether a tree is always 0 or 1, the negated tree
// (callers test Can_Negate_Condition first), and two comparisons of the same operands as one.
int32_t Can_Negate_Compare_Tree(const ND *tree, int32_t strict);
int32_t Can_Negate_Condition(const ND *tree);
int32_t Can_Negate_Condition_Any(const ND *tree);
int32_t Tree_Is_Condition(const ND *tree);
ND *Negate_Condition_Tree(ND *tree);
ND *Fold_Compare_Pair(ND *a, ND *b, int32_t and_or);
// Whether a tree is better built as control flow (-1), as a value (1), or either (0).
int32_t Cond_Form_Pref(const ND *tree);
// The machine type of a tree's type: a scalar's code, U4 for a pointer, else 0.
int32_t Fold_Machine_Type(const ND *tree);

// Helpers of the arithmetic rules.
int32_t Tree_Fits_In_Bits(const ND *tree, int32_t bits, int32_t is_unsigned);
// The exponent n of 2^n held in 32 (Bit_Number) or 64 bits (Log2_64); -1 for other values.
int32_t Bit_Number(uint32_t v);
int32_t Log2_64(uint64_t v);
