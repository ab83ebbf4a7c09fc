// Compares hoisted into condition-register fields, and the per-unit table of those fields.
#pragma once
#include <cstdint>

// Rows of c0, c1, c6, c7, c4, c2, c3, c5 in this order (0 where a name is missing).
extern int32_t CR_Field_Rows[8];
void Cache_CR_Fields();
// Not built yet: answers "no change".
int32_t Hoist_Compares();
