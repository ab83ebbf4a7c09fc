// Rewriting of the loops whose body is one block branching to itself. Stand-in: the loops are
// left as they are; the calls are counted so that tests see when global allocation asks for it.
#include "codegen/single_bb_loops.h"

int32_t Process_Single_BB_Loops_Calls = 0;
void (*Process_Single_BB_Loops_Hook)() = nullptr;

// Still missing: the loop rewriting itself ("Simple loop rewriting, loop rotation and branch
// merging").
void Single_BB_Loops_Reset() {}

void Process_Single_BB_Loops() {
    Process_Single_BB_Loops_Calls++;
    if (Process_Single_BB_Loops_Hook) Process_Single_BB_Loops_Hook();
}
