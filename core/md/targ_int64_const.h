// A 64-bit integer constant that the target loads in one instruction: one whose high word only
// repeats the sign of its low word.
#pragma once

struct ND;
struct TN;
struct TCON;

// The TN loaded with the constant (into target when given), or null when it needs more than
// 32 bits.
TN *Load_Int64_Const(ND *tree, const TCON *c, TN *target);
