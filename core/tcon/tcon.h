// Target constants: every compile-time constant of vxcgen is a TCON, six 32-bit words that carry
// a back-end scalar type and the value as the PowerPC target holds it, independent of the host.
// Folding, constant leaves, the IR builder and the data writers all go through the routines
// declared here; their results are the target's results bit for bit.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/ir/type_codes.h"

// The record is exactly 24 bytes: constant symbols carry these bytes in the IR file and in memory.
struct TCON {
    int32_t type;      // BETYPE code
    int32_t reserved;  // 0 in every constant made here; copied along when a constant is copied whole
    uint32_t w[4];     // value words 0..3 (I8/U8/R8: word 0 low half, word 1 high half)
};
static_assert(sizeof(TCON) == 24, "TCON must stay six 32-bit words");

// Ready-made zeros: the I4 zero doubles as the dummy second operand of unary operators.
extern const TCON Tcon_I4_Zero;
extern const TCON Tcon_R16_Zero;

// Module state made by Targ_Init after the IR file's controls are read.
extern double Targ_Two64;  // 2^64
extern TCON Targ_Two31;    // 2^31 as R8, or as R4 under KQ

void Targ_Init();

// ---- Arithmetic (tcon_arith.cpp) ----
// Folds one operator. Unary operators ignore b. When folded is not null it is set to 1, or to 0
// when these operands cannot be folded (the value words are then 0).
TCON Targ_Op(TCON *result, int32_t op, TCON a, TCON b, int32_t *folded);
// 1 when Targ_Op takes the operator (it stops the run on any other).
int32_t Targ_Op_Known(int32_t op);

// ---- Conversion and host transfers (tcon_convert.cpp) ----
TCON Targ_Conv(TCON *result, int32_t to, TCON c);
TCON Make_Tcon(TCON *result, int32_t type, TCON c);
TCON Host_To_Targ(TCON *result, int32_t type, int32_t value);
TCON Host64_To_Targ(TCON *result, int32_t type, uint32_t low, uint32_t high);
TCON Host_To_Targ_Float(TCON *result, int32_t type, double value);
int32_t Targ_To_Host(TCON c);
int64_t Targ_To_Host64(TCON c);

// Host-side reading of one constant, shared by the arithmetic and conversion files: an integer
// operand as its type's value (8- and 16-bit words reduced), a floating one by its type word.
int32_t Tcon_Int32(const TCON &c);
uint64_t Tcon_Int64(const TCON &c);  // I8/U8 words; narrower types extended by their signedness
double Tcon_Double(const TCON &c, int32_t fallback_type);
TCON Tcon_Of_Double(int32_t type, double v);  // R4 rounds to single
// Floating to integer with the target's out-of-range rule: NaN or a value outside the signed
// range gives its most negative value.
int32_t Float_To_I32(double v);
int64_t Float_To_I64(double v);
// Floating to an unsigned target of width bits (8..64): the exact truncated value for operands
// in [0, 2^bits); others take the signed path (path32: the 32-bit one, else the 64-bit one).
uint64_t Float_To_Unsigned(double v, int32_t bits, int32_t path32);

// ---- Tests (tcon_tests.cpp) ----
int32_t Targ_Is_Zero(TCON c);
int32_t Targ_Is_Full_Number(TCON c, int32_t *out);
int32_t Targ_Is_Full_Number64(TCON c, int64_t *out);
int32_t Targ_Relation(const TCON *a, const TCON *b);
void Targ_Distance(const TCON *a, const TCON *b, int32_t out[2]);
int32_t Targ_Demote_If_Exact(TCON *c);
int32_t Targ_Exact_Reciprocal(TCON *c);

// ---- Text (tcon_text.cpp) ----
constexpr int32_t TCON_TEXT_SIZE = 50;  // each ring buffer of Targ_Print and Int64_To_Str
const char *Targ_Print(const char *format, TCON c);
// buffer: at least TCON_TEXT_SIZE bytes, or null for the next buffer of the ring.
char *Int64_To_Str(char *buffer, int32_t is_signed, uint32_t low, uint32_t high);
TCON Targ_Atoc(TCON *result, int32_t type, const char *text);

// ---- Assembler data (tcon_emit.cpp) ----
struct ST;
void Targ_Emit_Const(FILE *stream, TCON c, int32_t repeat);
void Emit_Byte_Block(FILE *stream, ST *symbol, const uint8_t *bytes, int32_t count);
void Emit_Space(FILE *stream, int32_t n);

// ---- Byte images (tcon_bytes.cpp) ----
int32_t Tcon_Byte_Size(int32_t type);  // 1, 2, 4, 8 or 16; 0 for a code that is no type
uint8_t *Tcon_To_Str(uint8_t *bytes, TCON c);
TCON Str_To_Tcon(TCON *result, int32_t type, const uint8_t *bytes);
TCON Bit_Str_To_Tcon(TCON *result, int32_t type, const uint8_t *bytes);
