// Questions about TNs that look through their defining instruction, and the assembly text of a
// symbol plus an offset.
#pragma once
#include <cstdint>

struct TN;
struct ND;
struct ST;

// For a literal a new integer constant node of its value; otherwise the source tree of the
// defining instruction. Made by the constant-node module.
ND *TN_Tree(const TN *tn);
// 1 when the defining instruction's tree is a constant. Made by the constant-node module.
int32_t TN_Is_From_Const(const TN *tn);

// The name of the variable whose plain reference defined the TN, else null.
const char *TN_Var_Name(const TN *tn);

// "%s", "((%s)+%d)" or "((%s)-%d)" in the permanent arena; under object format 7 "@%d" with the
// symbol's sequence number. The symbol counts as referenced afterwards.
const char *sPrint_Sym_Ofst(int32_t offset, const ND *name_leaf);
// The symbol's sequence number, 0 when it was never printed (never referenced).
int32_t Sym_Sequence_Number(const ST *sym);
// Forgets every sequence number (tests; the records of a released unit).
void Sym_Sequence_Reset();
