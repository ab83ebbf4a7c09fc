// What the files of the 8-byte integer expansion share: the operand access that stops on a
// missing operand, the word-by-word pair of one 32-bit instruction, and the combine of two
// words into the pair result.
#pragma once
#include <cstdint>

struct CGINS;
struct ND;
struct TN;

// Operand k (from 0) of the macro; an internal error naming the operator when it is missing.
TN *Long_Operand(const CGINS *m, int32_t k);
// The operation made twice into the pair r (a new one when null), first on the low words with
// the pair-first mark, then on the high words with the pair-second mark. With y null the
// operation has one operand. Returns the pair.
TN *Long_Word_Pair(const CGINS *m, int32_t low_op, int32_t high_op, ND *tree, TN *r, TN *x, TN *y);
// r (a new pair when null) = gprcombine high, low. Returns the pair.
TN *Long_Combine(const CGINS *m, ND *tree, TN *r, TN *high, TN *low);
// One 32-bit instruction into a new general register; the flags carry the half marks.
TN *Long_Word(const CGINS *m, int32_t opcode, ND *tree, int32_t size, TN *a, TN *b, uint32_t flags);
// The ".any.int." tree, made for the unit when there is none yet.
ND *Long_Any_Int_Tree();

CGINS *Expand_Long_Logic(CGINS *m);
