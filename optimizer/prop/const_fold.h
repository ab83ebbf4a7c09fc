// The values constant propagation folds: 32- and 64-bit integers and single and double floating
// values, each as the bits a PowerPC register holds, and the operations on them computed as the
// target computes them. A fold is refused wherever the target's result could differ from the
// host's or is not defined: a division by zero or of the most negative value by -1, a shift
// count outside the register, and any floating operand or result that is not a finite normal
// number or zero (NaN payloads, infinities and subnormal values are where the hard-float,
// soft-float and SPE forms of the target part ways).
#pragma once
#include <cstdint>

struct ND;
struct TN;

enum : uint8_t { PV_NONE = 0, PV_I32, PV_I64, PV_F32, PV_F64 };

struct PROP_VAL {
    uint8_t kind;
    uint64_t bits;  // I32 and F32 in the low 32 bits
};

PROP_VAL Prop_Val_I32(int32_t v);
PROP_VAL Prop_Val_I64(int64_t v);
PROP_VAL Prop_Val_F32(float v);
PROP_VAL Prop_Val_F64(double v);
int32_t Prop_Val_As_I32(PROP_VAL v);
int64_t Prop_Val_As_I64(PROP_VAL v);
float Prop_Val_As_F32(PROP_VAL v);
double Prop_Val_As_F64(PROP_VAL v);

// The kind of value a register TN holds: by its size and floating flag; PV_NONE for others.
uint8_t Prop_Val_Kind(const TN *tn);
// The value of a constant leaf (integer codes 1..8, R4, R8), false for any other tree.
bool Prop_Val_Of_Node(const ND *tree, PROP_VAL *out);
// A constant leaf of the value.
ND *Prop_Val_Node(PROP_VAL v);

// The value of op over n operands (1 to 3) into a result of the given kind; false when the
// operation is not folded here or the target would leave the result undefined or could differ.
bool Prop_Fold(int32_t op, int32_t n, const PROP_VAL *in, uint8_t result_kind, PROP_VAL *out);
// Which operand an identity leaves when the other one is the known value k (known says which
// operands are known): x + 0, x - 0, x * 1, x / 1 for integers; x - 0.0, x + -0.0, x * 1.0,
// x / 1.0 for floating values of one precision (x + 0.0 is not x for x = -0.0, and x * 0.0
// not 0.0 for a NaN, an infinity or a negative x). -1 for none.
int32_t Prop_Identity_Operand(int32_t op, const bool *known, const PROP_VAL *in, uint8_t result_kind);
// Whether a floating comparison condition (11..34) or an integer one (1..10) holds between two
// known values of one kind; -1 when it cannot be decided here.
int32_t Prop_Compare(int32_t cond, PROP_VAL a, PROP_VAL b);
