// Stand-in for the dependence graph: no edge is built.
#include "codegen/sched_dep.h"

void (*Dep_Graph_Test_Hook)(BB *) = nullptr;

// Still missing: the generic and PowerPC edges of both scheduling passes.
void CG_Prep_BB(BB *) {}
void Build_Bound_Reg_Deps(BB *) {}
void Build_Dep_Graph() {}
void Check_Mem_Dependence(CGINS *, const OPDT *) {}
void Build_Reg_Deps(BB *) {}
void Build_CR_Deps(BB *) {}
void Add_Lock_Deps(BB *) {}
void Redo_Lock_Deps() {}
int32_t Is_Compare_Into_Other_Field(const CGINS *) { return 0; }
void Sched_Dep_Reset() {}
