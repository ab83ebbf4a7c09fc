// The clean-up leaves the graph as read: nothing is removed or merged, so it reports no change.
#include "optimizer/compress.h"

int32_t Compress_BBs() { return 0; }

void Compress_Reset() {}
