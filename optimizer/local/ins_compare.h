// Instruction and tree queries shared by local value numbering and the propagation passes: the
// identity of two instructions, the rebuild of an instruction with replaced operands, and the
// TN that holds the value of a variable's tree.
#pragma once
#include <cstdint>

struct INS;
struct ND;
struct TN;

// 1 when a and b are the same instruction, or have equal opcode, operand count and source tree
// (the pointer) and the same operand TNs (by pointer); else 0.
int32_t Same_INS(const INS *a, const INS *b);

// A copy of ins with its source tree set to tree and its first operands (as many as it has, up
// to four) replaced by o0..o3; none when the machine could not encode it: a two-operand
// instruction whose new first operand is a literal, or whose new second operand is a literal
// without a value or with one that does not fit the opcode's immediate field.
INS *Copy_INS_With_Operands(ND *tree, const INS *ins, TN *o0, TN *o1 = nullptr, TN *o2 = nullptr, TN *o3 = nullptr);

// The TN that holds the value of a tree: a register variable's copy TN, else for a variable
// leaf of scalar or pointer type in register form its recorded copy TN; else none.
TN *Tree_Home_TN(const ND *tree);

// The variable leaf under TO_DEREF and TO_TAS wrappers when its symbol's type is scalar or a
// pointer; else none.
const ND *Simple_Var_Leaf(const ND *tree);
