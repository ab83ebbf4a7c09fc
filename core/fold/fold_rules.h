// The fold context that one call of Make_Folded_Node computes once and hands to its rule
// families, and the rule families' entries. Each rule that gives a tree records its own number
// (listed beside the rules) for the trace line.
#pragma once
#include <cstdint>

#include "core/tcon/tcon.h"

struct ND;
struct TY;

struct FOLD {
    int32_t op;
    ND *k0, *k1, *k2;
    int32_t n;             // 1, 2 or 3
    int32_t c0, c1;        // machine type of a constant kid, else 0
    TCON t0, t1;           // their constants (t1 a zero for one kid)
    int32_t isint0, isint1;
    int64_t val0, val1;    // signed 64-bit values of integral constants
    int32_t pure0;
    int32_t m0;
    int32_t not64;
    int32_t exchanged;
    int32_t rule;          // number of the rule that gave the tree
};

// Folder flags read once per unit.
extern int32_t Fold_Trace, Fold_Sw4, Fold_Sw45;

// A rule's result with its number recorded (none passes through).
inline ND *Fired(FOLD &f, int32_t rule, ND *tree) {
    if (tree) f.rule = rule;
    return tree;
}

inline int32_t Fold_C32(const FOLD &f) { return int32_t(uint32_t(uint64_t(f.val1))); }

// Constant leaves: a host value in a machine type, Targ_Op of two constant leaves, a zero.
ND *Fold_Int_Const(int32_t type, int64_t v);
ND *Fold_Targ_Const(int32_t op, const ND *a, const ND *b);
ND *Fold_Zero(int32_t type);
// The basic type of a machine type.
TY *Fold_Scalar(int32_t type);
// A constant result r of a call whose kid0 has side effects becomes (kid0 as a statement, r).
ND *Fold_Keep_Side_Effects(const FOLD &f, ND *r);
// Holding kid0 in a temporary: Fold_Hold picks the operand to use (a new temporary when kid0 is
// impure); Fold_Wrap turns the finished expression into the temporary's declaration form.
struct FOLD_HOLD {
    ND *use;
    ND *temp;  // null when kid0 itself is used
    ND *value;
};
FOLD_HOLD Fold_Hold(const FOLD &f);
ND *Fold_Wrap(const FOLD_HOLD &h, ND *e);
int32_t Fold_Is_Int_Const(const ND *tree, int64_t *value);

// Shapes the rules test: kid i, an operator with its kid count, a constant; and the folded
// two-kid builder.
ND *Fold_Kid(const ND *n, int32_t i);
bool Fold_Is(const ND *n, int32_t op, int32_t kids);
bool Fold_Is_Const(const ND *n);
ND *Fold2(int32_t op, ND *a, ND *b);

// Whether the operand of a sign or zero extension has the extension's source size, so that a cast
// of the operand holds the same value (an extension may also take the low bytes of a wider value).
bool Fold_Holds_Source(const ND *ext);

// Rule families; each gives a tree or none.
ND *Fold_Add_Sub(FOLD &f);
ND *Fold_Negate(FOLD &f);
ND *Fold_Abs(FOLD &f);
ND *Fold_Multiply(FOLD &f);
ND *Fold_Divide(FOLD &f);
ND *Fold_Shift(FOLD &f);
ND *Fold_Bit_Field_Const(FOLD &f);
ND *Fold_Extension(FOLD &f);
ND *Fold_Single(FOLD &f);
ND *Fold_Mpy_Bit_Field(ND *tree, int32_t n);
ND *Fold_Condition(FOLD &f);
ND *Fold_Bitwise(FOLD &f);
// Bitwise helpers: two equal extractions combined, two selects of constants combined, and the
// regrouping of an AND/OR chain of three or four items (always a tree).
ND *Fold_Bit_Field_Pair(int32_t op, ND *a, ND *b);
ND *Fold_Select_Pair(int32_t op, ND *a, ND *b);
ND *rearrange_band_bor(int32_t op, ND *kid0, ND *kid1);
ND *Fold_Cast_Float(FOLD &f);
// Cast helpers: the type-only casts (always a tree; inner signedness casts collapse in place), the
// operand of a narrowing cast without redundant inner narrowings, a constructor's field value, and
// whether a tree is a constant or a product by one.
ND *Fold_Cast(FOLD &f);
ND *Narrow_Cast_Operand(ND *tree, int32_t size);
ND *Select_Struct_Member(ND *constructor, ND *field);
int32_t Is_Constant_Term(const ND *tree);
