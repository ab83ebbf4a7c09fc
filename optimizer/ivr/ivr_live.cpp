// The liveness of the induction range for the replacement of loop tests.
#include "optimizer/ivr/ivr_data.h"

// Not built yet: the liveness sets stay as the application left them.
void ivr_live_up(RGN *, RGN *) {}
void ivr_live_down(RGN *, int32_t) {}
