// The post-allocation peephole pass of one block: register-pair splits, compares replaced by
// record forms, the rewrite of displacements beyond 16 bits, the second scheduling pass and the
// collapse of line markers.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;

void CG_Peephole(BB *bb);
void Finish_Peephole(BB *bb);
void Split_Pair_Copy(BB *bb, CGINS *cg);
void Split_Doubleword_Mem_Op(BB *bb, CGINS *cg);
void Expand_Large_Offsets(BB *bb, int32_t reg);
// The first of the chain that replaces cg, null when cg needs no split.
CGINS *Split_Large_Offset(CGINS *cg, int32_t reg);
// Set by tests only: the record-form step runs for every block, whatever binder bound it (without
// it only the blocks of the full local allocator get the step).
extern int32_t Peep_Record_Form_Every_Block;
