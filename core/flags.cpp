// Command line of vxcgen (stub until the flag walk lands).
#include "core/flags.h"

const char *Program_Name = nullptr;
