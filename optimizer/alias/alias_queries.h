// The alias and call side-effect queries that scheduling, local allocation and the optimizer
// ask of memory and call TNs. They read the vectors that alias analysis (and, for calls,
// interprocedural analysis) hang on a TN's XTN; they allocate nothing and change nothing.
// A nonzero answer is the masked vector word unless it says 1.
#pragma once
#include <cstdint>

struct TN;
struct BV;
struct INS;
struct ST;

struct XAR;
struct AR_ACCESS;

// AR_flags bits: 0-3 the access size in bytes (0 unknown), then the flags.
enum : uint16_t { AR_B_SZ = 0x0F, AR_HAS_VAR_SUB = 0x10, AR_VEC_DONE = 0x20, AR_FN_ARG = 0x40, AR_TO_BYTE = 0x80 };

// An alias region: one distinct position inside an XAR (an access shape of one symbol). The
// queries read only the number and the AR vector. Records come from the per-unit arena with room
// for exactly AR_spat_cnt subscript values.
struct AR {
    uint16_t AR_flags;
    int32_t AR_num;        // 1 .. the unit's region count
    BV *AR_vector;         // the regions this one overlaps, by AR number; null when none
    XAR *AR_xar;
    AR_ACCESS *AR_accs;    // the XTNs whose accesses lie in this region
    int32_t AR_b_ofst;     // constant byte offset, when the size is known
    int32_t AR_sig;        // size XOR offset XOR subscript bits: the thread's sort key
    uint32_t AR_spat_bits; // bit i: subscript position i holds a constant
    AR *AR_thrd;           // next region of the same XAR, ascending AR_sig
    int32_t AR_spat_cnt;
    int32_t AR_spat[1];    // AR_spat_cnt constant subscripts in position order
};

// May memory access a touch the location that load b reads?
uint32_t may_alias_load(const TN *a, const TN *b);
// May two memory accesses that are not loads touch the same location?
uint32_t may_alias_mem(const TN *p, const TN *q);
// Either of the above, by which of the two is a load.
uint32_t may_alias(const TN *a, const TN *b);
// May call c write (Mods), read (Refs), or either (Uses) TN t?
uint32_t Call_Mods_TN(const TN *c, const TN *t);
uint32_t Call_Refs_TN(const TN *c, const TN *t);
uint32_t Call_Uses_TN(const TN *c, const TN *t);
// The alias vector (for a call its MOD vector) and the REF vector of t's XTN, or null.
BV *TN_Alias_Vector(const TN *t);
BV *TN_Ref_Vector(const TN *t);
// The callee a call's tree names (the instruction that starts the call carries the tree), or
// null for a call through a pointer; and whether that callee is declared to touch no memory of
// its callers.
const ST *Call_Callee(const INS *call);
bool Call_Touches_No_Memory(const INS *call);
