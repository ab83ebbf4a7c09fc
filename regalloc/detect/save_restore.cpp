// Saving and restoring of variables used before being set; not built yet.
#include "regalloc/detect/save_restore.h"

void Check_Exposed_Uses() {}
void Save_Restore_Globals() {}
