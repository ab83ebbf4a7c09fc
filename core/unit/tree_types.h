// Types of tree nodes: a tree carries no type field, so its type follows from its operator and
// kids. Also the conversions between machine types, qualified copies of types and the volatile
// question that instruction building asks.
#pragma once
#include <cstdint>

struct ND;
struct TY;

// The basic TY of the operator's fixed result class, or none.
TY *Op_Fixed_Type(int32_t op);
TY *Tree_Type(const ND *tree);
// The result type of a call whose first kid is callee.
TY *Return_Type(const ND *callee);
// 1 for the floating machine types and the complex structures.
int32_t Is_Float_Type(const TY *type);
int32_t Is_Float_Tree(const ND *tree);
// A back-end copy of the type (size, kind, alignment, codes, "U", AQ and enum bits, names, kind
// information); its qualifiers and unqualified link are left clear.
TY *Copy_TY(const TY *type);
// A copy of type that also carries q's const, volatile, "U" and AQ qualifiers, linked to type's
// unqualified type.
TY *Make_Qualified_Type(TY *type, const TY *q);
// The 12 x 12 conversion table: an operator, or the negated machine type to go through.
void Build_Conv_Table();
int32_t Conv_Table_Entry(int32_t from, int32_t to);
// The tree converted to the type.
ND *Promote_Type(ND *tree, TY *type);
// 1 when the reference is volatile (its type, or the defvol mask).
int32_t Is_Volatile_Ref(const ND *tree);
// The volatile-load test of instruction building: the same question.
int32_t Is_Volatile_Access(const ND *tree);
// Forgets the conversion table (it depends on KQ; tests change KQ).
void Tree_Types_Reset();
