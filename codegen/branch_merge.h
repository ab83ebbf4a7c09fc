// Branch merging of the current unit, run after the flow-graph clean-up and after reordering.
#pragma once

void Merge_Cond_Branches();
