// Branch merging of the current unit, run after the flow-graph clean-up and after reordering.
#pragma once

void Merge_Cond_Branches();
// Everything back to the start of a run (tests).
void Branch_Merge_Reset();
