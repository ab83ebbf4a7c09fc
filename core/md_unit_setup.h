// Machine-description set-up around the program units: the frame segments take their base
// symbols once the IR file's global part is read.
#pragma once

// Fills each frame segment's base symbol from its variable (nothing to fill yet: the frame
// segments arrive with the per-unit machine set-up).
void Init_Frame_Segments();
