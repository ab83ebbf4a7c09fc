// The dump of one bound block between two banners, for the "after binding registers" trace and
// the peephole pass's dumps.
#pragma once

struct BB;

void Print_LRA_BB(BB *bb, const char *title);
