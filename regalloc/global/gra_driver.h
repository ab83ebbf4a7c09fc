// The full global allocator's driver for one unit: global detection, then live ranges, colouring,
// spill code and the per-block bindings.
#pragma once

void GRA_Driver();
