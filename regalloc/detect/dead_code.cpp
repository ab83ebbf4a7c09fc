// Dead-code elimination of global detection; not built yet, so nothing is removed.
#include "regalloc/detect/dead_code.h"

void Dead_Code_Elimination() {}
