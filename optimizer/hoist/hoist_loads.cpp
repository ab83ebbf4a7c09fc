// Hoist_Loads_Across_Iterations: the pairing of the recorded loads and the carried temporaries.
#include "optimizer/hoist/hoist_data.h"
#include "optimizer/mgo/mgo_data.h"

// Not built yet: no load is replaced.
int32_t Hoist_Loads_Across_Iterations(RGN *, RGN *) { return 0; }
