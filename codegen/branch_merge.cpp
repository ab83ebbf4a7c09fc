// No branches are merged yet: the blocks stay as the clean-up left them.
#include "codegen/branch_merge.h"

void Merge_Cond_Branches() {}

void Branch_Merge_Reset() {}
