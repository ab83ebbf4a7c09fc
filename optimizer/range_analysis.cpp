// Stand-in: decides nothing. Missing: the whole analysis.
#include "optimizer/range_analysis.h"

int32_t range_analysis(int32_t) { return 0; }
void Range_Analysis_Unit_Start() {}
void Range_Analysis_Reset() {}
