// The dump of one bound block between two banners.
#include "regalloc/lra_dump.h"

void Print_LRA_BB(BB *, const char *) {}
