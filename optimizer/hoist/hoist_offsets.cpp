// lit_offset_diff: the distance between two literal offsets.
#include "optimizer/hoist/hoist_data.h"

// Not built yet: no two offsets are known apart.
int32_t lit_offset_diff(const TN *, const TN *, int64_t *) { return 0; }
