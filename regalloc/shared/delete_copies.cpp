// Copy removal after local binding. Stand-in.
#include "regalloc/shared/delete_copies.h"

// Still missing: removal of copies whose source and result share a register ("Local spilling,
// instruction motion, copy removal and branch clean-up").
void Delete_Copies(BB *) {}
