// Stand-in for the save and restore code.
#include "codegen/save_restore.h"

int32_t Gen_Save_Restore(const uint8_t *, int32_t) { return 0; }
