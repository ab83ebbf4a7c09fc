// The removed-block chains of the flow-graph clean-up. Nothing removes blocks yet, so both stay
// empty unless a test fills them.
#include "optimizer/removed_blocks.h"

BB *Dead_BBs = nullptr;
BB *Removed_Label_BBs = nullptr;
