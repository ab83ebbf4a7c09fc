// Rewrites before global allocation; not built yet, so each leaves the unit as it is.
#include "regalloc/detect/glb_rewrites.h"

void Mark_Copy_Symbols() {}
void Copy_Debug_Parms() {}
void Prepare_Calls_And_Stores() {}
void First_Collection_Rewrites(BB *, INSCH *) {}
void Materialize_Literal_Copies() {}
