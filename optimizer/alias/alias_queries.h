// The alias and call side-effect queries that scheduling, local allocation and the optimizer
// ask of memory and call TNs. They read the vectors that alias analysis (and, for calls,
// interprocedural analysis) hang on a TN's XTN; they allocate nothing and change nothing.
// A nonzero answer is the masked vector word unless it says 1.
#pragma once
#include <cstdint>

struct TN;
struct BV;

// An alias region: the part of memory one access may touch. Alias analysis fills the rest.
struct AR {
    int32_t AR_num;   // 1 .. the unit's region count
    BV *AR_vector;    // the regions this one overlaps, by AR number; null when none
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
