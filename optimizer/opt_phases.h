// The optimizer's phases as the driver calls them.
#pragma once
#include <cstdint>

#include "optimizer/local/loc_opt.h"
#include "optimizer/prop/prop.h"
#include "optimizer/stores/store_removal.h"

// Flow-free data flow of the regions (with the first motion of invariants and store motion);
// the number of local optimisations it ran.
int32_t Flow_Free_Data_Flow();
void Motion_Of_Region_Invariants(int32_t first);
// Moves selected loads of innermost loops one iteration ahead (optimizer/lsp/).
void Limited_Software_Pipelining(int32_t headers_only, int32_t interleaved);
