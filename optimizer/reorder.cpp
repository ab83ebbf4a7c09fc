// Blocks keep the order in which the IR file gave them.
#include "optimizer/reorder.h"

void Reorder_BBs() {}
