// Numbers the unit's blocks 1, 2, 3, ... in chain order (BB_id and BB_num).
#pragma once

void Renumber_BBs();
// The same, and BB_Count becomes the number after the last block.
void Renumber_BBs_And_Count();
