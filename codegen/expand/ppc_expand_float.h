// The floating-point operators of the special expansion and their per-unit state: conversions
// between integers and floating values through the unit's conversion temporary (an 8-byte frame
// slot with six access templates), absolute values and the guarded divisions.
#pragma once
#include <cstdint>

struct CGINS;
struct ND;
struct TN;

// A TN holding the value of a floating constant tree: one of the block's cached value TNs when
// it was made from a tree naming the same constant symbol, otherwise a new TN filled by building
// the tree's IR into a scratch block and expanding it at once into the current machine list.
TN *CGP_Tree_Value_TN(ND *tree);
// The frame offset of the unit's conversion temporary, made (with its templates) on first use.
int32_t Conversion_Temp_Offset();
// Forgets the unit's conversion temporary and its access templates.
void Reset_Conversion_Temp();
