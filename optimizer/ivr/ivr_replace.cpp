// Replace_Loop_Tests: the rewriting of the exit tests.
#include "optimizer/ivr/ivr_data.h"
#include "optimizer/mgo/mgo_data.h"

// Not built yet: the exit tests stay as they are.
void Replace_Loop_Tests(RGN *, RGN *) {}
