// Types of tree nodes: the questions about a tree's type that instruction building asks.
#pragma once
#include <cstdint>

struct ND;
struct TY;

TY *Tree_Type(const ND *tree);
// 1 when the tree's type is floating (single, double, extended, or a complex structure).
int32_t Is_Float_Tree(const ND *tree);
// 1 when the tree is an access of volatile-qualified memory.
int32_t Is_Volatile_Access(const ND *tree);
