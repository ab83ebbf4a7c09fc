// Interprocedural analysis as main sees it: the position of the first unit to read and,
// after each unit, the position of the next. -2 and -1 both mean "read on from where the
// previous unit ended".
#pragma once
#include <cstdint>

int32_t Ipa_Init(const char *ipa_name);
int32_t Ipa_Cor();

// Set once interprocedural analysis has seen the whole program: until then every COMMON,
// EXTERN and DEFINED object may be reached from outside the unit, so its address counts as
// taken.
extern int32_t Ipa_Program_Whole;

// Back to the state before any solve (tests compile many programs in one process).
void Ipa_Reset();
