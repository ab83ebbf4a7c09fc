// apply_opt: the decisions of one domain carried out, in the order the steps need.
#include "optimizer/apply/apply_data.h"
#include "optimizer/mgo/mgo_data.h"

// Not built yet: the blocks stay as they are.
void apply_opt(RGN *, RGN *) {}
