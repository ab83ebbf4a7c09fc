// Global register allocation: the phase runs and allocates nothing yet; every temporary is
// left to the later passes.
#include "regalloc/gra.h"

int32_t Simple_Allocator_Chosen = 0;
void (*GRA_Observer)() = nullptr;

void GRA() {
    Simple_Allocator_Chosen = 0;
    if (GRA_Observer) GRA_Observer();
}
