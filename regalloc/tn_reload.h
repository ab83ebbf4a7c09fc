// Reloading a temporary from its home in memory: the machine instructions that load it.
#pragma once

struct CGINS;
struct ND;
struct TN;

// The load(s) of tn from the home tree, linked by CGINS_next and not yet in any block.
CGINS *Gen_TN_Reload(ND *home, TN *tn);
