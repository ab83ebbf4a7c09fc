// Without interprocedural data the units are read one after another: both steps answer -2.
#include "optimizer/ipa/ipa.h"

int32_t Ipa_Init(const char *) { return -2; }

int32_t Ipa_Cor() { return -2; }

int32_t Ipa_Program_Whole = 0;
