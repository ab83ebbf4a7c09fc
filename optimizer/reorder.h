// Block reordering of the current unit.
#pragma once

void Reorder_BBs();
