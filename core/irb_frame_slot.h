// Loads and stores of frame-based homes in IR form, used by register allocation until the IR
// builder's full expression and memory-reference helpers arrive.
#pragma once

struct ND;
struct TN;

TN *Irb_Expr_Into_TN(ND *tree, TN *tn);
void Irb_Store_TN(ND *stmt, TN *value);
