// Stand-in of the per-unit machine-description set-up: the frame segments do not exist yet, so
// there is nothing to give base symbols to.
#include "core/md_unit_setup.h"

void Init_Frame_Segments() {}
