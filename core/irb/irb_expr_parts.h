// The pieces that the IR builder's expression files share among themselves: the general path,
// instruction emission, the reinterpretations and the comparison forms. Other modules use
// core/irb/irb_expr.h.
#pragma once
#include <cstdint>

struct ND;
struct TN;

// BB_flag bit of a block that holds a debug scope instruction.
constexpr uint32_t BBF_SCOPE = 1u << 3;
// XTN_flags bit of an XTN whose match is the TN itself.
constexpr uint16_t XTN_SELF_MATCH = 1u << 1;

// Debug scopes are built (OP_SCOPE instructions) only when this is set; nothing sets it yet.
extern int32_t Irb_Debug_Scopes;

// Stops on a tree with fewer kids than its operator's translation reads (a damaged IR file).
void Irb_Check_Kids(const ND *tree);
// Source languages 6 and 7 keep the written order of evaluation and assignment.
int32_t Irb_Assignment_Order();
// I1, I2, I4, U1, U2, U4.
int32_t Irb_Is_Narrow_Int_Type(int32_t betype);
// The value under the extension operator (OP_SEXT14 .. OP_ZEXT24), or the value itself when it
// already holds that extension (its load or the operand's register home did it).
TN *Irb_Extended(ND *tree, int32_t op, TN *value, const ND *operand);
// An assignment stored into the target's memory even when the target is a register variable:
// for temporaries that are read back from memory.
TN *Irb_Let_In_Memory(ND *let);
// One value-numbered instruction appended to the current block; its result TN.
TN *Irb_Emit(ND *tree, int32_t op, int32_t size, int32_t n, TN *const *opnds);
// Both values, b first when asked; the value built first stays marked live meanwhile.
void Irb_Expr_Pair(ND *a, ND *b, int32_t b_first, TN **va, TN **vb);
// The folded node of n kids (plain beyond four).
ND *Irb_Folded_Node(int32_t op, int32_t n, ND **kids);
// The general path of one- and two-kid operators, under the given operator.
TN *Irb_General_Path(ND *tree, int32_t op);
// The low word of an 8-byte operand (OP_SPLIT).
ND *Irb_Low_Word_Tree(ND *operand);
TN *Irb_Reinterpret(ND *tree, ND *operand, int32_t always_reload);
TN *Irb_Reinterpret_R8(ND *tree);

// Comparisons and selections as values (irb_cond.cpp).
TN *Irb_Compare_Value(ND *tree);
TN *Irb_Float_Compare_Value(ND *tree);
TN *Irb_Select_Value(ND *tree);
TN *Irb_Short_Circuit_Value(ND *tree);
