// Moving computations built in a scratch block into the end of a region's pre-header side.
#include "optimizer/mgo/mgo_data.h"

// Not built yet: the scratch block's instructions stay where they are.
void mgo_move_to_preheader(BB *, int32_t) {}
