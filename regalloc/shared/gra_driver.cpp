// The full global allocator's entry. Until colouring exists this is a scaffold: it runs the
// steps that global detection will run first, then the simple allocator's detection, and hands
// every block to the simple binder in strict mode, so that block optimisation and both
// scheduling passes still run as the controls ask and the code is correct.
#include "regalloc/shared/gra_driver.h"

#include "codegen/loops/single_bb_loops.h"
#include "optimizer/flow/renumber.h"
#include "regalloc/shared/gra.h"
#include "regalloc/simple/simple_alloc.h"

// Still missing: live ranges, priority colouring, spill code, pre-bound globals and
// interprocedural register usage (the colouring issue removes the scaffold).
void GRA_Driver() {
    Process_Single_BB_Loops();
    Renumber_BBs();
    Simple_Global_Detection();
    Use_Simple_GRA = 0;
    Use_Simple_Binder = 1;
    Strict_Binding_Mode = 1;
    Simple_Allocator_Chosen = 0;
}
