// Variables used before being set: the exposed-use checks and the saving and restoring code.
// Not built yet; no TN is listed for saving.
#pragma once

void Check_Exposed_Uses();
void Save_Restore_Globals();
