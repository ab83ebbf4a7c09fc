// The solver's driver: its steps in order, each under its phase name, with the stop on errors.
#include "optimizer/ipa/ipa_data.h"

#include "core/diag/diag.h"

void Ipa_Solve(const char *) { VX_INTERNAL_ERROR("%s: not built yet", "Ipa_Solve"); }

void mark_calls_from_outside() { VX_INTERNAL_ERROR("%s: not built yet", "mark_calls_from_outside"); }
