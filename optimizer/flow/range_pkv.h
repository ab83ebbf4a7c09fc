// The facts of known-condition propagation: one PKV record per pair (TN, constant) that the
// unit compares or assigns, each owning a run of relation bits in the per-block sets, and the
// known constants of TNs that the records are made from.
#pragma once
#include <cstdint>

#include "core/tcon/tcon.h"

struct TN;
struct INS;

struct PKV {
    TCON PKV_const;   // I4, I8, R4 or R8 after normalising to the TN's width
    const TN *PKV_tn;
    int32_t PKV_kind;  // OP_ILT for integers, OP_FLTSS or OP_FLTDD for floating values
    int32_t PKV_first; // the record's first bit in the per-block sets
    int32_t PKV_nbits; // 10 for integers, 6 for floating values
    PKV *PKV_next;     // next record of the same TN
    PKV *PKV_all;      // next record made
};

// Records by TN number (pass arena) and the number of bits handed out so far.
extern PKV **PKV_Table;
extern int32_t PKV_Table_Size;
extern int32_t PKR_N_Bits;
extern PKV *PKV_First;  // every record in the order made, through PKV_all
// The record that owns each bit, filled by PKV_Index_Bits once the records are made.
extern PKV **PKV_Of_Bit;
void PKV_Index_Bits();

// A new empty table for TN numbers below tn_count, in the pass arena.
void PKV_Start(int32_t tn_count);
// The first record of a TN, or null.
PKV *PKV_Of_TN(const TN *tn);
// The record of (TN, c), c already normalised for the TN; null when there is none.
PKV *find_pkv(const TCON &c, const TN *tn);
// The same, made when absent (null only for a TN without a slot in the table).
PKV *find_or_add_pkv(const TCON &c, const TN *tn);

// The constant a TN always holds: a literal with a value, Zero_TN and Zero_I8_TN while the
// machine has a zero register for them, a TN defined by OP_ILDLIT of a literal with a value, or
// a TN whose defining instruction's source tree is a constant (a copy of a constant is not
// enough). 1 when known.
int32_t TN_Known_Const(const TN *tn, TCON *out);
// The constant an instruction gives the TN it writes: a copy of a known constant, OP_ILDLIT of a
// literal with a value, or any instruction whose source tree is a constant. 1 when known.
int32_t INS_Known_Value(const INS *ins, const TN *written, TCON *out);
// c brought to the domain of TN var: I4 or I8 by its size for an integer TN, R4 or R8 for a
// floating one (a floating constant must already have that type). 0 when it does not fit.
int32_t Range_Normalize(const TN *var, const TCON &c, TCON *out);
// Order of two normalised constants of one domain: 0 equal, 1 above in both senses, 2 above
// signed and below unsigned, 3 below signed and above unsigned, 4 below in both senses; -1
// when they are unordered (a NaN).
int32_t Range_Relation(const TCON &a, const TCON &b);
// The relation bits (bit i for relation i) that hold for x = v against the record's constant.
uint32_t Range_Value_Bits(const TCON &v, const PKV *r);
// Whether a condition compares values of the record's kind.
int32_t Range_Cond_Fits(int32_t cond, const PKV *r);
// The value of cond between two normalised constants of one domain: 1 true, 0 false, -1 when
// it cannot be evaluated.
int32_t Range_Const_Compare(const TCON &a, int32_t cond, const TCON &b);
