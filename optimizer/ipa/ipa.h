// Interprocedural analysis as main sees it: the position of the first unit to read and,
// after each unit, the position of the next. -2 and -1 both mean "read on from where the
// previous unit ended".
#pragma once
#include <cstdint>

int32_t Ipa_Init(const char *ipa_name);
int32_t Ipa_Cor();
