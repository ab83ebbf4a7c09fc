// Register sets (REGSET: a 90-bit bit vector whose bit i is register-table row i) and the
// register queries that the allocators and code generation share: overlap of two registers,
// the set dump, the condition field by name, and the set of registers that calls preserve.
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"

typedef BV REGSET;

constexpr int32_t REGSET_BITS = 90;

inline void REGSET_Init(REGSET *set) { BV_Init(set, REGSET_BITS, 0); }

// 1 when the two registers share storage: the same row, or, when either has two or more
// components, base-component sets that intersect.
int32_t Regs_Overlap(int32_t a, int32_t b);
void Print_REGSET(REGSET *set, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Row of the condition field named "c0".."c7", 0 when there is none.
int32_t find_cr_named(const char *name);

// The registers that a call preserves: the rows preserved across calls by their flag word,
// together with r0, sp, rtoc and r13.
extern REGSET Call_Preserved_Regs;
void Build_Call_Preserved_Regs();
