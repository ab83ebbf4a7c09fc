// Constant leaves: a leaf whose operator names the machine type and whose value slot names the
// CONST symbol holding the 24 bytes of the target constant. Equal constants share one symbol, so
// constant leaves compare by symbol.
#pragma once
#include <cstdint>

#include "core/tcon/tcon.h"

struct ND;
struct ST;

// A new constant leaf of the constant, or none when its type code is not 1..11.
ND *Make_Const_Node(TCON c);
ND *Make_Int_Const_Node(int32_t value, int32_t betype);
ND *Make_Int64_Const_Node(uint32_t low, uint32_t high, int32_t betype);
ND *Make_Zero_Const_Node(int32_t betype);
// The constant leaf operator of a machine type, 0 for another code.
int32_t Const_Op_Of_Type(int32_t betype);
// The machine type (1..11) of a constant leaf, looking through TO_TAS to its second kid, with
// the constant copied to out when out is not null; 0 for any other node.
int32_t Is_Const_Node(const ND *node, TCON *out);
void Const_Node_Tcon(TCON *out, const ND *node);
// 1 when the branch condition holds between the two constant leaves.
int32_t Const_Compare(const ND *a, int32_t cond, const ND *b);
// The symbol that names a constant's read-only data: "Nst.0", "Nst.1", ... over the whole run.
ST *Make_Nst_Symbol(ST *constant);
extern int32_t Nst_Counter;
// Counter back to 0 (tests).
void Const_Nodes_Reset();
