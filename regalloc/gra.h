// Global register allocation of a unit. Until the allocator exists the phase allocates
// nothing; code generation reads Simple_Allocator_Chosen, which stays 0.
#pragma once
#include <cstdint>

extern int32_t Simple_Allocator_Chosen;  // 1 when the unit uses the simple allocator

void GRA();
// Called by GRA when set, so that a test can watch the unit at this phase.
extern void (*GRA_Observer)();
