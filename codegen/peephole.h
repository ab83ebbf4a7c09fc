// The post-allocation peephole pass of one block and the rewrite of displacements beyond 16 bits.
#pragma once
#include <cstdint>

struct BB;

void CG_Peephole(BB *bb);
void Expand_Large_Offsets(BB *bb, int32_t reg);
