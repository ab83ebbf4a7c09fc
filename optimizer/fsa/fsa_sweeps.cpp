// Availability, placement possibility and temporary liveness over the region hierarchy.
#include "optimizer/fsa/fsa_data.h"

void fsa_avail_up(RGN *, RGN *) {}
void fsa_avail_down(RGN *, int32_t) {}
void fsa_xpp_up(RGN *, RGN *) {}
void fsa_xpp_down(RGN *, int32_t) {}
void fsa_ypp_up(RGN *, RGN *) {}
void fsa_ypp_down(RGN *, int32_t) {}
