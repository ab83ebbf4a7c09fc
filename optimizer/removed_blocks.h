// The blocks that the flow-graph clean-up takes out of a unit: the chain of removed (dead)
// blocks that the block dump lists, and the removed blocks whose labels are still referenced.
#pragma once

struct BB;

extern BB *Dead_BBs;           // linked by BB_next
extern BB *Removed_Label_BBs;  // linked by BB_next
