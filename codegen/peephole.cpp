// The post-allocation peephole pass of one block and the large-offset rewrite. Stand-ins: the
// bound instructions are left as they are.
#include "codegen/peephole.h"

void CG_Peephole(BB *) {}
void Finish_Peephole(BB *) {}
void Split_Pair_Copy(BB *, CGINS *) {}
void Split_Doubleword_Mem_Op(BB *, CGINS *) {}
void Expand_Large_Offsets(BB *, int32_t) {}
CGINS *Split_Large_Offset(CGINS *, int32_t) { return nullptr; }

// Still missing: the record form of the instruction that produced a register compared with 0
// ("Record-form peephole, loop twisting and the generated-code benchmark").
void Peep_Use_Record_Form(BB *) {}
