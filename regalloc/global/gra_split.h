// Live-range splitting: what becomes of the ranges left on the spill list, and the split of a
// range into its connected parts before colouring.
#pragma once
#include <cstdint>

struct GRA_LR;

void spill_lrs_in_spill_list();
void simple_to_actual_split();
